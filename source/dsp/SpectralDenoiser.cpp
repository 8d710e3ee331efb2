#include "dsp/SpectralDenoiser.h"
#include "dsp/AlsoForAvx.h"
#include "dsp/FftStages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// One-pole step per sample for the crossfade: a time constant of about 250 samples, or 5 ms at 48
// kHz.
constexpr float kMixCoeff = 0.004f;
// Wrapping an index with this mask works only while fftSize is a power of two.
constexpr int kRingMask = SpectralDenoiser::fftSize - 1;

// Serves double and float profiles alike. It reads fftSize values, so the caller must have checked
// the length.
template <typename T>
SpectralDenoiser::ProfileStats statsOf (const T* profile, double sampleRate) noexcept
{
    constexpr int n = SpectralDenoiser::fftSize;
    constexpr int half = n / 2;
    SpectralDenoiser::ProfileStats stats;

    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += (double) profile[k];
    // The transform is unscaled, so the bin powers sum to fftSize times the energy of the windowed
    // frame; dividing by fftSize and the window's power gives a mean square, independent of the
    // frame length.
    const auto ratio = sum / std::max ((double) n * SpectralDenoiser::windowPowerSum, 1.0);
    stats.floorDb = ratio <= 1.0e-12 ? -100.0f : (float) (10.0 * std::log10 (ratio));

    const auto binHz = sampleRate / n;
    // The bands are spaced evenly in log frequency from 30 Hz to 16 kHz, each about 1.14 times as
    // high as the one before: the first covers 30 to 34.2 Hz.
    const auto span = 16000.0 / 30.0;
    for (int j = 0; j < SpectralDenoiser::previewBands; ++j)
    {
        const auto fLo = 30.0 * std::pow (span, j / 48.0);
        const auto fHi = 30.0 * std::pow (span, (j + 1) / 48.0);
        // Rounding outwards gives even a band narrower than a bin something to read: with bins
        // 23.4 Hz apart, 30 to 34.2 Hz becomes bins 1 to 2. DC is left out, and a band above half
        // the sample rate falls back to the middle bin.
        const auto lo = std::clamp ((int) std::floor (fLo / binHz), 1, half);
        const auto hi = std::max (lo, std::min ((int) std::ceil (fHi / binHz), half));
        double peak = 0.0;
        for (int k = lo; k <= hi; ++k)
            peak = std::max (peak, (double) profile[k]);
        // The band shows its largest bin rather than a sum, so a narrow hum stays visible and wide
        // bands do not read higher merely for holding more bins.
        const auto v = peak / std::max (SpectralDenoiser::windowPowerSum, 1.0);
        stats.preview[(size_t) j] = v <= 1.0e-12 ? -100.0f : std::clamp ((float) (10.0 * std::log10 (v)), -100.0f, 0.0f);
    }
    return stats;
}
} // namespace

SpectralDenoiser::ProfileStats SpectralDenoiser::computeProfileStats (const double* p, double rate) noexcept
{
    return statsOf (p, rate);
}

SpectralDenoiser::ProfileStats SpectralDenoiser::computeProfileStats (const float* p, double rate) noexcept
{
    return statsOf (p, rate);
}

// installProfile checks only the length, so values from outside need this test first: a NaN or a
// negative power would otherwise reach the noise estimate.
bool SpectralDenoiser::isUsableProfile (const std::vector<float>& values) noexcept
{
    return values.size() == (size_t) fftSize
        && std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v) && v >= 0.0f; });
}

void SpectralDenoiser::prepare (double rate, int channels)
{
    sampleRate = rate;
    numChannels = std::max (1, channels);
    synthesisGain = 0.5;

    analysisWindow.resize ((size_t) fftSize);
    synthesisWindow.resize ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
    {
        const auto w = std::sqrt (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / fftSize));
        analysisWindow[(size_t) i] = (float) w;
        // The inverse is unscaled: the synthesis window carries 1 / fftSize.
        synthesisWindow[(size_t) i] = (float) (w * synthesisGain / fftSize);
    }

#if MARLO_FFT_AVX
    useAvx = __builtin_cpu_supports ("avx");
#endif
    realFft.prepare (fftSize);
    frame.assign ((size_t) fftSize, 0.0f);
    binRe.assign ((size_t) numBins, 0.0f);
    binIm.assign ((size_t) numBins, 0.0f);
    power.assign ((size_t) numBins, 0.0f);
    gamma.assign ((size_t) numBins, 0.0f);
    localSnr.assign ((size_t) numBins, 0.0f);
    gains.assign ((size_t) numBins, 1.0f);

    const auto keepProfile = profileInstalled && profile.size() == (size_t) fftSize;
    if (! keepProfile)
        clearProfile();

    captureFrames.assign ((size_t) captureSlots * numCaptureBins, 0.0f);
    captureEnergy.assign ((size_t) captureSlots, 0.0f);
    sortBuffer.clear();
    sortBuffer.reserve ((size_t) captureSlots);
    captureWrite = captureCount = 0;
    capturedSamples = 0;
    capturePeak = 0.0f;

    chans.resize ((size_t) numChannels);
    for (auto& ch : chans)
    {
        ch.inRing.assign ((size_t) fftSize, 0.0f);
        ch.olaRing.assign ((size_t) fftSize, 0.0f);
        ch.dryRing.assign ((size_t) fftSize, 0.0f);
        ch.prevGain.assign ((size_t) numBins, 1.0f);
        ch.prevGamma.assign ((size_t) numBins, 1.0f);
        ch.presence.assign ((size_t) numBins, 0.0f);
        ch.ringIndex = ch.hopFill = 0;
        ch.mix = enabled && profileInstalled ? 1.0f : 0.0f;
    }

    avgReductionDb = 0.0f;
    if (keepProfile)
        updateProfileStatsAndPreview();
}

// Takes effect without a jump: process moves the mix towards the new on/off state sample by
// sample, and the next frame picks up the depth.
void SpectralDenoiser::setSettings (const Settings& settings) noexcept
{
    enabled = settings.enabled;
    depth = std::clamp (settings.depth, 0.0f, 1.0f);
}

void SpectralDenoiser::reset() noexcept
{
    for (auto& ch : chans)
    {
        std::fill (ch.inRing.begin(), ch.inRing.end(), 0.0f);
        std::fill (ch.olaRing.begin(), ch.olaRing.end(), 0.0f);
        std::fill (ch.dryRing.begin(), ch.dryRing.end(), 0.0f);
        std::fill (ch.prevGain.begin(), ch.prevGain.end(), 1.0f);
        std::fill (ch.prevGamma.begin(), ch.prevGamma.end(), 1.0f);
        std::fill (ch.presence.begin(), ch.presence.end(), 0.0f);
        ch.ringIndex = ch.hopFill = 0;
        ch.mix = enabled ? 1.0f : 0.0f;
    }
    avgReductionDb = 0.0f;
}

void SpectralDenoiser::process (juce::AudioBuffer<float>& buffer, int channelsToProcess) noexcept
{
    const auto channels = std::min ({ channelsToProcess, buffer.getNumChannels(), (int) chans.size() });
    const auto n = buffer.getNumSamples();
    // A capture suspends the reduction, so the output fades to the delayed input. Frames still run
    // then and are resynthesised unchanged, which keeps the overlap-add ring filled with valid
    // signal for when the reduction returns.
    const auto reduce = enabled && profileInstalled && ! capturing;
    const auto active = capturing || (enabled && profileInstalled);
    const auto target = reduce ? 1.0f : 0.0f;

    double reductionSumDb = 0.0;
    int framesRun = 0;

    for (int c = 0; c < channels; ++c)
    {
        auto& ch = chans[(size_t) c];
        auto* data = buffer.getWritePointer (c);
        auto mix = ch.mix;
        // In pieces that end at a frame or at the ring's end, so the per-sample work runs
        // straight (a frame runs after the sample that completes its hop, as before).
        for (int done = 0; done < n;)
        {
            const auto r = ch.ringIndex;
            // At least 1, since hopFill stays below hopSize and r below fftSize. With 100 samples
            // left in the block, 30 to the end of the hop and 70 to the end of the ring, the piece
            // is 30 long and a frame follows.
            const auto length = std::min ({ n - done, hopSize - ch.hopFill, fftSize - r });
            auto* x = data + done;
            if (capturing && c == 0)
            {
                // Time and peak come from the first channel alone, so a stereo capture does not
                // count its seconds twice. The frames of every processed channel do enter the
                // capture slots.
                capturedSamples += length;
                for (int i = 0; i < length; ++i)
                    capturePeak = std::max (capturePeak, std::abs (x[i]));
            }
            mix = crossfadePiece (x, ch.dryRing.data() + r, ch.inRing.data() + r, ch.olaRing.data() + r, length, mix, target);
            ch.ringIndex = (r + length) & kRingMask;
            ch.hopFill += length;
            done += length;

            if (ch.hopFill == hopSize)
            {
                ch.hopFill = 0;
                // The ring index has already moved on and points at the oldest sample, which is
                // where runFrame starts reading.
                if (active)
                    runFrame (ch, reduce, reductionSumDb, framesRun);
            }
        }
        ch.mix = mix;
    }

    // The average covers the frames of all processed channels in this call. A block too short to
    // complete a frame keeps the previous value, so the reading does not drop to 0 between hops.
    if (! reduce)
        avgReductionDb = 0.0f;
    else if (framesRun > 0)
        avgReductionDb = (float) (reductionSumDb / framesRun);
}

// One straight piece of the rings: the input goes in, the delayed input and the overlap-add
// output come out, crossfaded. Once the one-pole mix no longer moves (it settles a little
// short of its target in float) it is a constant, and the loop has no chain from sample to
// sample (idle, at mix 0, it is the delay line alone).
float SpectralDenoiser::crossfadePiece (float* x, float* dry, float* in, float* ola, int length, float mix, float target) noexcept
{
    // Near 1, the step rounds away once the mix is within about 0.0000075 of its target, so an
    // exact comparison does detect the standstill.
    if (mix + (target - mix) * kMixCoeff == mix)
    {
        for (int i = 0; i < length; ++i)
        {
            // The old ring values must be read before the input overwrites them; that is what
            // makes the delay exactly fftSize. The overlap-add slot is cleared once read, because
            // the next frames add into it for a later pass.
            const auto d = dry[i], wet = ola[i], input = x[i];
            dry[i] = input;
            in[i] = input;
            ola[i] = 0.0f;
            x[i] = d + (wet - d) * mix;
        }
        return mix;
    }
    for (int i = 0; i < length; ++i)
    {
        const auto d = dry[i], wet = ola[i], input = x[i];
        dry[i] = input;
        in[i] = input;
        ola[i] = 0.0f;
        mix += (target - mix) * kMixCoeff;
        x[i] = d + (wet - d) * mix;
    }
    return mix;
}

// A pure delay with the latency of process, for blocks in which no frame may run. It reads neither
// the profile nor the capture state, and it puts out the delayed input at once. The rings stay fed
// and the mix decays towards 0, so a later process call fades the reduction back in over current
// input.
void SpectralDenoiser::processLockedOut (juce::AudioBuffer<float>& buffer, int channelsToProcess) noexcept
{
    const auto channels = std::min ({ channelsToProcess, buffer.getNumChannels(), (int) chans.size() });
    const auto n = buffer.getNumSamples();
    for (int c = 0; c < channels; ++c)
    {
        auto& ch = chans[(size_t) c];
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const auto r = (size_t) ch.ringIndex;
            const auto x = data[i];
            data[i] = ch.dryRing[r];
            ch.dryRing[r] = x;
            ch.inRing[r] = x;
            ch.olaRing[r] = 0.0f;
            ch.mix += (0.0f - ch.mix) * kMixCoeff;
            ch.ringIndex = (ch.ringIndex + 1) & kRingMask;
            // The hop count wraps without running a frame, so frames later resume on the same grid
            // of ring positions.
            ch.hopFill = (ch.hopFill + 1) % hopSize;
        }
    }
    avgReductionDb = 0.0f;
}

// Compiled for AVX as well, taken where the processor has it: its loops over the frame and
// the bins do the same operations per sample and per bin, eight at a time.
MARLO_ALSO_FOR_AVX void SpectralDenoiser::runFrame (ChannelState& ch, bool reduce,
                                                    double& reductionSumDb, int& framesRun) noexcept
{
    // The ring from its oldest sample on is the frame, in two straight pieces.
    const auto start = (size_t) ch.ringIndex;
    const auto firstPiece = (size_t) fftSize - start;
    const auto* ring = ch.inRing.data();
    const auto* window = analysisWindow.data();
    auto* f = frame.data();
    for (size_t k = 0; k < firstPiece; ++k)
        f[k] = ring[start + k] * window[k];
    for (size_t k = firstPiece; k < (size_t) fftSize; ++k)
        f[k] = ring[k - firstPiece] * window[k];
    realFft.forward (frame.data(), binRe.data(), binIm.data());

    if (capturing)
    {
        auto* captured = &captureFrames[(size_t) captureWrite * numCaptureBins];
        double energy = 0.0;
        for (int k = 0; k < numCaptureBins; ++k)
        {
            captured[k] = binRe[(size_t) k] * binRe[(size_t) k] + binIm[(size_t) k] * binIm[(size_t) k];
            energy += captured[k];
        }
        captureEnergy[(size_t) captureWrite] = (float) energy;
        captureWrite = (captureWrite + 1) % captureSlots;
        ++captureCount;
    }
    else if (reduce)
    {
        for (int k = 0; k < numBins; ++k)
            power[(size_t) k] = binRe[(size_t) k] * binRe[(size_t) k] + binIm[(size_t) k] * binIm[(size_t) k];
        const auto meanGain = computeGains (ch);
        const auto& applied = gainLeader != nullptr ? gainLeader->gains : gains;
        for (int k = 0; k < numBins; ++k)
        {
            binRe[(size_t) k] *= applied[(size_t) k];
            binIm[(size_t) k] *= applied[(size_t) k];
        }
        reductionSumDb += -20.0 * std::log10 (std::max (meanGain, 0.000001));
        ++framesRun;
    }

    realFft.inverse (binRe.data(), binIm.data(), frame.data());
    auto* ola = ch.olaRing.data();
    const auto* synthesis = synthesisWindow.data();
    for (size_t k = 0; k < firstPiece; ++k)
        ola[start + k] += f[k] * synthesis[k];
    for (size_t k = firstPiece; k < (size_t) fftSize; ++k)
        ola[k - firstPiece] += f[k] * synthesis[k];
}

namespace
{
// The gain rule's constants. Speech presence rises with the local posterior SNR (the
// noise's own spread stays below the start: a 1-2-3-2-1 mean of five bins of noise alone
// passes 3 about once in 10^5 bins), at once, and falls by half a frame at most.
constexpr float kPriorWeight = 0.98f;  // decision-directed a-priori SNR: weight of the last frame's clean estimate
constexpr float kPresenceStart = 3.0f; // local posterior SNR (over the over-subtracted noise) where presence starts
constexpr float kPresenceFull = 10.0f; // ... and where it is certain
constexpr float kPresenceRelease = 0.5f;
constexpr float kPresenceSlope = 1.0f / (kPresenceFull - kPresenceStart);

struct GainArgs
{
    const float* power;      // this frame's power per bin
    const float* noiseShape; // the profile's weighted noise power per bin
    float overSubtract, floorGain;
    float* gamma;     // scratch: posterior SNR
    float* localSnr;  // scratch: posterior SNR averaged over neighbouring bins
    float* prevGain;  // last frame's gain; receives this frame's
    float* prevGamma; // last frame's posterior SNR; receives this frame's
    float* presence;  // last frame's speech presence; receives this frame's
    float* gains;     // this frame's gains
};

constexpr int kBins = SpectralDenoiser::fftSize / 2 + 1;

// Per bin k: the decision-directed a-priori SNR xi (Ephraim and Malah; a weight this
// close to 1 keeps the residual noise free of isolated tones) gives the Wiener gain
// xi / (1 + xi). Speech presence p, from the posterior SNR averaged over five bins so that
// single noise bins do not count, weighs it against the floor: g = floor + p (wiener -
// floor). Where speech is absent, between harmonics and outside the voice's band during
// speech as much as in pauses, the gain is the floor, steady; where it is present, the
// Wiener gain. Element-wise float operations without fused multiply-adds: the plain and
// the AVX build give the same results.

// Presence, a-priori SNR and gain of the bins from .. kBins - 1, one at a time.
[[gnu::always_inline]] inline void gainsFrom (const GainArgs& a, int from) noexcept
{
    const auto floorGain = a.floorGain;
    for (int k = from; k < kBins; ++k)
    {
        const auto indicator = std::min (std::max ((a.localSnr[k] - kPresenceStart) * kPresenceSlope, 0.0f), 1.0f);
        const auto p = std::max (indicator, kPresenceRelease * a.presence[k] + (1.0f - kPresenceRelease) * indicator);
        const auto lastGain = a.prevGain[k];
        const auto xi = std::max (kPriorWeight * lastGain * lastGain * a.prevGamma[k]
                                      + (1.0f - kPriorWeight) * std::max (a.gamma[k] - 1.0f, 0.0f),
                                  0.000001f);
        const auto wiener = std::max (xi / (xi + 1.0f), floorGain);
        const auto gain = floorGain + p * (wiener - floorGain);
        a.presence[k] = p;
        a.prevGamma[k] = a.gamma[k];
        a.prevGain[k] = gain;
        a.gains[k] = gain;
    }
}

// The posterior SNR of every bin, and its 1-2-3-2-1 mean over neighbours (renormalised at
// the ends).
[[gnu::always_inline]] inline void localSnrAndGamma (const GainArgs& a) noexcept
{
    constexpr int n = kBins;
    for (int k = 0; k < n; ++k)
        a.gamma[k] = a.power[k] / std::max (a.noiseShape[k] * a.overSubtract, 1.0e-20f);

    const auto* __restrict g = a.gamma;
    auto* __restrict local = a.localSnr;
    auto edge = [g] (int k) {
        float sum = 0.0f, weights = 0.0f;
        for (int j = std::max (k - 2, 0); j <= std::min (k + 2, n - 1); ++j)
        {
            const auto w = 3.0f - (float) std::abs (j - k);
            sum += w * g[j];
            weights += w;
        }
        return sum / weights;
    };
    for (int k : { 0, 1, n - 2, n - 1 })
        local[k] = edge (k);
    for (int k = 2; k < n - 2; ++k)
        local[k] = (g[k - 2] + 2.0f * g[k - 1] + 3.0f * g[k] + 2.0f * g[k + 1] + g[k + 2]) * (1.0f / 9.0f);
}

void gainRulePlain (const GainArgs& a) noexcept
{
    localSnrAndGamma (a);
    gainsFrom (a, 0);
}

#if MARLO_FFT_AVX
// The same operations in the same order, eight bins at a time (the compiler keeps the
// maxima of the plain loop as branches).
__attribute__ ((target ("avx"))) void gainRuleAvx (const GainArgs& a) noexcept
{
    localSnrAndGamma (a);
    const auto zero = _mm256_setzero_ps(), one = _mm256_set1_ps (1.0f), tiny = _mm256_set1_ps (0.000001f);
    const auto start = _mm256_set1_ps (kPresenceStart), slope = _mm256_set1_ps (kPresenceSlope);
    const auto release = _mm256_set1_ps (kPresenceRelease), attack = _mm256_set1_ps (1.0f - kPresenceRelease);
    const auto keep = _mm256_set1_ps (kPriorWeight), blend = _mm256_set1_ps (1.0f - kPriorWeight);
    const auto floor = _mm256_set1_ps (a.floorGain);
    int k = 0;
    for (; k + 8 <= kBins; k += 8)
    {
        const auto indicator = _mm256_min_ps (_mm256_max_ps (_mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (a.localSnr + k), start), slope), zero), one);
        const auto p = _mm256_max_ps (indicator, _mm256_add_ps (_mm256_mul_ps (release, _mm256_loadu_ps (a.presence + k)),
                                                                _mm256_mul_ps (attack, indicator)));
        const auto lastGain = _mm256_loadu_ps (a.prevGain + k);
        const auto gamma = _mm256_loadu_ps (a.gamma + k);
        const auto carried = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (keep, lastGain), lastGain), _mm256_loadu_ps (a.prevGamma + k));
        const auto fresh = _mm256_mul_ps (blend, _mm256_max_ps (_mm256_sub_ps (gamma, one), zero));
        const auto xi = _mm256_max_ps (_mm256_add_ps (carried, fresh), tiny);
        const auto wiener = _mm256_max_ps (_mm256_div_ps (xi, _mm256_add_ps (xi, one)), floor);
        const auto gain = _mm256_add_ps (floor, _mm256_mul_ps (p, _mm256_sub_ps (wiener, floor)));
        _mm256_storeu_ps (a.presence + k, p);
        _mm256_storeu_ps (a.prevGamma + k, gamma);
        _mm256_storeu_ps (a.prevGain + k, gain);
        _mm256_storeu_ps (a.gains + k, gain);
    }
    gainsFrom (a, k);
}
#endif
} // namespace

double SpectralDenoiser::computeGains (ChannelState& ch) noexcept
{
    const GainArgs args { power.data(),
                          noiseShape.data(),
                          1.0f + 1.05f * depth,
                          (float) std::pow (10.0, -(22.0 * depth + 4.0) / 20.0),
                          gamma.data(),
                          localSnr.data(),
                          ch.prevGain.data(),
                          ch.prevGamma.data(),
                          ch.presence.data(),
                          gains.data() };
#if MARLO_FFT_AVX
    if (useAvx)
        gainRuleAvx (args);
    else
#endif
        gainRulePlain (args);

    // Bins 1 .. halfSize - 1 stand for two bins of the circle each.
    double sums[4] {};
    for (int k = 1; k + 4 <= halfSize; k += 4)
        for (int j = 0; j < 4; ++j)
            sums[j] += gains[(size_t) (k + j)];
    double inner = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    for (int k = 1 + ((halfSize - 1) / 4) * 4; k < halfSize; ++k)
        inner += gains[(size_t) k];
    return (gains[0] + gains[halfSize] + 2.0 * inner) / fftSize;
}

void SpectralDenoiser::updateNoiseShape() noexcept
{
    // Less over-subtraction where the voice carries most of its intelligibility.
    const auto binHz = sampleRate / fftSize;
    for (int k = 0; k < numBins; ++k)
    {
        const auto f = k * binHz;
        const auto weight = (f >= 1000.0 && f <= 4000.0) ? 0.88 : 1.08;
        const auto mirrored = profile[(size_t) ((fftSize - k) % fftSize)];
        noiseShape[(size_t) k] = (float) (0.5 * (profile[(size_t) k] + mirrored) * weight);
    }
}

// Discards any earlier capture. An installed profile stays in place, so abandoning the capture
// loses nothing.
void SpectralDenoiser::startCapture() noexcept
{
    std::fill (captureFrames.begin(), captureFrames.end(), 0.0f);
    std::fill (captureEnergy.begin(), captureEnergy.end(), 0.0f);
    captureWrite = captureCount = 0;
    capturedSamples = 0;
    capturePeak = 0.0f;
    capturing = true;
}

void SpectralDenoiser::finalizeLearnedProfile() noexcept
{
    // Slots fill from 0 after startCapture, so the first n are valid whether or not the ring has
    // wrapped. Without a single frame the old profile stays.
    const auto n = std::min (captureCount, captureSlots);
    if (n <= 0)
        return;

    sortBuffer.clear();
    for (int s = 0; s < n; ++s)
        sortBuffer.emplace_back (captureEnergy[(size_t) s], s);
    std::sort (sortBuffer.begin(), sortBuffer.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    // Averages the frames ranked from 15 to 70 percent by energy, so near-silent gaps and louder
    // sounds do not shape the profile. Of 25 frames, ranks 3 to 16 are used; a single frame gives
    // the range 0 to 1 and is used itself.
    const auto lo = std::max (0, (int) (0.15f * (float) n));
    const auto hi = std::max (lo + 1, (int) (0.7f * (float) n));

    for (int k = 0; k < numCaptureBins; ++k)
    {
        double sum = 0.0;
        for (int rank = lo; rank < hi; ++rank)
            sum += captureFrames[(size_t) sortBuffer[(size_t) rank].second * numCaptureBins + (size_t) k];
        // Kept at float precision: the profile then equals what a file or a saved state holds.
        profile[(size_t) k] = (double) (float) (sum / (hi - lo));
    }
    // The capture sees a real signal, so the upper half mirrors the lower; bin 0 and the middle
    // bin have no partner.
    for (int k = 1; k < fftSize / 2; ++k)
        profile[(size_t) (fftSize - k)] = profile[(size_t) k];

    profileInstalled = true;
    updateProfileStatsAndPreview();
}

void SpectralDenoiser::updateProfileStatsAndPreview() noexcept
{
    const auto stats = computeProfileStats (profile.data(), sampleRate);
    floorDb = stats.floorDb;
    preview = stats.preview;
    updateNoiseShape();
}

// Ignores a wrong length, and also any call made before the profile has been given its size. The
// previous profile then stays in force.
void SpectralDenoiser::installProfile (const std::vector<float>& values) noexcept
{
    if (values.size() != (size_t) fftSize || profile.size() != (size_t) fftSize)
        return;
    std::copy (values.begin(), values.end(), profile.begin());
    profileInstalled = true;
    updateProfileStatsAndPreview();
}

void SpectralDenoiser::clearProfile() noexcept
{
    profile.assign ((size_t) fftSize, 0.0); // same size: no allocation
    profileInstalled = false;
    floorDb = -100.0f;
    preview = filledPreview();
    std::fill (noiseShape.begin(), noiseShape.end(), 0.0f);
}

float SpectralDenoiser::captureSeconds() const noexcept
{
    // The lower bound on the rate keeps the division defined for a rate of 0.
    return (float) ((double) capturedSamples / std::max (sampleRate, 8000.0));
}

float SpectralDenoiser::capturePeakDb() const noexcept
{
    // The threshold is exactly -120 dB, so the reading meets its lower limit without a step, and
    // silence never reaches the logarithm.
    return capturePeak <= 0.000001f ? -120.0f : 20.0f * std::log10 (capturePeak);
}
