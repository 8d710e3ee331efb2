#include "dsp/DeEsser.h"
#include "dsp/InterleavedDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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
    const auto n = buffer.getNumSamples();
    lookIndex = exchangeWithInterleavedRing (lookahead.data(), numChannels, lookaheadSamples, lookIndex,
                                             buffer.getArrayOfWritePointers(), channels, startSample, n);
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

namespace
{
// Two doubles that take the same steps, one lane each: a pair of filters, or one filter on
// two channels. Each lane does exactly the scalar operations in the scalar order.
struct DoublePair
{
#if defined(__SSE2__)
    __m128d v;
    static DoublePair of (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
    double first() const noexcept { return _mm_cvtsd_f64 (v); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    friend DoublePair operator+ (DoublePair x, DoublePair y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
    friend DoublePair operator- (DoublePair x, DoublePair y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }
    friend DoublePair operator* (DoublePair x, DoublePair y) noexcept { return { _mm_mul_pd (x.v, y.v) }; }
    // The first lane rounded to float and back, the second as it is.
    DoublePair firstRoundedToFloat() const noexcept { return { _mm_move_sd (v, _mm_cvtps_pd (_mm_cvtpd_ps (v))) }; }
#else
    double a, b;
    static DoublePair of (double x, double y) noexcept { return { x, y }; }
    double first() const noexcept { return a; }
    double second() const noexcept { return b; }
    friend DoublePair operator+ (DoublePair x, DoublePair y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend DoublePair operator- (DoublePair x, DoublePair y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend DoublePair operator* (DoublePair x, DoublePair y) noexcept { return { x.a * y.a, x.b * y.b }; }
    DoublePair firstRoundedToFloat() const noexcept { return { (double) (float) a, b }; }
#endif
};

struct BiquadPair
{
    DoublePair b0, b1, b2, a1, a2;
    DoublePair s1, s2;

    void setCoefficients (const BiquadCoefficients& x, const BiquadCoefficients& y) noexcept
    {
        b0 = DoublePair::of (x.b0, y.b0);
        b1 = DoublePair::of (x.b1, y.b1);
        b2 = DoublePair::of (x.b2, y.b2);
        a1 = DoublePair::of (x.a1, y.a1);
        a2 = DoublePair::of (x.a2, y.a2);
    }
    void setState (const Biquad::State& x, const Biquad::State& y) noexcept
    {
        s1 = DoublePair::of (x.s1, y.s1);
        s2 = DoublePair::of (x.s2, y.s2);
    }
    void getState (Biquad::State& x, Biquad::State& y) const noexcept
    {
        x = { s1.first(), s2.first() };
        y = { s1.second(), s2.second() };
    }
    // Biquad::processSample in each lane.
    DoublePair process (DoublePair x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace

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

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto restsFrom = k == 2 ? cut<2> (channels, k, n)
                         : k == 1 ? cut<1> (channels, k, n)
                                  : cut<0> (channels, k, n);

    if (! hasFiniteState())
        clearSignalStateAfterBadInput();
    if (restsFrom < n)
        restAsDelay (buffer, k, restsFrom);
}

// The sample loop keeps the filters and the side chain in locals (the stores to the buffer
// could otherwise alias them), runs the side chain's two cascades as the lanes of one pair
// of filters and, in stereo, the bell's two channels as the lanes of another. Channels is
// the channel count when it is fixed at compile time (0: k at run time). Returns the sample
// the unit rests from, n when it does not.
template <int Channels>
int DeEsser::cut (float* const* channels, int k, int n) noexcept
{
    if constexpr (Channels > 0)
        k = Channels;
    const auto targetMix = settings.enabled ? 1.0 : 0.0;
    const auto amount = settings.amount;
    const auto thrPower = std::pow (10.0, ((1.0 - amount) * 10.0 - 52.0) / 10.0);
    const auto maxCut = kMaxCutDb * amount;
    const auto offset = 2.0 - kMaxCutDb * amount;
    const auto zcLimit = 4400.0 / sampleRate;
    const auto cutPossible = settings.enabled && maxCut > 0.05;
    // over > -2 dB expressed as a power ratio, so the log runs only while cutting.
    const auto kneeStartRatio = std::pow (10.0, (offset - 2.0) / 10.0);
    // Where the curve passes maxCut, with a margin far above the rounding of the log and the
    // curve: from there on the cut is maxCut, so the log runs only while the cut is below it.
    const auto overAtFullCut = maxCut >= 2.7 ? maxCut / 1.35 : std::sqrt (maxCut / (1.35 * 0.125)) - 2.0;
    const auto fullCutRatio = std::pow (10.0, (overAtFullCut + offset) / 10.0) * (1.0 + 1.0e-6);
    const auto listenOnly = settings.enabled && settings.listen;
    const auto kInv = 1.0f / (float) std::max (k, 1);
    const auto fadingOut = ! settings.enabled;
    const auto attack = attackCoeff, release = releaseCoeff, mixStep = mixCoeff, zcStep = zcCoeff;
    const auto powerSteps = DoublePair::of (sibCoeff, bodyCoeff);
    const auto delayLength = lookaheadSamples, stride = numChannels;
    auto* const delayLine = lookahead.data();
    auto* const listenLine = listenRing.data();
    int restsFrom = n; // fading out, the unit rests from the sample after its mix reads 0

    auto power = DoublePair::of (sibPower, bodyPower);
    auto zc = zeroCrossRate, red = reductionDb, mixNow = mix, cutDb = currentCutDb;
    auto prev = prevSample;
    auto index = lookIndex, counter = sampleCounter, warm = warmUp;
    double largestReduction = 0.0;

    // Lane 0 the band (two band-passes), lane 1 the body (high-pass, then low-pass).
    BiquadPair firstStage, secondStage;
    firstStage.setCoefficients (bandPass1.getCoefficients(), bodyHighPass.getCoefficients());
    firstStage.setState (bandPass1.state[0], bodyHighPass.state[0]);
    secondStage.setCoefficients (bandPass2.getCoefficients(), bodyLowPass.getCoefficients());
    secondStage.setState (bandPass2.state[0], bodyLowPass.state[0]);

    BiquadCoefficients bellCoefficients = bell.getCoefficients();
    BiquadPair bellPair;
    Biquad::State bellMono;
    if constexpr (Channels == 2)
    {
        bellPair.setCoefficients (bellCoefficients, bellCoefficients);
        bellPair.setState (bell.state[0], bell.state[1]);
    }
    else if constexpr (Channels == 1)
    {
        bellMono = bell.state[0];
    }

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < k; ++c)
            sum += channels[c][i];
        const auto m = sum * kInv;

        // The side chain rounds as the build it replaces computed it (GCC 12 vectorised that loop
        // and kept only one of its float roundings): the band's second section runs on the first
        // one's output rounded to float, and its state and the listen signal follow that, but the
        // band's power takes the second section's output for the unrounded input; the body runs
        // in double throughout. Kept so that the output does not move.
        const auto firstOut = firstStage.process (DoublePair::of (m, m));
        const auto secondBefore = secondStage.s1;
        const auto bandAndBody = secondStage.process (firstOut.firstRoundedToFloat());
        const auto squaredFrom = secondStage.b0 * firstOut + secondBefore;
        const auto b = (float) bandAndBody.first();
        const auto listenOut = listenLine[index];
        listenLine[index] = b;

        zc += (((m >= 0.0f) != (prev >= 0.0f) ? 1.0 : 0.0) - zc) * zcStep;
        prev = m;
        power = power + (squaredFrom * squaredFrom - power) * powerSteps;
        const auto sib = power.first(), body = power.second();

        double target = 0.0;
        if (cutPossible && sib > thrPower)
        {
            const auto ratio = (sib + kPowerFloor) / (body + kPowerFloor);
            if (ratio > kneeStartRatio && (zc >= zcLimit || ratio > 1.0))
            {
                if (ratio >= fullCutRatio)
                {
                    target = maxCut;
                }
                else
                {
                    const auto over = 10.0 * std::log10 (ratio) - offset;
                    const auto v = over < 2.0 ? (over + 2.0) * (over + 2.0) * 1.35 * 0.125 : 1.35 * over;
                    target = std::min (maxCut, v);
                }
            }
        }
        red = target + (red - target) * (target > red ? attack : release);

        if (++counter == kBellUpdateInterval)
        {
            counter = 0;
            if (std::abs (red - cutDb) > 0.02)
            {
                cutDb = currentCutDb = red;
                designBell();
                bellCoefficients = bell.getCoefficients();
                if constexpr (Channels == 2)
                    bellPair.setCoefficients (bellCoefficients, bellCoefficients);
            }
        }
        largestReduction = std::max (largestReduction, red);
        if (warm > 0)
            --warm;
        else
            mixNow += (targetMix - mixNow) * mixStep;

        // The bell runs in listen mode too, so leaving it starts from a current state.
        auto* const slot = delayLine + (size_t) (index * stride);
        const auto wet = (float) mixNow;
        if constexpr (Channels == 2)
        {
            const auto d0 = slot[0], d1 = slot[1];
            slot[0] = channels[0][i];
            slot[1] = channels[1][i];
            const auto y = bellPair.process (DoublePair::of (d0, d1));
            const auto y0 = (float) y.first(), y1 = (float) y.second();
            channels[0][i] = listenOnly ? listenOut : d0 + (y0 - d0) * wet;
            channels[1][i] = listenOnly ? listenOut : d1 + (y1 - d1) * wet;
        }
        else
        {
            for (int c = 0; c < k; ++c)
            {
                const auto d = slot[c];
                slot[c] = channels[c][i];
                auto& state = Channels == 1 ? bellMono : bell.state[(size_t) c];
                const auto y = (float) Biquad::processSample (bellCoefficients, state, (double) d);
                channels[c][i] = listenOnly ? listenOut : d + (y - d) * wet;
            }
        }
        index = index + 1 == delayLength ? 0 : index + 1;
        if (fadingOut && (float) mixNow == 0.0f)
        {
            restsFrom = i + 1;
            break;
        }
    }

    firstStage.getState (bandPass1.state[0], bodyHighPass.state[0]);
    secondStage.getState (bandPass2.state[0], bodyLowPass.state[0]);
    if constexpr (Channels == 2)
        bellPair.getState (bell.state[0], bell.state[1]);
    else if constexpr (Channels == 1)
        bell.state[0] = bellMono;

    sibPower = power.first();
    bodyPower = power.second();
    zeroCrossRate = zc;
    reductionDb = red;
    mix = mixNow;
    prevSample = prev;
    lookIndex = index;
    sampleCounter = counter;
    warmUp = warm;
    gainReductionDb = settings.enabled ? (float) largestReduction : 0.0f;
    return restsFrom;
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
