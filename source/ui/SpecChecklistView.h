#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Three pass/fail rows against the delivery targets of the current level mode.
class SpecChecklistView : public juce::Component
{
public:
    // What the editor measures on each refresh; the rows are judged from these.
    struct Measurements
    {
        int levelMode = 1;            // 0 ACX (RMS style), 1..3 the LUFS modes
        float outputDb = -100.0f;     // output loudness on the level mode's scale
        float truePeakDb = -100.0f;   // held true peak, dBTP
        float noiseFloorDb = -100.0f; // output noise-floor estimate
        float ceilingDb = -1.0f;      // the limiter's ceiling
        float targetDb = -16.0f;      // the level target shown on the loudness meter
    };

    // Sets specIndex, rowPass and rowLabel; `active` stays the editor's to write.
    void judge (const Measurements& m);

    void paint (juce::Graphics&) override;

    static juce::String titleFor (int specIndex); // "ACX SPEC" ... "PROMO SPEC"

    int specIndex = 1;
    std::array<bool, 3> rowPass { false, false, false };
    bool active = true;
    std::array<juce::String, 3> rowLabel;
};
