#include "dsp/VoiceEQ.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kDeMudShelfHz = 125.0, kDeMudShelfSlope = 0.85, kDeMudShelfShare = 0.75;
constexpr double kDeMudBellHz = 260.0, kDeMudBellQ = 1.15;
constexpr double kPresenceHz = 2800.0, kPresenceQ = 0.85;
constexpr double kAirHz = 9500.0, kAirSlope = 0.8;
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

void VoiceEQ::design() noexcept
{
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
    const bool bandOn[] = { cleanOn, deMudOn, presenceOn, airOn };
    return enabled && bandOn[band] ? 1.0f : 0.0f;
}

bool VoiceEQ::stageIsIdle (Band first, Band second) const noexcept
{
    return targetMix (first) == 0.0f && targetMix (second) == 0.0f && mix[(size_t) first] < kSkipMix
        && mix[(size_t) second] < kSkipMix;
}

void VoiceEQ::processStage1 (juce::AudioBuffer<float>& buffer) noexcept
{
    if (stageIsIdle (clean, deMud))
        return;

    const auto tClean = targetMix (clean), tDeMud = targetMix (deMud);
    auto mClean = mix[clean], mDeMud = mix[deMud];
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    auto* const* data = buffer.getArrayOfWritePointers();
    auto& hp1 = filters[0];
    auto& hp2 = filters[1];
    auto& shelf = filters[2];
    auto& bell = filters[3];

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        mClean += (tClean - mClean) * mixCoeff;
        mDeMud += (tDeMud - mDeMud) * mixCoeff;
        for (int c = 0; c < channels; ++c)
        {
            const auto x = data[c][i];
            const auto u = x + (hp2.processSample (c, hp1.processSample (c, x)) - x) * mClean;
            data[c][i] = u + (bell.processSample (c, shelf.processSample (c, u)) - u) * mDeMud;
        }
    }
    mix[clean] = mClean;
    mix[deMud] = mDeMud;
}

void VoiceEQ::processStage2 (juce::AudioBuffer<float>& buffer) noexcept
{
    if (stageIsIdle (presence, air))
        return;

    const auto tPresence = targetMix (presence), tAir = targetMix (air);
    auto mPresence = mix[presence], mAir = mix[air];
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    auto* const* data = buffer.getArrayOfWritePointers();
    auto& bell = filters[4];
    auto& shelf = filters[5];

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        mPresence += (tPresence - mPresence) * mixCoeff;
        mAir += (tAir - mAir) * mixCoeff;
        for (int c = 0; c < channels; ++c)
        {
            const auto x = data[c][i];
            const auto u = x + (bell.processSample (c, x) - x) * mPresence;
            data[c][i] = u + (shelf.processSample (c, u) - u) * mAir;
        }
    }
    mix[presence] = mPresence;
    mix[air] = mAir;
}

float VoiceEQ::getMagnitudeDb (double frequencyHz) const noexcept
{
    if (! enabled)
        return 0.0f;

    const bool sectionOn[kNumSections] = { cleanOn, cleanOn, deMudOn, deMudOn, presenceOn, airOn };
    double m = 1.0;
    for (int s = 0; s < kNumSections; ++s)
        if (sectionOn[s])
            m *= filters[(size_t) s].magnitudeAt (sampleRate, frequencyHz);
    return (float) (20.0 * std::log10 (std::max (m, 1.0e-5)));
}
