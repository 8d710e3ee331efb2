#include "ReferenceSoftLimiter.h"

namespace reference
{

namespace
{
struct SpeedTimes
{
    double gainSeconds, releaseSeconds;
};

// AUTO, FAST, SMOOTH
constexpr SpeedTimes kSpeedTimes[] = { { 0.035, 0.140 }, { 0.018, 0.065 }, { 0.065, 0.260 } };

float onePole (double seconds, double sampleRate)
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

float linearFromDb (float db)
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

} // namespace

template <typename SampleType>
SoftLimiter<SampleType>::SoftLimiter()
{
    updateSpeedCoefficients();
}

template <typename SampleType>
void SoftLimiter<SampleType>::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::clamp (newNumChannels, 1, InterSamplePeakHistory::kMaxChannels);
    delaySamples = std::max (kMinLookaheadSamples, (int) std::round (0.001 * kLookaheadMs * sampleRate));
    // A sample's peak estimate is complete getDelaySamples() after it entered the delay. A
    // required gain binds until the step before its slot is written again, so a ring this long
    // makes it bind exactly up to the step its own sample leaves the delay.
    peaks.prepare (sampleRate);
    lookaheadSamples = std::max (1, delaySamples - peaks.getDelaySamples() + 1);
    // The coefficients follow the speed already chosen, so a new rate keeps the speed.
    updateSpeedCoefficients();
    mixCoeff = (float) (1.0 - std::exp (-1.0 / (0.01 * sampleRate)));
    delay.assign ((size_t) (delaySamples * numChannels), SampleType (0));
    gainRing.assign ((size_t) lookaheadSamples, 1.0f);
    reset();
}

template <typename SampleType>
void SoftLimiter<SampleType>::reset() noexcept
{
    std::fill (delay.begin(), delay.end(), SampleType (0));
    std::fill (gainRing.begin(), gainRing.end(), 1.0f);
    peaks.reset();
    delayIndex = 0;
    ringIndex = 0;
    gain = 1.0f;
    releaseState = 1.0f;
    gainReductionDb = 0.0f;
    mix = enabled ? 1.0f : 0.0f;
}

template <typename SampleType>
void SoftLimiter<SampleType>::setCeilingDb (float ceilingDb) noexcept
{
    ceilingLin = linearFromDb (ceilingDb);
}

template <typename SampleType>
void SoftLimiter<SampleType>::setSpeedMode (int speed) noexcept
{
    speed = std::clamp (speed, (int) autoSpeed, (int) smoothSpeed);
    if (speed == speedMode)
        return;
    speedMode = speed;
    updateSpeedCoefficients();
}

template <typename SampleType>
void SoftLimiter<SampleType>::updateSpeedCoefficients() noexcept
{
    const auto& times = kSpeedTimes[speedMode];
    gainCoeff = onePole (times.gainSeconds, sampleRate);
    releaseCoeff = onePole (times.releaseSeconds, sampleRate);
}

// The gain that follows the steepest straight ramp from the current gain to any
// required gain still inside the look-ahead; 1 when none lies below it.
template <typename SampleType>
float SoftLimiter<SampleType>::attackCandidate (float g0) const noexcept
{
    float candidate = 1.0f;
    for (int j = 1; j <= lookaheadSamples; ++j)
    {
        auto slot = ringIndex + j;
        if (slot >= lookaheadSamples)
            slot -= lookaheadSamples;
        const auto required = gainRing[(size_t) slot];
        if (required < g0)
            candidate = std::min (candidate, std::max (g0 + (required - g0) / (float) j, required));
    }
    return candidate;
}

template <typename SampleType>
float SoftLimiter<SampleType>::smallestRequiredGain() const noexcept
{
    return std::min (1.0f, *std::min_element (gainRing.begin(), gainRing.end()));
}

template <typename SampleType>
void SoftLimiter<SampleType>::process (juce::AudioBuffer<SampleType>& buffer) noexcept
{
    if (gainRing.empty())
        return;

    const auto k = std::min (buffer.getNumChannels(), numChannels);
    const auto n = buffer.getNumSamples();
    auto* const* channelData = buffer.getArrayOfWritePointers();
    const auto mixTarget = enabled ? 1.0f : 0.0f;
    std::array<SampleType, InterSamplePeakHistory::kMaxChannels> delayed {};
    float smallestOutGain = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < k; ++c)
            peak = std::max (peak, peaks.push (c, (float) channelData[c][i]));

        auto* slot = delay.data() + (size_t) (delayIndex * numChannels);
        for (int c = 0; c < k; ++c)
        {
            delayed[(size_t) c] = slot[c];
            slot[c] = channelData[c][i];
        }

        gainRing[(size_t) ringIndex] = (peak > 0.0f && ceilingLin < peak) ? ceilingLin / peak : 1.0f;

        const auto g0 = gain;
        const auto candidate = attackCandidate (g0);
        if (g0 > candidate)
        {
            gain = candidate;
        }
        else
        {
            const auto m = smallestRequiredGain();
            releaseState = m + (releaseState - m) * releaseCoeff;
            const auto towardsNeeded = m + (g0 - m) * gainCoeff;
            gain = std::min (std::max (releaseState, g0), towardsNeeded);
        }

        float delayedPeak = 0.0f;
        for (int c = 0; c < k; ++c)
            delayedPeak = std::max (delayedPeak, (float) std::abs (delayed[(size_t) c]));
        const auto outGain = (delayedPeak > 0.0f && ceilingLin < delayedPeak * gain) ? ceilingLin / delayedPeak : gain;

        mix += (mixTarget - mix) * mixCoeff;
        for (int c = 0; c < k; ++c)
        {
            const auto d = delayed[(size_t) c];
            channelData[c][i] = d + (SampleType (outGain) * d - d) * SampleType (mix);
        }

        smallestOutGain = std::min (smallestOutGain, outGain);
        delayIndex = delayIndex + 1 == delaySamples ? 0 : delayIndex + 1;
        ringIndex = ringIndex + 1 == lookaheadSamples ? 0 : ringIndex + 1;
    }

    // The reduction is monotonic in the gain, so the block's smallest gain gives its largest reduction.
    const auto largestReductionDb = smallestOutGain <= 0.0f ? 120.0f : -std::max (20.0f * std::log10 (smallestOutGain), -120.0f);
    gainReductionDb = enabled ? largestReductionDb : 0.0f;
}

template class SoftLimiter<float>;

//==============================================================================
void SafetyClipper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    peaks.prepare (newSampleRate);
}

void SafetyClipper::setCeilingDb (float newCeilingDb) noexcept
{
    ceilingDb = newCeilingDb;
    ceilingLin = linearFromDb (newCeilingDb);
}

void SafetyClipper::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), InterSamplePeakHistory::kMaxChannels);
    const auto n = buffer.getNumSamples();
    const auto knee = getKneeLinear();
    const auto span = std::max (ceilingLin - knee, 0.000001f);
    float overRatio = 1.0f;
    float peak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const auto magnitude = std::abs (x[i]);
            if (enabled && magnitude > knee)
            {
                const auto clipped = std::min (knee + span * std::tanh ((magnitude - knee) / span), ceilingLin);
                if (magnitude > ceilingLin && ceilingLin > 0.0f)
                    overRatio = std::max (overRatio, magnitude / ceilingLin);
                x[i] = std::copysign (clipped, x[i]);
            }
            // Written so that a NaN sample cannot become the meter's peak.
            const auto estimate = peaks.push (c, x[i]);
            if (estimate > peak)
                peak = estimate;
        }
    }

    blockPeak = peak;
    clipDb = std::max (20.0f * std::log10 (overRatio), -100.0f);
}
} // namespace reference
