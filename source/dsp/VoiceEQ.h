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

    struct Settings
    {
        bool enabled = true; // all four bands
        bool cleanOn = true, deMudOn = false, presenceOn = false, airOn = false;
        float hpfHz = 80.0f;     // 40 .. 160, the clean-up high-pass corner
        float deMudDb = -2.5f;   // -6 .. 0
        float presenceDb = 1.5f; // 0 .. 4.5
        float airDb = 1.5f;      // 0 .. 4.5
    };

    void prepare (double newSampleRate, int newNumChannels);
    void reset() noexcept; // clears the filter states and puts each mix at its target

    // Switches only move the band mixes. Values are clamped to their ranges, and the
    // filters redesign only when a corner moves by more than 0.1 Hz or a gain by more
    // than 0.02 dB; non-finite values are ignored.
    void setSettings (const Settings& wanted) noexcept;
    const Settings& getSettings() const noexcept { return settings; } // as clamped and last designed

    void processStage1 (juce::AudioBuffer<float>& buffer) noexcept; // clean and de-mud
    void processStage2 (juce::AudioBuffer<float>& buffer) noexcept; // presence and air

    // Combined response in dB of the switched-on bands (their switches, not
    // their moving mixes), at least -100.
    float getMagnitudeDb (double frequencyHz) const noexcept;

    float targetMix (Band band) const noexcept;
    float getMix (Band band) const noexcept { return mix[(size_t) band]; }
    float getMixCoeff() const noexcept { return mixCoeff; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    // Sections in order: 3rd-order high-pass (0, 1), low shelf, bell, bell, high shelf.
    const Biquad& getSection (int index) const noexcept { return filters[(size_t) index]; }

private:
    void design() noexcept;
    bool stageIsIdle (Band first, Band second) const noexcept;
    int samplesBeforeRest (Band first, Band second, int n) const noexcept;
    void comeToRest (Band first, Band second, int firstSection, int numSections) noexcept;
    template <int numSections, typename BandFilter>
    void processStage (juce::AudioBuffer<float>& buffer, Band first, Band second, int firstSection, BandFilter filterBand) noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    Settings settings;
    float mixCoeff = 0.002f;                             // one-pole step of the band mixes
    std::array<float, 4> mix { 1.0f, 0.0f, 0.0f, 0.0f }; // clean, de-mud, presence, air
    std::array<Biquad, kNumSections> filters;            // 3rd-order HPF (2), low shelf, bell, bell, high shelf
};
