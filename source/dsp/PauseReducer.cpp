#include "dsp/PauseReducer.h"
#include "dsp/FadeRest.h"
#include "dsp/InterleavedDelay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double kDbToLog = std::numbers::ln10 / 20.0; // 10^(dB/20) = exp(dB * kDbToLog)

double onePolePole (double seconds, double rate) { return std::exp (-1.0 / (seconds * rate)); }

double releasePole (float releaseMs, double rate) { return onePolePole (std::max (releaseMs, 0.01f) * 0.001, rate); }

// The detector level in dB compared against `thresholdDb` through its power, so
// the per-sample log is only needed while the gate is closed.
double powerAt (float thresholdDb) { return thresholdDb > PauseReducer::kDetectorFloorDb ? std::pow (10.0, thresholdDb / 10.0) : 0.0; }
} // namespace

PauseReducer::PauseReducer()
{
    computeCoefficients();
}

int PauseReducer::lookaheadSamplesFor (double rate) noexcept
{
    return std::max (1, (int) std::round (4.0 * 0.001 * rate));
}

void PauseReducer::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::max (1, newNumChannels);
    computeCoefficients();
    mixCoeff = (float) (1.0 - std::exp (-1.0 / (0.01 * sampleRate)));
    holdSamples = (int) (0.12 * sampleRate);
    lookaheadSamples = lookaheadSamplesFor (sampleRate);
    delay.assign ((size_t) (lookaheadSamples * numChannels), 0.0f);
    reset();
}

void PauseReducer::computeCoefficients() noexcept
{
    envCoeff = onePolePole (0.025, sampleRate);
    gainAttackCoeff = onePolePole (0.003, sampleRate);
    gainReleaseCoeff = releasePole (settings.releaseMs, sampleRate);
    computeRestPoles();
}

void PauseReducer::computeRestPoles() noexcept
{
    restEnvPole = std::pow (envCoeff, kRestStep);
    restAttackPole = std::pow (gainAttackCoeff, kRestStep);
    restReleasePole = std::pow (gainReleaseCoeff, kRestStep);
}

void PauseReducer::reset() noexcept
{
    env = gainDb = 0.0;
    holdCounter = delayIndex = 0;
    open = false;
    gainReductionDb = 0.0f;
    mix = settings.enabled ? 1.0f : 0.0f;
    resting = false;
    restPower = 0.0;
    restCount = 0;
    std::fill (delay.begin(), delay.end(), 0.0f);
}

void PauseReducer::setSettings (const Settings& wanted) noexcept
{
    settings.enabled = wanted.enabled;
    if (std::isfinite (wanted.thresholdDb))
        settings.thresholdDb = wanted.thresholdDb;
    if (std::isfinite (wanted.rangeDb))
        settings.rangeDb = std::clamp (wanted.rangeDb, 0.0f, 48.0f);
    if (std::isfinite (wanted.releaseMs))
    {
        const auto r = std::clamp (wanted.releaseMs, 40.0f, 250.0f);
        if (std::abs (r - settings.releaseMs) > 0.1f)
        {
            settings.releaseMs = r;
            gainReleaseCoeff = releasePole (r, sampleRate);
            restReleasePole = std::pow (gainReleaseCoeff, kRestStep);
        }
    }
}

float PauseReducer::expansionGainDb (float levelDb, float thr) const noexcept
{
    const auto d = levelDb - thr;
    float target;
    if (d >= kKneeDb / 2.0f)
        target = 0.0f;
    else if (kKneeDb > 0.0f && d > -kKneeDb / 2.0f)
        target = -(kRatio - 1.0f) * (d - kKneeDb / 2.0f) * (d - kKneeDb / 2.0f) / (2.0f * kKneeDb);
    else
        target = d * (kRatio - 1.0f);
    return std::max (target, -settings.rangeDb);
}

// The detector, the gate and the gain in dB for one block's settings: one step per sample,
// at rest one per group of samples. Off, they go on as if the unit were on, so that it
// comes back where it would have been.
struct PauseReducer::Gate
{
    explicit Gate (const PauseReducer& r) noexcept
        : thr (r.settings.thresholdDb), openPower (powerAt (thr)), closePower (powerAt (thr - kHysteresisDb)),
          canClose (thr - kHysteresisDb > kDetectorFloorDb), openAlways (thr <= kDetectorFloorDb),
          fullRange (-r.settings.rangeDb), envPole (r.envCoeff),
          gainAttack (r.gainAttackCoeff), gainRelease (r.gainReleaseCoeff), holdSamples (r.holdSamples), unit (r),
          e (r.env), gDb (r.gainDb), hold (r.holdCounter), isOpen (r.open)
    {
        // Well below the knee the target is the whole range: no log needed under this power.
        const auto rangeFloorDb = thr + std::min (-kKneeDb / 2.0f, -r.settings.rangeDb / (kRatio - 1.0f)) - 0.01f;
        fullRangePower = rangeFloorDb > kDetectorFloorDb + 0.01f ? std::pow (10.0, rangeFloorDb / 10.0) : 0.0;
    }

    // p: the detector's power of this sample; gated: the gain follows the gate (else it opens).
    void step (double p, bool gated) noexcept { advance (p, gated, envPole, gainAttack, gainRelease, 1); }

    // At rest: one step for `samples` samples of mean power p, with the poles to that power.
    void stepGroup (double p, int samples, double groupEnvPole, double groupAttack, double groupRelease) noexcept
    {
        advance (p, true, groupEnvPole, groupAttack, groupRelease, samples);
    }

    void advance (double p, bool gated, double detectorPole, double attackPole, double releasePole, int samples) noexcept
    {
        e = p + (e - p) * detectorPole;

        if (openAlways || e >= openPower)
        {
            isOpen = true;
            hold = holdSamples;
        }
        else if (canClose && e < closePower)
        {
            if (hold < 1)
                isOpen = false;
            else
                hold = std::max (0, hold - samples);
        }

        double target = 0.0;
        if (gated && ! isOpen && hold <= 0)
        {
            if (e < fullRangePower)
                target = fullRange;
            else
            {
                const auto levelDb = e > 0.0 ? std::max ((float) (10.0 * std::log10 (e)), kDetectorFloorDb) : kDetectorFloorDb;
                target = unit.expansionGainDb (levelDb, thr);
            }
        }
        gDb = target + (gDb - target) * (target > gDb ? attackPole : releasePole);
    }

    void storeInto (PauseReducer& r) const noexcept
    {
        r.env = e;
        r.gainDb = gDb;
        r.holdCounter = hold;
        r.open = isOpen;
    }

    const float thr;
    const double openPower, closePower;
    const bool canClose, openAlways;
    const float fullRange;
    const double envPole, gainAttack, gainRelease;
    const int holdSamples;
    const PauseReducer& unit;
    double fullRangePower = 0.0;
    double e, gDb;
    int hold;
    bool isOpen;
};

namespace
{
// The detector's power of sample i: the channels' mean square, or the loudest channel when it is
// clearly louder than the average (one-sided speech drives the detector alone).
// Fixed: the channel count when it is not 0, so the common layouts get their own loops.
template <int Fixed>
double detectorPower (const float* const* channels, int k, float kInv, int i) noexcept
{
    if constexpr (Fixed != 0)
        k = Fixed;
    float s = 0.0f, mx = 0.0f;
    for (int c = 0; c < k; ++c)
    {
        const auto x2 = channels[c][i] * channels[c][i];
        s += x2;
        mx = std::max (mx, x2);
    }
    return (double) ((k > 1 && 1.8f * s * kInv < mx) ? mx : s * kInv);
}

// detectorPower<2> for n samples, four at a time where the processor can: the same float
// operations in each lane (_mm_max_ps (x, m) is std::max (m, x), NaN and all).
void stereoDetectorPowers (const float* left, const float* right, int n, float* powers) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const auto half = _mm_set1_ps (0.5f), loudFactor = _mm_set1_ps (1.8f);
    for (; i + 4 <= n; i += 4)
    {
        const auto l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
        const auto l2 = _mm_mul_ps (l, l), r2 = _mm_mul_ps (r, r);
        const auto sum = _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), l2), r2);
        const auto loudest = _mm_max_ps (r2, _mm_max_ps (l2, _mm_setzero_ps()));
        const auto mean = _mm_mul_ps (sum, half);
        const auto oneSided = _mm_cmplt_ps (_mm_mul_ps (_mm_mul_ps (loudFactor, sum), half), loudest);
        _mm_storeu_ps (powers + i, _mm_or_ps (_mm_and_ps (oneSided, loudest), _mm_andnot_ps (oneSided, mean)));
    }
#endif
    const float* const channels[] = { left, right };
    for (; i < n; ++i)
        powers[i] = (float) detectorPower<2> (channels, 2, 0.5f, i);
}
} // namespace

void PauseReducer::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (delay.empty())
        return;

    const auto k = std::min (buffer.getNumChannels(), numChannels);
    if (! settings.enabled && mix == 0.0f)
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

template <int Fixed>
void PauseReducer::processAwake (juce::AudioBuffer<float>& buffer, int k) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto targetMix = settings.enabled ? 1.0f : 0.0f;
    const auto kInv = 1.0f / (float) std::max (k, 1);
    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto gated = settings.enabled, fadingOut = ! settings.enabled;
    // Fading out, the unit rests from the sample after its mix reads 0, wherever the block
    // ends: the rest then starts at the same place in the stream for any block size.
    int restsFrom = n;

    Gate gate (*this);
    auto mixNow = mix;
    auto index = delayIndex;
    auto lastGainDb = 0.0;
    auto g = 1.0f; // gain cache: exp only when gainDb moved
    // Above this the exp is within 2^-26 of 1, which the float rounds to 1 exactly: an open
    // gate's gain, decaying towards 0 dB in double, needs no exp for most of its way.
    constexpr double unityAboveDb = -1.0 / 67108864.0 / kDbToLog;
    double largestReduction = 0.0;

    for (int i = 0; i < n; ++i)
    {
        gate.step (detectorPower<Fixed> (channels, k, kInv, i), gated);
        const auto gDb = gate.gDb;
        if (gDb != lastGainDb)
        {
            lastGainDb = gDb;
            g = gDb <= -100.0 ? 0.0f : (gDb >= unityAboveDb && gDb <= 0.0) ? 1.0f
                                                                           : (float) std::exp (gDb * kDbToLog);
        }
        mixNow += (targetMix - mixNow) * mixCoeff;
        if (fadingOut && mixNow < kNegligibleMix)
            mixNow = 0.0f;

        for (int c = 0; c < (Fixed != 0 ? Fixed : k); ++c)
        {
            auto& slot = delay[(size_t) (index * numChannels + c)];
            const auto dly = slot;
            slot = channels[c][i];
            channels[c][i] = dly + (g * dly - dly) * mixNow;
        }
        index = index + 1 == lookaheadSamples ? 0 : index + 1;
        largestReduction = std::max (largestReduction, -gDb);
        if (fadingOut && mixNow == 0.0f)
        {
            restsFrom = i + 1;
            break;
        }
    }

    gate.storeInto (*this);
    mix = mixNow;
    delayIndex = index;
    gainReductionDb = settings.enabled ? (float) largestReduction : 0.0f;

    if (! std::isfinite (env) || ! std::isfinite (gainDb))
        clearSignalStateAfterBadInput();
    if (restsFrom < n)
        restAsDelay (buffer, k, restsFrom);
}

// Off and faded out: the output is the delayed input, exactly what the crossfade gives at
// mix 0, from startSample on. The gate and its gain go on as if the unit were on: both
// remember up to a second of the voice (a 120 ms hold, a release of up to 250 ms over a
// range of up to 48 dB), which a detector started afresh would need that long to learn.
// They step once per kRestStep samples of the stream, on the group's mean power.
void PauseReducer::restAsDelay (juce::AudioBuffer<float>& buffer, int channels, int startSample) noexcept
{
    resting = true;
    mix = 0.0f;
    gainReductionDb = 0.0f;
    const auto kInv = 1.0f / (float) std::max (channels, 1);
    auto* const* data = buffer.getArrayOfWritePointers();
    const auto n = buffer.getNumSamples();
    Gate gate (*this);
    auto sum = restPower;
    auto count = restCount;
    constexpr int chunk = 64;
    std::array<float, chunk> powers;
    for (int start = startSample; start < n; start += chunk)
    {
        const auto length = std::min (chunk, n - start);
        if (channels == 2)
            stereoDetectorPowers (data[0] + start, data[1] + start, length, powers.data());
        else
            for (int j = 0; j < length; ++j)
                powers[(size_t) j] = (float) detectorPower<0> (data, channels, kInv, start + j);
        for (int j = 0; j < length; ++j)
        {
            sum += (double) powers[(size_t) j];
            if (++count == kRestStep)
            {
                gate.stepGroup (sum / kRestStep, kRestStep, restEnvPole, restAttackPole, restReleasePole);
                sum = 0.0;
                count = 0;
            }
        }
    }
    restPower = sum;
    restCount = count;
    gate.storeInto (*this);
    delayIndex = exchangeWithInterleavedRing (delay.data(), numChannels, lookaheadSamples, delayIndex, data, channels, startSample, n);
    if (! std::isfinite (env) || ! std::isfinite (gainDb) || ! std::isfinite (restPower))
        clearSignalStateAfterBadInput();
}

// Back from rest: the samples of an unfinished group count as a shorter step.
void PauseReducer::wakeUp() noexcept
{
    resting = false;
    if (restCount > 0)
    {
        Gate gate (*this);
        gate.stepGroup (restPower / restCount, restCount, std::pow (envCoeff, restCount), std::pow (gainAttackCoeff, restCount),
                        std::pow (gainReleaseCoeff, restCount));
        gate.storeInto (*this);
    }
    restPower = 0.0;
    restCount = 0;
}

void PauseReducer::clearSignalStateAfterBadInput() noexcept
{
    // A non-finite sample would otherwise stick in the detector and the gain for good.
    const auto mixNow = mix;
    reset();
    mix = mixNow;
}
