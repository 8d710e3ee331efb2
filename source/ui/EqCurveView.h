#pragma once

#include "dsp/VoiceEQ.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The tone EQ's magnitude response as a filled curve over 35 Hz .. 18 kHz. It keeps its
// own display copy of the EQ, so drawing never touches the one the audio thread runs.
class EqCurveView : public juce::Component
{
public:
    static constexpr int kCurvePoints = 49;

    // The EQ settings the curve shows ("eqOn" and no noise learning running as the EQ's
    // own switch), as the tone EQ card reads them from the parameters.
    using ToneSettings = VoiceEQ::Settings;

    EqCurveView();

    // The EQ's own rules for given settings (clamping, redesign only on a real move) at a
    // sample rate; a rate of 8000 Hz or less is ignored. The card calls it before it repaints.
    void showSettings (const ToneSettings& wanted, double sampleRate);

    void paint (juce::Graphics&) override;

    static double curveFrequencyHz (int index) noexcept; // 35 Hz * 514.29^(index / 48)

    bool active = true;
    // Response in dB at the curve's frequencies, written by showSettings; paint draws it.
    std::array<float, kCurvePoints> responseDb {};

private:
    VoiceEQ eq;
    double lastSampleRate = 0.0;

    juce::Path curve, area, outline;
};
