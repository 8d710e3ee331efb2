#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A scrolling row of sparks, one per refresh slot, for the mouth clicks removed.
class ClickSparkView : public juce::Component
{
public:
    static constexpr int kSlots = 64;

    void paint (juce::Graphics&) override;

    std::array<float, kSlots> sparks {}; // heights, 0 .. 1 of the half height
    int writeIndex = 0;                  // next slot to overwrite, also the oldest
    bool active = true;
};
