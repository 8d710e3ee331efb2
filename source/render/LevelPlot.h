#pragma once

#include "render/SignalMeasurement.h"

#include <juce_graphics/juce_graphics.h>

// A PNG picture of one render: the waveform envelopes before and after on top,
// the short-term loudness of both below with the target line, true-peak overs
// above the ceiling marked in red. Drawn off-screen; needs no display.
struct LevelPlot
{
    int width = 1200, height = 600;
    double durationSeconds = 1.0;
    float targetDb = -16.0f;
    float ceilingDb = -1.0f;

    juce::Image draw (const LevelTrace& input, const LevelTrace* output) const;

    // `output` may be null (an analysis of the input alone).
    bool write (const juce::File& file, const LevelTrace& input, const LevelTrace* output, juce::String& error) const;
};
