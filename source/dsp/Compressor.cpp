#include "dsp/Compressor.h"
#include "dsp/FadeRest.h"
#include "dsp/InterleavedDelay.h"
#include "dsp/KWeighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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
    loudnessShelf.prepare (numChannels);
    loudnessShelf.setCoefficients (KWeighting::shelf (sampleRate));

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
    loudnessShelf.reset();
    energies = {};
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

// The static curve's constants for one block's settings, so the loop's calls inline.
struct Compressor::GainCurve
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

#if defined(__SSE2__)
namespace
{
// log2 of four positive normal floats: the exponent, and log2 of the mantissa m (brought into
// [sqrt 1/2, sqrt 2)) as 2 atanh (s) / ln 2 with s = (m - 1) / (m + 1), to the s^9 term
// (the next lies below 2e-9 of the result). Within two steps of the level's float rounding.
__m128 log2Lanes (__m128 x) noexcept
{
    const auto bits = _mm_castps_si128 (x);
    auto exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    auto m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
    const auto high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
    m = _mm_or_ps (_mm_and_ps (high, _mm_mul_ps (m, _mm_set1_ps (0.5f))), _mm_andnot_ps (high, m));
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high)); // all ones is -1: one more
    const auto one = _mm_set1_ps (1.0f);
    const auto s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const auto s2 = _mm_mul_ps (s, s);
    constexpr double ln2 = 0.69314718055994531;
    auto p = _mm_set1_ps ((float) (2.0 / (9.0 * ln2)));
    p = _mm_add_ps (_mm_mul_ps (p, s2), _mm_set1_ps ((float) (2.0 / (7.0 * ln2))));
    p = _mm_add_ps (_mm_mul_ps (p, s2), _mm_set1_ps ((float) (2.0 / (5.0 * ln2))));
    p = _mm_add_ps (_mm_mul_ps (p, s2), _mm_set1_ps ((float) (2.0 / (3.0 * ln2))));
    p = _mm_add_ps (_mm_mul_ps (p, s2), _mm_set1_ps ((float) (2.0 / ln2)));
    return _mm_add_ps (_mm_cvtepi32_ps (exponent), _mm_mul_ps (p, s));
}

// 2^t for four floats with |t| < 126: 2^n times the Taylor series of 2^f, f = t - n in
// [-1/2, 1/2], to the f^7 term (the next lies below 6e-9).
__m128 exp2Lanes (__m128 t) noexcept
{
    const auto n = _mm_cvtps_epi32 (t);
    const auto f = _mm_sub_ps (t, _mm_cvtepi32_ps (n));
    constexpr double ln2 = 0.69314718055994531;
    constexpr double c2 = ln2 * ln2 / 2, c3 = c2 * ln2 / 3, c4 = c3 * ln2 / 4, c5 = c4 * ln2 / 5, c6 = c5 * ln2 / 6, c7 = c6 * ln2 / 7;
    auto p = _mm_set1_ps ((float) c7);
    for (const auto c : { c6, c5, c4, c3, c2, ln2, 1.0 })
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps ((float) c));
    return _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (p), _mm_slli_epi32 (n, 23)));
}
} // namespace
#endif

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
    loudnessShelf.reset();
    peakEnv = 0.0f;
    rmsEnv = 0.0f;
    warmUp = getWarmUpSamples();
}

Compressor::Energies Compressor::takeEnergies() noexcept
{
    return std::exchange (energies, {});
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

// The gain of each detector level: the bare make-up below the knee's start, else the curve's
// gain with the make-up. Returns the largest reduction among them (positive dB, 0 if none).
// In four lanes where the processor can, on logs and powers of two of float accuracy (within
// 7e-7 of the library's, far below any audible or measurable difference); the last lanes
// take the same steps on zeros, so a gain does not depend on where a block ends.
float Compressor::computeGains (const GainCurve& curve, float kneeStartGain, float makeupGain, float* detector, int count,
                                float* gains) noexcept
{
    const auto makeupDb = settingsNow.makeupDb;
#if defined(__SSE2__)
    const auto rounded = (count + 3) & ~3;
    std::fill (detector + count, detector + rounded, 0.0f);
    const auto threshold = _mm_set1_ps (curve.thresholdDb), slope = _mm_set1_ps (curve.slope);
    const auto halfKnee = _mm_set1_ps (curve.halfKnee), kneeReach = _mm_set1_ps (curve.kneeReach);
    const auto twiceKnee = _mm_set1_ps (curve.twiceKnee), makeup = _mm_set1_ps (makeupDb), makeupV = _mm_set1_ps (makeupGain);
    const auto kneeOn = curve.kneeDb > 0.0f ? _mm_castsi128_ps (_mm_set1_epi32 (-1)) : _mm_setzero_ps();
    const auto signMask = _mm_set1_ps (-0.0f), zero = _mm_setzero_ps();
    auto largest = _mm_setzero_ps();
    for (int j = 0; j < rounded; j += 4)
    {
        const auto det = _mm_loadu_ps (detector + j);
        const auto active = _mm_cmpgt_ps (det, _mm_set1_ps (kneeStartGain));
        const auto levelDb = _mm_max_ps (_mm_mul_ps (log2Lanes (det), _mm_set1_ps (6.0205999f)), _mm_set1_ps (kDetectorFloorDb));
        const auto d = _mm_sub_ps (levelDb, threshold);
        const auto inKnee = _mm_and_ps (kneeOn, _mm_cmple_ps (_mm_andnot_ps (signMask, d), kneeReach));
        const auto x = _mm_add_ps (d, halfKnee);
        const auto kneeGr = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (x, x), slope), twiceKnee);
        const auto overGr = _mm_and_ps (_mm_cmpgt_ps (d, zero), _mm_mul_ps (d, slope));
        const auto gr = _mm_or_ps (_mm_and_ps (inKnee, kneeGr), _mm_andnot_ps (inKnee, overGr));
        const auto db = _mm_add_ps (gr, makeup);
        const auto audible = _mm_cmpgt_ps (db, _mm_set1_ps (-100.0f));
        const auto gain = _mm_and_ps (audible, exp2Lanes (_mm_mul_ps (db, _mm_set1_ps (0.16609640f)))); // log2 (10) / 20
        _mm_storeu_ps (gains + j, _mm_or_ps (_mm_and_ps (active, gain), _mm_andnot_ps (active, makeupV)));
        largest = _mm_max_ps (largest, _mm_and_ps (active, _mm_sub_ps (zero, gr)));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, largest);
    return std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#else
    float largest = 0.0f;
    for (int j = 0; j < count; ++j)
    {
        auto gain = makeupGain;
        const auto det = detector[j];
        if (det > kneeStartGain)
        {
            const auto levelDb = std::max (20.0f * std::log10 (det), kDetectorFloorDb);
            const auto gr = curve.gainDb (levelDb);
            gain = dbToGain (gr + makeupDb);
            largest = std::max (largest, -gr);
        }
        gains[j] = gain;
    }
    return largest;
#endif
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
    const auto shelfCoeffs = loudnessShelf.getCoefficients();
    double weighted = 0.0, weightedReduced = 0.0, raw = 0.0, rawReduced = 0.0;
    auto peak = peakEnv;
    auto meanSquare = rmsEnv;
    auto smoothMix = mix;
    auto index = delayIndex;
    auto wait = warmUp;
    float largestReduction = 0.0f;
    const auto channels = Fixed != 0 ? Fixed : k;
    auto* const delayLine = delay.data();
    const auto stride = numChannels, delayLength = lookaheadLength;

    constexpr int chunk = kChunk;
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

        if (enabled)
            largestReduction = std::max (largestReduction, computeGains (curve, kneeStartGain, makeupGain, detector.data(), count, gains.data()));
        else
            std::fill (gains.begin(), gains.begin() + count, makeupGain);

        for (int j = 0; j < count; ++j)
        {
            const auto i = start + j;
            const auto gain = gains[(size_t) j], wet = mixes[(size_t) j];
            auto* slot = delayLine + (size_t) (index * stride);
            const auto gainSquared = (double) gain * gain;
            for (int c = 0; c < channels; ++c)
            {
                const auto delayed = slot[c];
                slot[c] = data[c][i];
                data[c][i] = delayed + (gain * delayed - delayed) * wet;
                const auto w = Biquad::processSample (shelfCoeffs, loudnessShelf.state[(size_t) c], (double) delayed);
                raw += (double) delayed * delayed;
                rawReduced += (double) delayed * delayed * gainSquared;
                weighted += w * w;
                weightedReduced += w * w * gainSquared;
            }
            index = index + 1 == delayLength ? 0 : index + 1;
        }
    }

    sideChainFilter.state[0] = filterState;
    if (enabled)
    {
        // The make-up was in every gain of this call: the curve's part alone.
        const auto makeupSquared = (double) makeupGain * makeupGain;
        energies.raw += raw;
        energies.rawReduced += makeupSquared > 0.0 ? rawReduced / makeupSquared : 0.0;
        energies.weighted += weighted;
        energies.weightedReduced += makeupSquared > 0.0 ? weightedReduced / makeupSquared : 0.0;
    }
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
        loudnessShelf.reset();
        energies = {};
        peakEnv = 0.0f;
        rmsEnv = 0.0f;
    }
    if (restsFrom < n)
        restAsDelay (buffer, k, restsFrom);
}
