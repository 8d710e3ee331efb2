#pragma once

#include "dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The four-band tone EQ of the voice: clean-up high-pass and de-mud (stage 1,
// before levelling), presence and air (stage 2, after it). Every band's
// filters always run; its switch only moves a 10 ms mix, so switching never
// clicks and never changes timing.
class VoiceEQ
{
public:
    enum Band
    {
        clean = 0,
        deMud,
        presence,
        air
    };

    static constexpr int kNumSections = 6;
    static constexpr float kSkipMix = 1.0e-4f; // below this a switched-off band counts as gone

    void prepare (double newSampleRate, int newNumChannels);
    void design() noexcept;
    void reset() noexcept; // clears the filter states and puts each mix at its target

    void processStage1 (juce::AudioBuffer<float>& buffer) noexcept; // clean and de-mud
    void processStage2 (juce::AudioBuffer<float>& buffer) noexcept; // presence and air

    // Combined response in dB of the switched-on bands (their switches, not
    // their moving mixes), at least -100.
    float getMagnitudeDb (double frequencyHz) const noexcept;

    float targetMix (Band band) const noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    bool enabled = true;
    bool cleanOn = true, deMudOn = false, presenceOn = false, airOn = false;
    float hpfHz = 80.0f;
    float deMudDb = -2.5f;   // 0 or negative
    float presenceDb = 1.5f;
    float airDb = 1.5f;
    float mixCoeff = 0.002f; // one-pole step of the band mixes
    std::array<float, 4> mix { 1.0f, 0.0f, 0.0f, 0.0f }; // clean, de-mud, presence, air
    std::array<Biquad, kNumSections> filters;            // 3rd-order HPF (2), low shelf, bell, bell, high shelf

private:
    bool stageIsIdle (Band first, Band second) const noexcept;
    template <int numSections, typename BandFilter>
    void processStage (juce::AudioBuffer<float>& buffer, Band first, Band second, int firstSection, BandFilter filterBand) noexcept;
};
