#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The delivery checklist: a title and three rows, each a label and its verdict. It paints
// what its card writes into its fields and judges nothing itself.
class SpecChecklistView : public juce::Component
{
public:
    enum class Row
    {
        fails,
        passes,
        shown // a figure the delivery does not demand: shown, not judged
    };

    void paint (juce::Graphics&) override;

    juce::String title;
    std::array<Row, 3> rows { Row::fails, Row::fails, Row::fails };
    std::array<juce::String, 3> rowLabel;
    bool active = true;
};
