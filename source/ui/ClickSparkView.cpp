/*
 * Draws a ring of spark heights as vertical strokes centred on a middle line, oldest at the left
 * and newest at the right. Painting only reads the ring, starting at writeIndex, and the active
 * flag brightens the line and the sparks.
 */
#include "ui/ClickSparkView.h"

#include "ui/WidgetStyle.h"

#include <algorithm>

void ClickSparkView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 7.0f, kHairlineDim);

    const float pw = std::max (w - 16.0f, 0.0f), ph = std::max (h - 12.0f, 0.0f);
    const float yc = 6.0f + ph / 2.0f, halfHeight = 0.44f * ph, step = pw / (kSlots - 1);

    g.setColour (WidgetStyle::white (active ? 0x1A : 0x0D));
    g.fillRect (8.0f, (float) (int) yc, pw, 1.0f);

    for (int i = 0; i < kSlots; ++i)
    {
        const float v = sparks[(size_t) ((i + writeIndex) % kSlots)];
        // Also skips NaN, which fails the comparison.
        if (! (v > 0.05f))
            continue;
        const float x = 8.0f + (float) i * step;
        // Older sparks fade out towards the left.
        const float opacity = (0.25f + 0.75f * (float) i / (kSlots - 1)) * (active ? 1.0f : 0.3f);
        // A height of 1 reaches 0.44 of the inner height above and below the line, which leaves
        // room for the dot at the top.
        const float top = yc - v * halfHeight, length = 2.0f * v * halfHeight;

        g.setColour (kAccent.withAlpha (0.35f * opacity));
        g.fillRect (x - 2.5f, top, 5.0f, length);
        g.setColour (kAccentLight.withAlpha (opacity));
        g.fillRect (x - 0.8f, top, 1.6f, length);
        g.setColour (kTextWhite.withAlpha (opacity));
        g.fillEllipse (x - 1.6f, top - 1.6f, 3.2f, 3.2f);
    }
}
