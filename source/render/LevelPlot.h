#pragma once

#include "render/SignalMeasurement.h"

#include <juce_graphics/juce_graphics.h>

// The colours of the before and after levels and of the overs, for whoever reads a plot back.
namespace LevelPlotColours
{
inline const juce::Colour before { 0xff6f6497 };
inline const juce::Colour after { 0xffb77cff };
inline const juce::Colour over { 0xffff4d6d };
} // namespace LevelPlotColours

// A PNG picture of one render: the waveform envelopes before and after on top,
// the short-term loudness of both below with the target line, true-peak overs
// above the ceiling marked in red. Drawn off-screen; needs no display; safe to
// draw on several threads at once.
struct LevelPlot
{
    int width = 1200, height = 600;
    double durationSeconds = 1.0;
    float targetDb = -16.0f;
    float ceilingDb = -1.0f;
    bool targetIsRms = false; // ACX's target is an RMS level, the others a loudness

    juce::Image draw (const LevelTrace& input, const LevelTrace* output) const;

    // `output` may be null (an analysis of the input alone).
    bool write (const juce::File& file, const LevelTrace& input, const LevelTrace* output, juce::String& error) const;
};
