#pragma once

#include "PixelProbe.h"
#include "ui/MarloStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// Draws a widget at a size into an opaque image of one pixel per logical pixel, as the
// editor's snapshot does, and reads pixels back for probes.
namespace WidgetImages
{
inline juce::Image render (juce::Component& widget, int w, int h)
{
    widget.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    widget.paintEntireComponent (g, true);
    return image;
}

// The colour an alpha fill leaves on the well: what a translucent display fill should read.
inline juce::Colour onWell (juce::Colour fill) { return PixelProbe::over (fill, kWellBg); }

inline int distance (juce::Colour a, juce::Colour b) { return PixelProbe::maxChannelDifference (a, b); }

inline ::testing::AssertionResult pixelNear (const juce::Image& image, float x, float y, juce::Colour expected,
                                             int tolerance = 6)
{
    const auto c = image.getPixelAt ((int) x, (int) y);
    if (distance (c, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << (int) x << ", " << (int) y << ") is "
                                         << c.toDisplayString (false) << ", expected "
                                         << expected.toDisplayString (false) << " within " << tolerance;
}

// Mean row of the pixels in column x that are within `tolerance` of `ink`; -1 if none.
inline float meanRowOf (const juce::Image& image, int x, juce::Colour ink, int tolerance = 40)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        if (distance (image.getPixelAt (x, y), ink) <= tolerance)
        {
            sum += y + 0.5;
            ++n;
        }
    return n > 0 ? (float) (sum / n) : -1.0f;
}

// Pixels in the rectangle that are within `tolerance` of `ink`.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink, int tolerance)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += distance (image.getPixelAt (x, y), ink) <= tolerance ? 1 : 0;
    return n;
}

// With MARLO_WIDGET_PNG_DIR set, keeps a copy of the picture for a person to look at.
inline void keep (const juce::Image& image, const juce::String& name)
{
    const char* dir = std::getenv ("MARLO_WIDGET_PNG_DIR");
    if (dir == nullptr || *dir == 0)
        return;
    juce::File file (juce::File (dir).getChildFile (name + ".png"));
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace WidgetImages
