/*
 * Limits by moving one gain, shared by all processed channels, while the audio waits in a delay
 * line. For each sample, process turns the loudest channel's peak estimate into a required gain in
 * gainRing, lets attackCandidate pull the gain down or smallestRequiredGain steer its recovery,
 * and applies the result to the sample leaving the delay. The filter state, both rings and their
 * indices carry over between blocks until reset clears them. prepare has to run first, because it
 * sizes the rings and process returns at once while gainRing is empty.
 */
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

// The factor by which the distance to a target shrinks per sample, leaving 1/e of it after the
// given time: 0.035 s at 48000 Hz is 1680 samples, so exp(-1/1680), about 0.9994.
float onePole (double seconds, double sampleRate)
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

float linearFromDb (float db)
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

} // namespace

SoftLimiter::SoftLimiter()
{
    updateSpeedCoefficients();
}

void SoftLimiter::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::clamp (newNumChannels, 1, InterSamplePeakHistory::kMaxChannels);
    // 2.5 ms is 120 samples at 48000 Hz; at 44100 Hz 110.25 rounds to 110.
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

void SoftLimiter::reset() noexcept
{
    std::fill (delay.begin(), delay.end(), SampleType (0));
    std::fill (gainRing.begin(), gainRing.end(), 1.0f);
    peaks.reset();
    delayIndex = 0;
    ringIndex = 0;
    gain = 1.0f;
    releaseState = 1.0f;
    gainReductionDb = 0.0f;
    // The mix starts at its target, so the first block after a reset has no fade.
    mix = enabled ? 1.0f : 0.0f;
}

void SoftLimiter::setCeilingDb (float ceilingDb) noexcept
{
    ceilingLin = linearFromDb (ceilingDb);
}

void SoftLimiter::setSpeedMode (int speed) noexcept
{
    // The clamp keeps speedMode a valid index into kSpeedTimes.
    speed = std::clamp (speed, (int) autoSpeed, (int) smoothSpeed);
    if (speed == speedMode)
        return;
    speedMode = speed;
    updateSpeedCoefficients();
}

void SoftLimiter::updateSpeedCoefficients() noexcept
{
    const auto& times = kSpeedTimes[speedMode];
    gainCoeff = onePole (times.gainSeconds, sampleRate);
    releaseCoeff = onePole (times.releaseSeconds, sampleRate);
}

float attackCandidate (const std::vector<float>& ring, int newestSlot, float g0) noexcept
{
    const auto length = (int) ring.size();
    float candidate = 1.0f;
    // j = 1 is the oldest slot, and j = length wraps round to newestSlot itself, the need farthest
    // away. With g0 = 1 and 0.5 required at j = 5 the candidate is 0.9; one sample later j is 4
    // and it is 0.8, so the ramp stays straight.
    for (int j = 1; j <= length; ++j)
    {
        auto slot = newestSlot + j;
        if (slot >= length)
            slot -= length;
        const auto required = ring[(size_t) slot];
        if (required < g0)
            candidate = std::min (candidate, std::max (g0 + (required - g0) / (float) j, required));
    }
    return candidate;
}

float smallestRequiredGain (const std::vector<float>& ring) noexcept
{
    return std::min (1.0f, *std::min_element (ring.begin(), ring.end()));
}

void SoftLimiter::process (juce::AudioBuffer<SampleType>& buffer) noexcept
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
            // The old sample is read before the new one overwrites it, which makes the delay
            // exactly delaySamples.
            delayed[(size_t) c] = slot[c];
            slot[c] = channelData[c][i];
        }

        // Each required gain aims a hundredth of a dB under the ceiling.
        const auto aim = ceilingLin * ::SoftLimiter::kAimBelowCeiling;
        gainRing[(size_t) ringIndex] = (peak > 0.0f && aim < peak) ? aim / peak : 1.0f;

        const auto g0 = gain;
        const auto candidate = attackCandidate (gainRing, ringIndex, g0);
        if (g0 > candidate)
        {
            gain = candidate;
        }
        else
        {
            // No slot needs less than the present gain here, so the gain holds or rises.
            // releaseState stands still during an attack and sinks towards m only while the
            // reduction is held. After a short peak it is still high and the gain recovers at the
            // speed of gainCoeff; after a long one it has sunk and holds the recovery to the
            // slower releaseCoeff.
            const auto m = smallestRequiredGain (gainRing);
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
    // Switched off, the meter reads 0 at once, even while mix is still fading.
    gainReductionDb = enabled ? largestReductionDb : 0.0f;
}
} // namespace reference
