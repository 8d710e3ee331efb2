#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A horizontal gain-reduction bar growing from the left; full at rangeDb.
class GrBarMeter : public juce::Component
{
public:
    explicit GrBarMeter (float fullScaleDb = 16.0f) : rangeDb (fullScaleDb) {}

    void paint (juce::Graphics&) override;

    float rangeDb; // full-scale reduction (16 for levelling, 12 for the limiter)
    float valueDb = 0.0f;
    bool active = true;
};
