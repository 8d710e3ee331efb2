#include "ReferenceDeEsser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace reference
{
namespace
{
constexpr double kButterworthQ = 1.0 / 1.41421356;
constexpr double kBodyHighPassHz = 150.0;
constexpr double kBodyLowPassHz = 2500.0;
constexpr double kPowerFloor = 1.0e-15;

double onePoleStep (double seconds, double rate) { return 1.0 - std::exp (-1.0 / (seconds * rate)); }
double onePolePole (double seconds, double rate) { return std::exp (-1.0 / (seconds * rate)); }
} // namespace

DeEsser::DeEsser()
{
    computeCoefficients();
    designSideChainBand();
    designBell();
}

int DeEsser::lookaheadSamplesFor (double rate) noexcept
{
    return std::max (1, (int) std::round (1.5 * 0.001 * rate));
}

float DeEsser::qForWidth (float width) noexcept
{
    return std::clamp (4.5f - 3.3f * width, 1.0f, 4.5f);
}

double DeEsser::bandQFor (double bellQ) noexcept
{
    return std::clamp (0.75 * bellQ, 1.1, 2.8);
}

void DeEsser::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::max (1, newNumChannels);
    computeCoefficients();
    lookaheadSamples = lookaheadSamplesFor (sampleRate);

    bell.prepare (numChannels);
    for (auto* f : { &bandPass1, &bandPass2, &bodyHighPass, &bodyLowPass })
        f->prepare (1);
    bodyHighPass.setCoefficients (BiquadCoefficients::highPass (sampleRate, kBodyHighPassHz, kButterworthQ));
    bodyLowPass.setCoefficients (BiquadCoefficients::lowPass (sampleRate, kBodyLowPassHz, kButterworthQ));
    designSideChainBand();

    lookahead.assign ((size_t) (lookaheadSamples * numChannels), 0.0f);
    listenRing.assign ((size_t) lookaheadSamples, 0.0f);
    reset();
}

void DeEsser::computeCoefficients() noexcept
{
    sibCoeff = onePoleStep (0.0015, sampleRate);
    bodyCoeff = onePoleStep (0.015, sampleRate);
    zcCoeff = onePoleStep (0.006, sampleRate);
    attackCoeff = onePolePole (0.0005, sampleRate);
    releaseCoeff = onePolePole (0.028, sampleRate);
    mixCoeff = onePoleStep (0.01, sampleRate);
}

void DeEsser::reset() noexcept
{
    for (auto* f : { &bell, &bandPass1, &bandPass2, &bodyHighPass, &bodyLowPass })
        f->reset();
    sibPower = bodyPower = 1.0e-12;
    zeroCrossRate = reductionDb = currentCutDb = 0.0;
    prevSample = 0.0f;
    gainReductionDb = 0.0f;
    lookIndex = sampleCounter = 0;
    mix = settings.enabled ? 1.0 : 0.0;
    resting = false;
    warmUp = 0;
    designBell();
    std::fill (lookahead.begin(), lookahead.end(), 0.0f);
    std::fill (listenRing.begin(), listenRing.end(), 0.0f);
}

void DeEsser::setSettings (const Settings& wanted) noexcept
{
    settings.enabled = wanted.enabled;
    settings.listen = wanted.listen;
    if (std::isfinite (wanted.amount))
        settings.amount = std::clamp (wanted.amount, 0.0f, 1.0f);

    bool redesign = false;
    if (std::isfinite (wanted.freqHz))
    {
        const auto f = std::clamp (wanted.freqHz, 2500.0f, 11000.0f);
        settings.freqHz = f;
        if (std::abs (f - freqHz) > 0.5f)
        {
            freqHz = f;
            redesign = true;
        }
    }
    if (std::isfinite (wanted.width))
    {
        settings.width = wanted.width;
        const auto newQ = qForWidth (wanted.width);
        if (std::abs (newQ - q) > 0.01f)
        {
            q = newQ;
            redesign = true;
        }
    }
    if (redesign)
    {
        designSideChainBand();
        designBell();
    }
}

void DeEsser::designSideChainBand() noexcept
{
    // The Biquad designs hold the frequency below 0.45 of the sample rate, so
    // 11 kHz at 22.05 kHz stays a stable band-pass.
    const auto band = BiquadCoefficients::bandPass (sampleRate, freqHz, bandQFor (q));
    bandPass1.setCoefficients (band);
    bandPass2.setCoefficients (band);
    designBellTrig();
}

void DeEsser::designBellTrig() noexcept
{
    const auto w0 = 2.0 * std::numbers::pi * BiquadCoefficients::limitFrequency (sampleRate, freqHz) / sampleRate;
    bellCosW0 = std::cos (w0);
    bellAlpha = std::sin (w0) / (2.0 * (double) q);
}

void DeEsser::designBell() noexcept
{
    // Cookbook peaking filter with gain -currentCutDb; the filter state is kept.
    const auto A = std::pow (10.0, -currentCutDb / 40.0);
    const auto a0 = 1.0 + bellAlpha / A;
    bell.setCoefficients ({ (1.0 + bellAlpha * A) / a0, -2.0 * bellCosW0 / a0, (1.0 - bellAlpha * A) / a0,
                            -2.0 * bellCosW0 / a0, (1.0 - bellAlpha / A) / a0 });
}

// Off and faded out: the output is the delayed input, exactly what the crossfade gives
// once the mix reads 0 in float, and the side chain rests. The bell's update count runs
// on, so that its updates keep their places in the stream.
void DeEsser::restAsDelay (juce::AudioBuffer<float>& buffer, int channels, int startSample) noexcept
{
    resting = true;
    warmUp = 0;
    mix = 0.0;
    gainReductionDb = 0.0f;
    auto* const* data = buffer.getArrayOfWritePointers();
    const auto n = buffer.getNumSamples();
    for (int i = startSample; i < n; ++i)
    {
        for (int c = 0; c < channels; ++c)
            std::swap (lookahead[(size_t) (lookIndex * numChannels + c)], data[c][i]);
        lookIndex = lookIndex + 1 == lookaheadSamples ? 0 : lookIndex + 1;
    }
    sampleCounter = (sampleCounter + n - startSample) % kBellUpdateInterval;
}

// Back from rest: filters, side chain and the listen delay start afresh (the signal delay
// keeps its samples) and settle while the mix waits at 0.
void DeEsser::wakeUp() noexcept
{
    resting = false;
    for (auto* f : { &bell, &bandPass1, &bandPass2, &bodyHighPass, &bodyLowPass })
        f->reset();
    sibPower = bodyPower = 1.0e-12;
    zeroCrossRate = reductionDb = currentCutDb = 0.0;
    prevSample = 0.0f;
    designBell();
    std::fill (listenRing.begin(), listenRing.end(), 0.0f);
    warmUp = (int) (kWarmUpSeconds * sampleRate);
}

void DeEsser::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (lookahead.empty())
        return;

    const auto n = buffer.getNumSamples();
    const auto k = std::min (buffer.getNumChannels(), numChannels);
    if (! settings.enabled && (float) mix == 0.0f)
    {
        restAsDelay (buffer, k, 0);
        return;
    }
    if (resting)
        wakeUp();
    const auto targetMix = settings.enabled ? 1.0 : 0.0;
    const auto amount = settings.amount;
    const auto thrPower = std::pow (10.0, ((1.0 - amount) * 10.0 - 52.0) / 10.0);
    const auto maxCut = kMaxCutDb * amount;
    const auto offset = 2.0 - kMaxCutDb * amount;
    const auto zcLimit = 4400.0 / sampleRate;
    const auto cutPossible = settings.enabled && maxCut > 0.05;
    // over > -2 dB expressed as a power ratio, so the log runs only while cutting.
    const auto kneeStartRatio = std::pow (10.0, (offset - 2.0) / 10.0);
    const auto listenOnly = settings.enabled && settings.listen;
    const auto kInv = 1.0f / (float) std::max (k, 1);
    const auto fadingOut = ! settings.enabled;
    int restsFrom = n; // fading out, the unit rests from the sample after its mix reads 0

    auto sib = sibPower, body = bodyPower, zc = zeroCrossRate, red = reductionDb, mixNow = mix;
    auto prev = prevSample;
    auto index = lookIndex, counter = sampleCounter;
    double largestReduction = 0.0;

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < k; ++c)
            sum += channels[c][i];
        const auto m = sum * kInv;

        // What the shipped build computed from the line this replaces,
        //     b = bandPass2.processSample (0, bandPass1.processSample (0, m)), r likewise:
        // GCC 12 vectorised it and kept only the rounding between the band's sections, the
        // band's power coming from the second section run on the unrounded input. Written out
        // so that any compiler gives it.
        const auto bandFirst = bandPass1.processSample (0, (double) m);
        const auto bandSecondBefore = bandPass2.state[0].s1;
        const auto b = bandPass2.processSample (0, (float) bandFirst);
        const auto bandForPower = bandPass2.getCoefficients().b0 * bandFirst + bandSecondBefore;
        const auto listenOut = listenRing[(size_t) index];
        listenRing[(size_t) index] = b;
        const auto r = bodyLowPass.processSample (0, bodyHighPass.processSample (0, (double) m));

        zc += (((m >= 0.0f) != (prev >= 0.0f) ? 1.0 : 0.0) - zc) * zcCoeff;
        prev = m;
        sib += (bandForPower * bandForPower - sib) * sibCoeff;
        body += (r * r - body) * bodyCoeff;

        double target = 0.0;
        if (cutPossible && sib > thrPower)
        {
            const auto ratio = (sib + kPowerFloor) / (body + kPowerFloor);
            if (ratio > kneeStartRatio && (zc >= zcLimit || ratio > 1.0))
            {
                const auto over = 10.0 * std::log10 (ratio) - offset;
                const auto v = over < 2.0 ? (over + 2.0) * (over + 2.0) * 1.35 * 0.125 : 1.35 * over;
                target = std::min (maxCut, v);
            }
        }
        red = target + (red - target) * (target > red ? attackCoeff : releaseCoeff);

        if (++counter == kBellUpdateInterval)
        {
            counter = 0;
            if (std::abs (red - currentCutDb) > 0.02)
            {
                currentCutDb = red;
                designBell();
            }
        }
        largestReduction = std::max (largestReduction, red);
        if (warmUp > 0)
            --warmUp;
        else
            mixNow += (targetMix - mixNow) * mixCoeff;

        // The bell runs in listen mode too, so leaving it starts from a current state.
        for (int c = 0; c < k; ++c)
        {
            auto& slot = lookahead[(size_t) (index * numChannels + c)];
            const auto d = slot;
            slot = channels[c][i];
            const auto y = (float) bell.processSample (c, (double) d);
            channels[c][i] = listenOnly ? listenOut : d + (y - d) * (float) mixNow;
        }
        index = index + 1 == lookaheadSamples ? 0 : index + 1;
        if (fadingOut && (float) mixNow == 0.0f)
        {
            restsFrom = i + 1;
            break;
        }
    }

    sibPower = sib;
    bodyPower = body;
    zeroCrossRate = zc;
    reductionDb = red;
    mix = mixNow;
    prevSample = prev;
    lookIndex = index;
    sampleCounter = counter;
    gainReductionDb = settings.enabled ? (float) largestReduction : 0.0f;

    if (! hasFiniteState())
        clearSignalStateAfterBadInput();
    if (restsFrom < n)
        restAsDelay (buffer, k, restsFrom);
}

bool DeEsser::hasFiniteState() const noexcept
{
    auto finite = std::isfinite (sibPower) && std::isfinite (bodyPower) && std::isfinite (reductionDb);
    for (const auto& s : bell.state)
        finite = finite && std::isfinite (s.s1) && std::isfinite (s.s2);
    return finite;
}

void DeEsser::clearSignalStateAfterBadInput() noexcept
{
    // A non-finite input sample would otherwise stay in the recursive filters for good.
    // Keep the mix so the module does not jump in or out.
    const auto mixNow = mix;
    reset();
    mix = mixNow;
}

} // namespace reference
