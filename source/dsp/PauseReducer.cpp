#include "dsp/PauseReducer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    envAttackCoeff = envReleaseCoeff = onePolePole (0.025, sampleRate);
    gainAttackCoeff = onePolePole (0.003, sampleRate);
    gainReleaseCoeff = releasePole (settings.releaseMs, sampleRate);
}

void PauseReducer::reset() noexcept
{
    env = gainDb = 0.0;
    holdCounter = delayIndex = 0;
    open = false;
    gainReductionDb = 0.0f;
    mix = settings.enabled ? 1.0f : 0.0f;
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

void PauseReducer::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (delay.empty())
        return;

    const auto n = buffer.getNumSamples();
    const auto k = std::min (buffer.getNumChannels(), numChannels);
    const auto thr = settings.thresholdDb;
    const auto openPower = powerAt (thr);
    const auto closePower = powerAt (thr - kHysteresisDb);
    const auto canClose = thr - kHysteresisDb > kDetectorFloorDb;
    const auto openAlways = thr <= kDetectorFloorDb;
    const auto targetMix = settings.enabled ? 1.0f : 0.0f;
    const auto kInv = 1.0f / (float) std::max (k, 1);
    auto* const* channels = buffer.getArrayOfWritePointers();

    auto e = env, gDb = gainDb;
    auto mixNow = mix;
    auto hold = holdCounter;
    auto isOpen = open;
    auto index = delayIndex;
    auto lastGainDb = 0.0;
    auto g = 1.0f; // gain cache: exp only when gainDb moved
    double largestReduction = 0.0;

    for (int i = 0; i < n; ++i)
    {
        float s = 0.0f, mx = 0.0f;
        for (int c = 0; c < k; ++c)
        {
            const auto x2 = channels[c][i] * channels[c][i];
            s += x2;
            mx = std::max (mx, x2);
        }
        // A channel clearly louder than the average (one-sided speech) drives the detector alone.
        const auto p = (double) ((k > 1 && 1.8f * s * kInv < mx) ? mx : s * kInv);
        e = p + (e - p) * (p > e ? envAttackCoeff : envReleaseCoeff);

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
                --hold;
        }

        double target = 0.0;
        if (settings.enabled && ! isOpen && hold <= 0)
        {
            const auto levelDb = e > 0.0 ? std::max ((float) (10.0 * std::log10 (e)), kDetectorFloorDb) : kDetectorFloorDb;
            target = expansionGainDb (levelDb, thr);
        }
        gDb = target + (gDb - target) * (target > gDb ? gainAttackCoeff : gainReleaseCoeff);
        if (gDb != lastGainDb)
        {
            lastGainDb = gDb;
            g = gDb <= -100.0 ? 0.0f : (float) std::exp (gDb * kDbToLog);
        }
        mixNow += (targetMix - mixNow) * mixCoeff;

        for (int c = 0; c < k; ++c)
        {
            auto& slot = delay[(size_t) (index * numChannels + c)];
            const auto dly = slot;
            slot = channels[c][i];
            channels[c][i] = dly + (g * dly - dly) * mixNow;
        }
        index = index + 1 == lookaheadSamples ? 0 : index + 1;
        largestReduction = std::max (largestReduction, -gDb);
    }

    env = e;
    gainDb = gDb;
    mix = mixNow;
    holdCounter = hold;
    open = isOpen;
    delayIndex = index;
    gainReductionDb = settings.enabled ? (float) largestReduction : 0.0f;

    if (! std::isfinite (env) || ! std::isfinite (gainDb))
        clearSignalStateAfterBadInput();
}

void PauseReducer::clearSignalStateAfterBadInput() noexcept
{
    // A non-finite sample would otherwise stick in the detector and the gain for good.
    const auto mixNow = mix;
    reset();
    mix = mixNow;
}
