#include "dsp/SpectralDenoiser.h"
#include "dsp/FftStages.h"

#include <algorithm>
#include <cmath>
#include <numbers>


namespace
{
constexpr float kMixCoeff = 0.004f;
constexpr int kRingMask = SpectralDenoiser::fftSize - 1;

template <typename T>
SpectralDenoiser::ProfileStats statsOf (const T* profile, double sampleRate) noexcept
{
    constexpr int n = SpectralDenoiser::fftSize;
    constexpr int half = n / 2;
    SpectralDenoiser::ProfileStats stats;

    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += (double) profile[k];
    const auto ratio = sum / std::max ((double) n * SpectralDenoiser::windowPowerSum, 1.0);
    stats.floorDb = ratio <= 1.0e-12 ? -100.0f : (float) (10.0 * std::log10 (ratio));

    const auto binHz = sampleRate / n;
    const auto span = 16000.0 / 30.0;
    for (int j = 0; j < SpectralDenoiser::previewBands; ++j)
    {
        const auto fLo = 30.0 * std::pow (span, j / 48.0);
        const auto fHi = 30.0 * std::pow (span, (j + 1) / 48.0);
        const auto lo = std::clamp ((int) std::floor (fLo / binHz), 1, half);
        const auto hi = std::max (lo, std::min ((int) std::ceil (fHi / binHz), half));
        double peak = 0.0;
        for (int k = lo; k <= hi; ++k)
            peak = std::max (peak, (double) profile[k]);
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
    for (int i = 0; i < fftSize; ++i)
        analysisWindow[(size_t) i] = std::sqrt (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / fftSize));
    synthesisWindow = analysisWindow;

#if MARLO_FFT_AVX
    useAvx = __builtin_cpu_supports ("avx");
#endif
    halfSwaps.clear();
    for (int i = 0; i < halfSize; ++i)
    {
        int r = 0;
        for (int b = 0; b < 10; ++b)
            r |= ((i >> b) & 1) << (9 - b);
        if (i < r)
            halfSwaps.emplace_back (i, r);
    }

    twiddleRe.resize ((size_t) halfSize - 1);
    twiddleIm.resize ((size_t) halfSize - 1);
    twiddleImInverse.resize ((size_t) halfSize - 1);
    for (int half = 1; half < halfSize; half <<= 1)
    {
        for (int k = 0; k < half; ++k)
        {
            const auto angle = -std::numbers::pi * k / half;
            const auto at = (size_t) (half - 1 + k);
            twiddleRe[at] = std::cos (angle);
            twiddleIm[at] = std::sin (angle);
            twiddleImInverse[at] = -twiddleIm[at];
        }
    }
    unpackRe.resize ((size_t) halfSize + 1);
    unpackIm.resize ((size_t) halfSize + 1);
    for (int k = 0; k <= halfSize; ++k)
    {
        unpackRe[(size_t) k] = std::cos (-2.0 * std::numbers::pi * k / fftSize);
        unpackIm[(size_t) k] = std::sin (-2.0 * std::numbers::pi * k / fftSize);
    }
    halfRe.assign ((size_t) halfSize, 0.0);
    halfIm.assign ((size_t) halfSize, 0.0);

    const auto binHz = sampleRate / fftSize;
    bandFactor.resize ((size_t) fftSize);
    for (int k = 0; k < fftSize; ++k)
    {
        const auto f = std::min (k, fftSize - k) * binHz;
        bandFactor[(size_t) k] = (f >= 1000.0 && f <= 4000.0) ? 0.88 : 1.08;
    }

    const auto keepProfile = profileInstalled && profile.size() == (size_t) fftSize;
    if (! keepProfile)
        clearProfile();

    gains.assign ((size_t) fftSize, 1.0);
    fftRe.assign ((size_t) fftSize, 0.0);
    fftIm.assign ((size_t) fftSize, 0.0);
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
        ch.prevGain.assign ((size_t) fftSize, 1.0);
        ch.prevGamma.assign ((size_t) fftSize, 1.0);
        ch.ringIndex = ch.hopFill = 0;
        ch.mix = enabled && profileInstalled ? 1.0f : 0.0f;
    }

    avgReductionDb = 0.0f;
    if (keepProfile)
        updateProfileStatsAndPreview();
}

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
        std::fill (ch.prevGain.begin(), ch.prevGain.end(), 1.0);
        std::fill (ch.prevGamma.begin(), ch.prevGamma.end(), 1.0);
        ch.ringIndex = ch.hopFill = 0;
        ch.mix = enabled ? 1.0f : 0.0f;
    }
    avgReductionDb = 0.0f;
}

void SpectralDenoiser::process (juce::AudioBuffer<float>& buffer, int channelsToProcess) noexcept
{
    const auto channels = std::min ({ channelsToProcess, buffer.getNumChannels(), (int) chans.size() });
    const auto n = buffer.getNumSamples();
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

        for (int i = 0; i < n; ++i)
        {
            const auto x = data[i];
            if (capturing && c == 0)
            {
                ++capturedSamples;
                capturePeak = std::max (capturePeak, std::abs (x));
            }

            const auto r = (size_t) ch.ringIndex;
            const auto dry = ch.dryRing[r];
            ch.dryRing[r] = x;
            ch.inRing[r] = x;
            const auto wet = ch.olaRing[r];
            ch.olaRing[r] = 0.0f;
            ch.ringIndex = (ch.ringIndex + 1) & kRingMask;

            if (++ch.hopFill == hopSize)
            {
                ch.hopFill = 0;
                if (active)
                    runFrame (ch, reduce, reductionSumDb, framesRun);
            }

            mix += (target - mix) * kMixCoeff;
            data[i] = dry + (wet - dry) * mix;
        }
        ch.mix = mix;
    }

    if (! reduce)
        avgReductionDb = 0.0f;
    else if (framesRun > 0)
        avgReductionDb = (float) (reductionSumDb / framesRun);
}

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
            ch.hopFill = (ch.hopFill + 1) % hopSize;
        }
    }
    avgReductionDb = 0.0f;
}

void SpectralDenoiser::runFrame (ChannelState& ch, bool reduce, double& reductionSumDb, int& framesRun) noexcept
{
    const auto start = ch.ringIndex; // the oldest sample
    for (int k = 0; k < fftSize; ++k)
        fftRe[(size_t) k] = ch.inRing[(size_t) ((start + k) & kRingMask)] * analysisWindow[(size_t) k];
    forwardReal();

    if (capturing)
    {
        auto* frame = &captureFrames[(size_t) captureWrite * numCaptureBins];
        double energy = 0.0;
        for (int k = 0; k < numCaptureBins; ++k)
        {
            frame[k] = (float) (fftRe[(size_t) k] * fftRe[(size_t) k] + fftIm[(size_t) k] * fftIm[(size_t) k]);
            energy += frame[k];
        }
        captureEnergy[(size_t) captureWrite] = (float) energy;
        captureWrite = (captureWrite + 1) % captureSlots;
        ++captureCount;
    }
    else if (reduce)
    {
        computeGains (ch);
        double gainSum = 0.0;
        for (int k = 0; k < fftSize; ++k)
        {
            fftRe[(size_t) k] *= gains[(size_t) k];
            fftIm[(size_t) k] *= gains[(size_t) k];
            gainSum += gains[(size_t) k];
        }
        reductionSumDb += -20.0 * std::log10 (std::max (gainSum / fftSize, 0.000001));
        ++framesRun;
    }

    inverseToReal();
    const auto scale = synthesisGain / fftSize;
    for (int k = 0; k < fftSize; ++k)
        ch.olaRing[(size_t) ((start + k) & kRingMask)] += (float) (fftRe[(size_t) k] * synthesisWindow[(size_t) k] * scale);
}

void SpectralDenoiser::computeGains (ChannelState& ch) noexcept
{
    const auto overSubtract = 1.0 + 1.05 * depth;
    const auto floorGain = std::pow (10.0, -(22.0 * depth + 4.0) / 20.0);

    // Wiener gains with a floor, from the decision-directed a-priori SNR.
    for (int k = 0; k < fftSize; ++k)
    {
        const auto sk = (size_t) k;
        const auto noise = std::max (profile[sk] * overSubtract * bandFactor[sk], 1.0e-20);
        const auto gamma = (fftRe[sk] * fftRe[sk] + fftIm[sk] * fftIm[sk]) / noise;
        const auto xi = std::max (0.000001, 0.92 * ch.prevGain[sk] * ch.prevGain[sk] * ch.prevGamma[sk]
                                                + 0.08 * std::max (0.0, gamma - 1.0));
        gains[sk] = std::max (floorGain, xi / (xi + 1.0));
        ch.prevGamma[sk] = gamma;
    }

    // 1-2-3-2-1 smoothing across bins, renormalised at the ends; prevGain keeps the result.
    const auto* g = gains.data();
    auto* smoothed = ch.prevGain.data();
    auto edge = [g] (int k)
    {
        double sum = 0.0, weights = 0.0;
        for (int j = std::max (k - 2, 0); j <= std::min (k + 2, fftSize - 1); ++j)
        {
            const auto w = 3.0 - std::abs (j - k);
            sum += w * g[j];
            weights += w;
        }
        return sum / weights;
    };
    for (int k : { 0, 1, fftSize - 2, fftSize - 1 })
        smoothed[k] = edge (k);
    for (int k = 2; k < fftSize - 2; ++k)
        smoothed[k] = (g[k - 2] + 2.0 * g[k - 1] + 3.0 * g[k] + 2.0 * g[k + 1] + g[k + 2]) * (1.0 / 9.0);
    std::copy (smoothed, smoothed + fftSize, gains.begin());
}

void SpectralDenoiser::forwardReal() noexcept
{
    for (int n = 0; n < halfSize; ++n)
    {
        halfRe[(size_t) n] = fftRe[(size_t) (2 * n)];
        halfIm[(size_t) n] = fftRe[(size_t) (2 * n + 1)];
    }
    halfSizeFft (false);

    // Z = FFT(even + j odd): E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2j,
    // X[k] = E[k] + W^k O[k]; the upper half is the mirror image, X[N-k] = conj X[k].
    for (int k = 0; k <= halfSize; ++k)
    {
        const auto a = (size_t) (k == halfSize ? 0 : k), b = (size_t) (k == 0 ? 0 : halfSize - k);
        const auto eRe = 0.5 * (halfRe[a] + halfRe[b]), eIm = 0.5 * (halfIm[a] - halfIm[b]);
        const auto oRe = 0.5 * (halfIm[a] + halfIm[b]), oIm = -0.5 * (halfRe[a] - halfRe[b]);
        const auto wRe = unpackRe[(size_t) k], wIm = unpackIm[(size_t) k];
        fftRe[(size_t) k] = eRe + wRe * oRe - wIm * oIm;
        fftIm[(size_t) k] = eIm + wRe * oIm + wIm * oRe;
    }
    for (int k = 1; k < halfSize; ++k)
    {
        fftRe[(size_t) (fftSize - k)] = fftRe[(size_t) k];
        fftIm[(size_t) (fftSize - k)] = -fftIm[(size_t) k];
    }
}

void SpectralDenoiser::inverseToReal() noexcept
{
    // The real part of the inverse of Y is the inverse of Y's Hermitian part
    // H[k] = (Y[k] + conj Y[N-k]) / 2, a real signal: its even samples are the real part
    // and its odd samples the imaginary part of the half-size inverse of
    // A[k] + j B[k], A[k] = H[k] + conj H[M-k], B[k] = (H[k] - conj H[M-k]) conj W^k.
    auto hermitian = [this] (int k, double& re, double& im)
    {
        const auto a = (size_t) k, b = (size_t) ((fftSize - k) & kRingMask);
        re = 0.5 * (fftRe[a] + fftRe[b]);
        im = 0.5 * (fftIm[a] - fftIm[b]);
    };
    for (int k = 0; k < halfSize; ++k)
    {
        double hRe, hIm, mRe, mIm;
        hermitian (k, hRe, hIm);
        hermitian (halfSize - k, mRe, mIm);
        const auto aRe = hRe + mRe, aIm = hIm - mIm;
        const auto dRe = hRe - mRe, dIm = hIm + mIm;
        const auto wRe = unpackRe[(size_t) k], wIm = -unpackIm[(size_t) k];
        const auto bRe = dRe * wRe - dIm * wIm, bIm = dRe * wIm + dIm * wRe;
        halfRe[(size_t) k] = aRe - bIm;
        halfIm[(size_t) k] = aIm + bRe;
    }
    halfSizeFft (true);
    for (int n = 0; n < halfSize; ++n)
    {
        fftRe[(size_t) (2 * n)] = halfRe[(size_t) n];
        fftRe[(size_t) (2 * n + 1)] = halfIm[(size_t) n];
    }
}

void SpectralDenoiser::halfSizeFft (bool inverse) noexcept
{
    auto* re = halfRe.data();
    auto* im = halfIm.data();
    for (const auto& [i, j] : halfSwaps)
    {
        std::swap (re[i], re[j]);
        std::swap (im[i], im[j]);
    }

    // Half-length 1: the twiddle is 1.
    for (int a = 0; a < halfSize; a += 2)
    {
        const auto uRe = re[a], uIm = im[a];
        const auto vRe = re[a + 1], vIm = im[a + 1];
        re[a] = uRe + vRe;
        im[a] = uIm + vIm;
        re[a + 1] = uRe - vRe;
        im[a + 1] = uIm - vIm;
    }

    const auto* imTable = inverse ? twiddleImInverse.data() : twiddleIm.data();
#if MARLO_FFT_AVX
    if (useAvx)
    {
        FftStages::runAvx (re, im, fftSize / 2, 2, twiddleRe.data(), imTable);
        return;
    }
#endif
    FftStages::run (re, im, fftSize / 2, 2, twiddleRe.data(), imTable);
}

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
    const auto n = std::min (captureCount, captureSlots);
    if (n <= 0)
        return;

    sortBuffer.clear();
    for (int s = 0; s < n; ++s)
        sortBuffer.emplace_back (captureEnergy[(size_t) s], s);
    std::sort (sortBuffer.begin(), sortBuffer.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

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
}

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
}

float SpectralDenoiser::captureSeconds() const noexcept
{
    return (float) ((double) capturedSamples / std::max (sampleRate, 8000.0));
}

float SpectralDenoiser::capturePeakDb() const noexcept
{
    return capturePeak <= 0.000001f ? -120.0f : 20.0f * std::log10 (capturePeak);
}
