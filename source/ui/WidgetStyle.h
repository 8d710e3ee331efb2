#pragma once

#include "ui/MarloStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing steps every display widget shares.
namespace WidgetStyle
{
// Every outline: a stroke inside `area`, the rounded rectangle inset by half the thickness
// so that the stroke covers whole pixels.
inline void outline (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerRadius,
                     float thickness = 1.0f)
{
    g.setColour (colour);
    g.drawRoundedRectangle (area.reduced (thickness / 2.0f), cornerRadius, thickness);
}

// The recessed well behind a display: filled, then a 1 px outline.
inline void drawWell (juce::Graphics& g, float w, float h, float cornerRadius, juce::Colour outlineColour)
{
    g.setColour (kWellBg);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius);
    outline (g, { 0.0f, 0.0f, w, h }, outlineColour, cornerRadius);
}

// Strokes `source` through a caller-owned outline path, so a repaint reuses its storage
// instead of building a new path as Graphics::strokePath does.
inline void strokeInto (juce::Graphics& g, const juce::Path& source, juce::Path& outline, float thickness)
{
    juce::PathStrokeType (thickness).createStrokedPath (outline, source, {},
                                                        g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath (outline);
}

// Adds point `index` of a plotted line to its stroke and to the filled area beneath it.
inline void addPlotPoint (juce::Path& line, juce::Path& area, int index, float x, float y)
{
    if (index == 0)
    {
        line.startNewSubPath (x, y);
        area.startNewSubPath (x, y);
    }
    else
    {
        line.lineTo (x, y);
        area.lineTo (x, y);
    }
}

// Draws the part of `image` (in pixels of `scale` per point, its origin at `origin`) that
// lies under `area`. Blitting only that part keeps the renderer from building an edge table
// of the whole image and cutting the clip out of it.
inline void drawImagePart (juce::Graphics& g, const juce::Image& image, float scale, juce::Point<int> origin, juce::Rectangle<int> area)
{
    const auto part = ((area - origin).toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    if (part.isEmpty())
        return;
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    g.setOpacity (1.0f); // an image is drawn at the current colour's opacity
    g.drawImageTransformed (image.getClippedImage (part), juce::AffineTransform::translation ((float) part.getX(), (float) part.getY())
                                                              .scaled (1.0f / scale)
                                                              .translated ((float) origin.x, (float) origin.y));
}

inline juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }
} // namespace WidgetStyle
