#pragma once

#include "dsp/VoiceEQ.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MarloProcessor;

// The tone EQ's magnitude response as a filled curve over 35 Hz .. 18 kHz. It keeps its
// own display copy of the EQ, so drawing never touches the one the audio thread runs.
class EqCurveView : public juce::Component
{
public:
    static constexpr int kCurvePoints = 49;

    // The EQ settings the curve shows, as read from the parameters.
    struct ToneSettings
    {
        bool masterOn = true; // "eqOn", and no noise learning running
        bool cleanOn = true, deMudOn = false, presenceOn = false, airOn = false;
        float hpfHz = 80.0f, deMudDb = -2.5f, presenceDb = 1.5f, airDb = 1.5f;
    };

    explicit EqCurveView (MarloProcessor& processorToShow);

    // Called by the editor at construction and on every refresh, before it repaints.
    void syncFromProcessor();
    // The sync's rules for given settings and sample rate: clamping, redesign only on a
    // real move, a rate of 8000 Hz or less ignored.
    void showSettings (const ToneSettings& wanted, double sampleRate);

    void paint (juce::Graphics&) override;

    static double curveFrequencyHz (int index) noexcept; // 35 Hz * 514.29^(index / 48)

    bool active = true;
    // Response in dB at the curve's frequencies, written by the sync; paint draws it.
    std::array<float, kCurvePoints> responseDb {};

private:
    ToneSettings readSettings() const;
    // Every call into the display EQ is here.
    void updateDisplayEq (bool prepareForNewRate, bool redesign);

    MarloProcessor& processor;
    VoiceEQ eq;
    double lastSampleRate = 0.0;
    ToneSettings shown; // values last handed to the display EQ

    juce::Path curve, area, outline;
};
