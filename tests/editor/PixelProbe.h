#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

// Pixel checks on drawn images. Expected colours are composed here by the textbook
// "over" rule, not by asking JUCE's renderer.
namespace PixelProbe
{
// `top` with its alpha over an opaque `under`.
inline juce::Colour over (juce::Colour top, juce::Colour under)
{
    const float a = top.getFloatAlpha();
    auto mix = [a] (juce::uint8 t, juce::uint8 u) { return (juce::uint8) std::lround (t * a + u * (1.0f - a)); };
    return juce::Colour (mix (top.getRed(), under.getRed()), mix (top.getGreen(), under.getGreen()),
                         mix (top.getBlue(), under.getBlue()));
}

// Linear interpolation of two colours with their alphas, as a gradient stop mix.
inline juce::Colour lerp (juce::Colour a, juce::Colour b, float t)
{
    auto mix = [t] (juce::uint8 x, juce::uint8 y) { return (juce::uint8) std::lround (x + (y - x) * t); };
    return juce::Colour (mix (a.getRed(), b.getRed()), mix (a.getGreen(), b.getGreen()),
                         mix (a.getBlue(), b.getBlue()), mix (a.getAlpha(), b.getAlpha()));
}

inline int maxChannelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

inline juce::String describe (juce::Colour c) { return c.toDisplayString (false); }

// Share of pixels in `area` that differ from `background` by more than `threshold`.
inline double inkCoverage (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                           int threshold = 40)
{
    area = area.getIntersection (image.getBounds());
    int inked = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (maxChannelDifference (image.getPixelAt (x, y), background) > threshold)
                ++inked;
    return area.isEmpty() ? 0.0 : (double) inked / (double) (area.getWidth() * area.getHeight());
}

// Draws `component` (with its children) onto an opaque background of the given colour.
inline juce::Image render (juce::Component& component, juce::Colour background = juce::Colours::black,
                           float scale = 1.0f)
{
    const auto w = juce::roundToInt ((float) component.getWidth() * scale);
    const auto h = juce::roundToInt ((float) component.getHeight() * scale);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}
} // namespace PixelProbe
