#include "dsp/VoiceEQ.h"

#include <algorithm>
#include <cmath>

#include "dsp/BiquadLanes.h"

#if defined(__SSE2__)
 #define MARLO_EQ_PAIRS 1
#endif

namespace
{
constexpr double kDeMudShelfHz = 125.0, kDeMudShelfSlope = 0.85, kDeMudShelfShare = 0.75;
constexpr double kDeMudBellHz = 260.0, kDeMudBellQ = 1.15;
constexpr double kPresenceHz = 2800.0, kPresenceQ = 0.85;
constexpr double kAirHz = 9500.0, kAirSlope = 0.8;
constexpr float kHpfStepHz = 0.1f; // smaller moves do not redesign
constexpr float kGainStepDb = 0.02f;

// Stores `wanted`, clamped to lo .. hi, when it is finite and moved by more than `step`; true when it did.
bool moved (float& stored, float wanted, float lo, float hi, float step) noexcept
{
    if (! std::isfinite (wanted))
        return false;
    const auto value = std::clamp (wanted, lo, hi);
    if (std::abs (value - stored) <= step)
        return false;
    stored = value;
    return true;
}

// One channel: a section's step rounded to float, and a band's mix.
float section (const BiquadCoefficients& c, Biquad::State& s, float x) noexcept
{
    return Biquad::processSample (c, s, x);
}

float blend (float dry, float wet, float mix) noexcept
{
    return dry + (wet - dry) * mix;
}

#if MARLO_EQ_PAIRS
// Two channels side by side, one per lane (the upper two float lanes are unused), each
// section's coefficients and both channels' states in BiquadLanes, whose step is the
// one-channel step lane by lane: each lane gives what the channel gives on its own.
struct Pair
{
    __m128 v;
};

// The band filters name a section's coefficients and its states apart; for a pair both
// arguments are the same lanes.
Pair section (const BiquadLanes&, BiquadLanes& lanes, Pair in) noexcept
{
    return { _mm_cvtpd_ps (lanes.run (_mm_cvtps_pd (in.v))) };
}

Pair blend (Pair dry, Pair wet, float mix) noexcept
{
    return { _mm_add_ps (dry.v, _mm_mul_ps (_mm_sub_ps (wet.v, dry.v), _mm_set1_ps (mix))) };
}
#endif
} // namespace

void VoiceEQ::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 8000.0 ? newSampleRate : 48000.0;
    numChannels = std::max (1, newNumChannels);
    for (auto& f : filters)
        f.prepare (numChannels);
    mixCoeff = (float) (1.0 - std::exp (-1.0 / (0.01 * sampleRate)));
    design();
    reset();
}

void VoiceEQ::setSettings (const Settings& wanted) noexcept
{
    settings.enabled = wanted.enabled;
    settings.cleanOn = wanted.cleanOn;
    settings.deMudOn = wanted.deMudOn;
    settings.presenceOn = wanted.presenceOn;
    settings.airOn = wanted.airOn;

    bool changed = false;
    changed |= moved (settings.hpfHz, wanted.hpfHz, 40.0f, 160.0f, kHpfStepHz);
    changed |= moved (settings.deMudDb, wanted.deMudDb, -6.0f, 0.0f, kGainStepDb);
    changed |= moved (settings.presenceDb, wanted.presenceDb, 0.0f, 4.5f, kGainStepDb);
    changed |= moved (settings.airDb, wanted.airDb, 0.0f, 4.5f, kGainStepDb);
    if (changed)
        design();
}

void VoiceEQ::design() noexcept
{
    const auto hpfHz = settings.hpfHz, deMudDb = settings.deMudDb, presenceDb = settings.presenceDb, airDb = settings.airDb;
    // Sections 0 and 1 together are a third-order Butterworth high-pass.
    filters[0].setCoefficients (BiquadCoefficients::firstOrderHighPass (sampleRate, hpfHz));
    filters[1].setCoefficients (BiquadCoefficients::highPass (sampleRate, hpfHz, 1.0));
    filters[2].setCoefficients (BiquadCoefficients::lowShelf (sampleRate, kDeMudShelfHz, kDeMudShelfSlope, kDeMudShelfShare * deMudDb));
    filters[3].setCoefficients (BiquadCoefficients::peaking (sampleRate, kDeMudBellHz, kDeMudBellQ, deMudDb));
    filters[4].setCoefficients (BiquadCoefficients::peaking (sampleRate, kPresenceHz, kPresenceQ, presenceDb));
    filters[5].setCoefficients (BiquadCoefficients::highShelf (sampleRate, kAirHz, kAirSlope, airDb));
}

void VoiceEQ::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
    for (int b = 0; b < 4; ++b)
        mix[(size_t) b] = targetMix ((Band) b);
}

float VoiceEQ::targetMix (Band band) const noexcept
{
    const bool bandOn[] = { settings.cleanOn, settings.deMudOn, settings.presenceOn, settings.airOn };
    return settings.enabled && bandOn[band] ? 1.0f : 0.0f;
}

bool VoiceEQ::stageIsIdle (Band first, Band second) const noexcept
{
    return targetMix (first) == 0.0f && targetMix (second) == 0.0f && mix[(size_t) first] < kSkipMix
        && mix[(size_t) second] < kSkipMix;
}

// A stage fading out rests at the first sample whose mixes are both below kSkipMix, so the
// point lies in the stream and not at a block start: -1 when that is not in the next n samples.
int VoiceEQ::samplesBeforeRest (Band first, Band second, int n) const noexcept
{
    if (targetMix (first) != 0.0f || targetMix (second) != 0.0f)
        return -1;
    const auto k = mixCoeff;
    auto m1 = mix[(size_t) first], m2 = mix[(size_t) second];
    for (int i = 0; i < n; ++i)
    {
        m1 += (0.0f - m1) * k; // as the processing ramp computes it with a target of 0
        m2 += (0.0f - m2) * k;
        if (m1 < kSkipMix && m2 < kSkipMix)
            return i;
    }
    return -1;
}

// At rest the stage passes its input unchanged. Its filters start from silence and its
// mixes from 0 when it is switched on again, whatever they held when it stopped.
void VoiceEQ::comeToRest (Band first, Band second, int firstSection, int numSections) noexcept
{
    mix[(size_t) first] = mix[(size_t) second] = 0.0f;
    for (int s = firstSection; s < firstSection + numSections; ++s)
        filters[(size_t) s].reset();
}

// Coefficients and states in locals so that they stay in registers; two channels at a
// time where the processor has the lanes. Each channel (or pair) recomputes the same mix
// ramp, bit for bit, so the result equals a shared per-sample ramp.
template <int numSections, typename BandFilter>
void VoiceEQ::processStage (juce::AudioBuffer<float>& buffer, Band first, Band second, int firstSection, BandFilter filterBand) noexcept
{
    if (stageIsIdle (first, second))
        return;

    const auto tFirst = targetMix (first), tSecond = targetMix (second);
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    const auto k = mixCoeff;
    const auto restsAt = samplesBeforeRest (first, second, buffer.getNumSamples());
    const auto n = restsAt >= 0 ? restsAt : buffer.getNumSamples();
    auto mFirst = mix[(size_t) first], mSecond = mix[(size_t) second];

    if (channels == 0)
        for (int i = 0; i < n; ++i)
        {
            mFirst += (tFirst - mFirst) * k;
            mSecond += (tSecond - mSecond) * k;
        }

    std::array<BiquadCoefficients, numSections> coeffs;
    for (int s = 0; s < numSections; ++s)
        coeffs[(size_t) s] = filters[(size_t) (firstSection + s)].getCoefficients();

    // A non-finite input would otherwise live on in the filter states for good.
    const auto keepStates = [this, firstSection] (int c, const std::array<Biquad::State, numSections>& st) noexcept {
        const auto finite = std::all_of (st.begin(), st.end(), [] (const Biquad::State& x) { return std::isfinite (x.s1) && std::isfinite (x.s2); });
        for (int s = 0; s < numSections; ++s)
            filters[(size_t) (firstSection + s)].state[(size_t) c] = finite ? st[(size_t) s] : Biquad::State {};
    };

    int c = 0;
#if MARLO_EQ_PAIRS
    if (channels >= 2)
    {
        for (; c + 1 < channels; c += 2)
        {
            std::array<BiquadLanes, numSections> lanes;
            for (int s = 0; s < numSections; ++s)
            {
                const auto& cf = coeffs[(size_t) s];
                const auto& states = filters[(size_t) (firstSection + s)].state;
                lanes[(size_t) s] = BiquadLanes::from (cf.b0, cf.b1, cf.b2, cf.a1, cf.a2, states[(size_t) c].s1, states[(size_t) c].s2,
                                                       states[(size_t) c + 1].s1, states[(size_t) c + 1].s2);
            }
            auto m1 = mix[(size_t) first], m2 = mix[(size_t) second];
            auto* left = buffer.getWritePointer (c);
            auto* right = buffer.getWritePointer (c + 1);
            for (int i = 0; i < n; ++i)
            {
                m1 += (tFirst - m1) * k;
                m2 += (tSecond - m2) * k;
                const auto y = filterBand (lanes, lanes, Pair { _mm_setr_ps (left[i], right[i], 0.0f, 0.0f) }, m1, m2).v;
                _mm_store_ss (left + i, y);
                _mm_store_ss (right + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
            }
            std::array<Biquad::State, numSections> leftStates, rightStates;
            for (int s = 0; s < numSections; ++s)
                lanes[(size_t) s].store (leftStates[(size_t) s].s1, leftStates[(size_t) s].s2, rightStates[(size_t) s].s1,
                                         rightStates[(size_t) s].s2);
            keepStates (c, leftStates);
            keepStates (c + 1, rightStates);
            mFirst = m1;
            mSecond = m2;
        }
    }
#endif
    for (; c < channels; ++c)
    {
        std::array<Biquad::State, numSections> st;
        for (int s = 0; s < numSections; ++s)
            st[(size_t) s] = filters[(size_t) (firstSection + s)].state[(size_t) c];
        auto m1 = mix[(size_t) first], m2 = mix[(size_t) second];
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            m1 += (tFirst - m1) * k;
            m2 += (tSecond - m2) * k;
            data[i] = filterBand (coeffs, st, data[i], m1, m2);
        }
        keepStates (c, st);
        mFirst = m1;
        mSecond = m2;
    }
    mix[(size_t) first] = mFirst;
    mix[(size_t) second] = mSecond;
    if (restsAt >= 0)
        comeToRest (first, second, firstSection, numSections);
}

void VoiceEQ::processStage1 (juce::AudioBuffer<float>& buffer) noexcept
{
    processStage<4> (buffer, clean, deMud, 0, [] (const auto& c, auto& st, auto x, float mixClean, float mixDeMud) noexcept {
        const auto u = blend (x, section (c[1], st[1], section (c[0], st[0], x)), mixClean);
        return blend (u, section (c[3], st[3], section (c[2], st[2], u)), mixDeMud);
    });
}

void VoiceEQ::processStage2 (juce::AudioBuffer<float>& buffer) noexcept
{
    processStage<2> (buffer, presence, air, 4, [] (const auto& c, auto& st, auto x, float mixPresence, float mixAir) noexcept {
        const auto u = blend (x, section (c[0], st[0], x), mixPresence);
        return blend (u, section (c[1], st[1], u), mixAir);
    });
}

float VoiceEQ::getMagnitudeDb (double frequencyHz) const noexcept
{
    if (! settings.enabled)
        return 0.0f;

    const bool sectionOn[kNumSections] = { settings.cleanOn, settings.cleanOn, settings.deMudOn, settings.deMudOn, settings.presenceOn, settings.airOn };
    double m = 1.0;
    for (int s = 0; s < kNumSections; ++s)
        if (sectionOn[s])
            m *= filters[(size_t) s].magnitudeAt (sampleRate, frequencyHz);
    return (float) (20.0 * std::log10 (std::max (m, 1.0e-5)));
}
