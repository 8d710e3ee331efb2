#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The vertical output meter from -48 to +1 dB, with its peak-hold line and ceiling mark.
// The bar's colours belong to absolute levels: amber from about -1.2 dB, red from -0.3.
class SmoothOutputMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    static float fractionFor (float dB) noexcept;         // 0 at -48 dB, 1 at +1 dB
    static float dbForFraction (float fraction) noexcept; // its inverse

    float levelDb = -100.0f;
    float peakDb = -100.0f;
    float ceilingDb = -1.0f;
    bool active = true;
};
