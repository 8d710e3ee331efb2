#pragma once

#include <juce_graphics/juce_graphics.h>

// The desktop's icon for Marlo: the logo mark, with its own fill, on a dark rounded tile.
// One drawing in a square of kSide units, written as SVG (the scalable icon) or drawn by
// the framework into a PNG of any size; both come from the editor's logo path, so the
// icon cannot drift from the mark the about box shows.
namespace AppIcon
{
inline constexpr float kSide = 256.0f;

juce::String svgText();
juce::Image image (int sidePixels);
} // namespace AppIcon
