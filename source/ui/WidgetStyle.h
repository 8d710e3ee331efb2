#pragma once

#include "ui/MarloStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing steps every display widget shares.
namespace WidgetStyle
{
// The recessed well behind a display: filled, then a 1 px outline inset by half a pixel.
inline void drawWell (juce::Graphics& g, float w, float h, float cornerRadius, juce::Colour outline)
{
    g.setColour (kWellBg);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius);
    g.setColour (outline);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerRadius, 1.0f);
}

// Strokes `source` through a caller-owned outline path, so a repaint reuses its storage
// instead of building a new path as Graphics::strokePath does.
inline void strokeInto (juce::Graphics& g, const juce::Path& source, juce::Path& outline, float thickness)
{
    juce::PathStrokeType (thickness).createStrokedPath (outline, source, {},
                                                        g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath (outline);
}

inline juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }
} // namespace WidgetStyle
