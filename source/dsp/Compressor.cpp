#include "dsp/Compressor.h"
#include "dsp/FadeRest.h"
#include "dsp/InterleavedDelay.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double kButterworthQ = 1.0 / 1.41421356;
constexpr float kDetectorFloorDb = -120.0f;

float onePoleCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

float dbToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}
} // namespace

Compressor::Compressor()
{
    prepare (sampleRate, numChannels);
}

void Compressor::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 8000.0 ? newSampleRate : 48000.0;
    numChannels = std::max (1, newNumChannels);
    lookaheadLength = lookaheadSamplesFor (sampleRate);

    attackCoeff = onePoleCoefficient (0.001 * settingsNow.attackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (0.001 * settingsNow.releaseMs, sampleRate);
    rmsCoeff = onePoleCoefficient (0.035, sampleRate);
    mixCoeff = 1.0f - onePoleCoefficient (0.01, sampleRate);

    sideChainFilter.prepare (1);
    sideChainFilter.setCoefficients (BiquadCoefficients::highPass (sampleRate, 100.0, kButterworthQ));

    delay.assign ((size_t) (lookaheadLength * numChannels), SampleType (0));
    clearSignalState();
}

void Compressor::reset() noexcept
{
    std::fill (delay.begin(), delay.end(), SampleType (0));
    clearSignalState();
}

void Compressor::clearSignalState() noexcept
{
    sideChainFilter.reset();
    peakEnv = 0.0f;
    rmsEnv = 0.0f;
    delayIndex = 0;
    blockReductionDb = 0.0f;
    mix = settingsNow.enabled ? 1.0f : 0.0f;
    resting = false;
    warmUp = 0;
}

void Compressor::setSettings (const Settings& newSettings) noexcept
{
    const auto attackMoved = newSettings.attackMs != settingsNow.attackMs;
    const auto releaseMoved = newSettings.releaseMs != settingsNow.releaseMs;
    settingsNow = newSettings;
    if (attackMoved)
        attackCoeff = onePoleCoefficient (0.001 * settingsNow.attackMs, sampleRate);
    if (releaseMoved)
        releaseCoeff = onePoleCoefficient (0.001 * settingsNow.releaseMs, sampleRate);
}

namespace
{
// The static curve's constants for one block's settings, so the loop's calls inline.
struct GainCurve
{
    explicit GainCurve (const Compressor::Settings& s) noexcept
        : thresholdDb (s.thresholdDb), kneeDb (s.kneeDb), slope (1.0f / s.ratio - 1.0f), halfKnee (s.kneeDb / 2.0f),
          kneeReach (s.kneeDb / 2.0f + 1.0e-9f), twiceKnee (2.0f * s.kneeDb)
    {
    }

    float gainDb (float levelDb) const noexcept
    {
        const auto d = levelDb - thresholdDb;
        if (kneeDb > 0.0f && std::abs (d) <= kneeReach)
        {
            const auto x = d + halfKnee;
            return x * x * slope / twiceKnee;
        }
        return d > 0.0f ? d * slope : 0.0f;
    }

    float thresholdDb, kneeDb, slope, halfKnee, kneeReach, twiceKnee;
};
} // namespace

float Compressor::gainComputerDb (float levelDb) const noexcept
{
    return GainCurve (settingsNow).gainDb (levelDb);
}

// The side chain's input: the mono fold of sample i of the first `channels` channels
// (Fixed of them when it is not 0, so the common layouts get their own loops).
template <int Fixed>
float Compressor::sideChainSample (const SampleType* const* data, int channels, int i) noexcept
{
    if constexpr (Fixed != 0)
        channels = Fixed;
    if (channels == 0)
        return 0.0f;
    if (channels == 1)
        return (float) data[0][i];

    float sum = 0.0f, sumSquares = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const auto x = (float) data[c][i];
        sum += x;
        sumSquares += x * x;
    }
    const auto mean = sum / (float) channels;
    const auto rms = std::sqrt (sumSquares / (float) channels);
    // Anti-phase material folds to almost nothing; follow its RMS instead.
    if (rms > 1.25f * std::abs (mean))
        return (sum >= 0.0f ? 1.0f : -1.0f) * rms * 1.4142135f;
    return mean;
}

// Off and faded out: the output is the delayed input, exactly what the crossfade gives
// at mix 0, and the detector rests, from startSample on.
void Compressor::restAsDelay (juce::AudioBuffer<SampleType>& buffer, int channels, int startSample) noexcept
{
    resting = true;
    warmUp = 0;
    mix = 0.0f;
    blockReductionDb = 0.0f;
    delayIndex = exchangeWithInterleavedRing (delay.data(), numChannels, lookaheadLength, delayIndex,
                                              buffer.getArrayOfWritePointers(), channels, startSample, buffer.getNumSamples());
}

// Back from rest: the side chain starts afresh (the delay keeps its samples) and the mix
// waits at 0 until the envelopes have caught up with the voice.
void Compressor::wakeUp() noexcept
{
    resting = false;
    sideChainFilter.reset();
    peakEnv = 0.0f;
    rmsEnv = 0.0f;
    warmUp = getWarmUpSamples();
}

void Compressor::process (juce::AudioBuffer<SampleType>& buffer) noexcept
{
    const auto k = std::min (buffer.getNumChannels(), numChannels);
    if (! settingsNow.enabled && mix == 0.0f)
    {
        restAsDelay (buffer, k, 0);
        return;
    }
    if (resting)
        wakeUp();
    if (k == 2)
        processAwake<2> (buffer, k);
    else if (k == 1)
        processAwake<1> (buffer, k);
    else
        processAwake<0> (buffer, k);
}

// In chunks: first the side chain and the mix, one sample after another (their recursions
// are the loop's whole latency); then the gains, whose logs and powers are independent of
// each other; then the delay and the crossfade. Each sample takes the same steps as in one
// loop, so the output is the same.
template <int Fixed>
void Compressor::processAwake (juce::AudioBuffer<SampleType>& buffer, int k) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto enabled = settingsNow.enabled;
    const auto makeupDb = settingsNow.makeupDb;
    const auto mixTarget = enabled ? 1.0f : 0.0f;
    const auto rmsStep = 1.0f - rmsCoeff;
    const auto makeupGain = dbToGain (makeupDb);
    const GainCurve curve (settingsNow);
    // Below the knee the gain is the bare make-up: skip the log and the exp there.
    const auto kneeStartGain = std::pow (10.0f, (curve.thresholdDb - std::max (curve.kneeDb, 0.0f) / 2.0f) / 20.0f);
    // The mix scales a change of up to |make-up - 1|, so it lands on 0 that much earlier.
    const auto mixNegligible = kNegligibleMix / std::max (1.0f, std::abs (makeupGain - 1.0f));
    // Fading out, the unit rests from the sample after its mix reads 0, wherever the block
    // ends: the rest then starts at the same place in the stream for any block size.
    int restsFrom = n;

    auto* const* data = buffer.getArrayOfWritePointers();
    // The filter's coefficients and state in registers for the loop.
    const auto filterCoeffs = sideChainFilter.getCoefficients();
    auto filterState = sideChainFilter.state[0];
    auto peak = peakEnv;
    auto meanSquare = rmsEnv;
    auto smoothMix = mix;
    auto index = delayIndex;
    auto wait = warmUp;
    float largestReduction = 0.0f;
    const auto channels = Fixed != 0 ? Fixed : k;
    auto* const delayLine = delay.data();
    const auto stride = numChannels, delayLength = lookaheadLength;

    constexpr int chunk = 128;
    std::array<float, chunk> detector, gains, mixes;
    for (int start = 0; start < n && restsFrom == n; start += chunk)
    {
        const auto length = std::min (chunk, n - start);
        int count = length;
        for (int j = 0; j < length; ++j)
        {
            const auto i = start + j;
            const auto y = Biquad::processSample (filterCoeffs, filterState, sideChainSample<Fixed> (data, k, i));
            const auto rectified = std::abs (y);
            peak = rectified + (peak - rectified) * (rectified > peak ? attackCoeff : releaseCoeff);
            meanSquare += (y * y - meanSquare) * rmsStep;
            detector[(size_t) j] = 0.7f * std::sqrt (std::max (meanSquare, 0.0f)) + 0.3f * peak;

            if (wait > 0)
                --wait;
            else
                smoothMix += (mixTarget - smoothMix) * mixCoeff;
            if (! enabled && smoothMix < mixNegligible)
                smoothMix = 0.0f;
            mixes[(size_t) j] = smoothMix;
            if (! enabled && smoothMix == 0.0f)
            {
                restsFrom = i + 1;
                count = j + 1;
                break;
            }
        }

        for (int j = 0; j < count; ++j)
        {
            auto gain = makeupGain;
            const auto det = detector[(size_t) j];
            if (enabled && det > kneeStartGain)
            {
                const auto levelDb = std::max (20.0f * std::log10 (det), kDetectorFloorDb);
                const auto gr = curve.gainDb (levelDb);
                gain = dbToGain (gr + makeupDb);
                largestReduction = std::max (largestReduction, -gr);
            }
            gains[(size_t) j] = gain;
        }

        for (int j = 0; j < count; ++j)
        {
            const auto i = start + j;
            const auto gain = gains[(size_t) j], wet = mixes[(size_t) j];
            auto* slot = delayLine + (size_t) (index * stride);
            for (int c = 0; c < channels; ++c)
            {
                const auto delayed = slot[c];
                slot[c] = data[c][i];
                data[c][i] = delayed + (gain * delayed - delayed) * wet;
            }
            index = index + 1 == delayLength ? 0 : index + 1;
        }
    }

    sideChainFilter.state[0] = filterState;
    peakEnv = peak;
    rmsEnv = meanSquare;
    mix = smoothMix;
    delayIndex = index;
    warmUp = wait;
    blockReductionDb = enabled ? largestReduction : 0.0f;

    // One non-finite input sample would otherwise hold the detector at NaN for good.
    if (! std::isfinite (peakEnv) || ! std::isfinite (rmsEnv))
    {
        sideChainFilter.reset();
        peakEnv = 0.0f;
        rmsEnv = 0.0f;
    }
    if (restsFrom < n)
        restAsDelay (buffer, k, restsFrom);
}
