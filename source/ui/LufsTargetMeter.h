#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A horizontal loudness bar from -42 to -6 dB with a mark at the target.
class LufsTargetMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    static float fractionFor (float dB) noexcept; // 0 at -42 dB, 1 at -6 dB

    float levelDb = -100.0f;
    float targetDb = -16.0f;
    bool active = true;
};
