/*
 * Draws valueDb as a horizontal bar whose length is its share of rangeDb; the fields are plain
 * data, so changing one needs a repaint from outside.
 */
#include "ui/GrBarMeter.h"

#include "ui/WidgetStyle.h"

#include <algorithm>

void GrBarMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 4.0f, kHairlineDim);

    // 4 dB of 16 fills a quarter. A range below 1 dB counts as 1, which also avoids dividing by
    // zero.
    const float fraction = std::clamp (valueDb / std::max (rangeDb, 1.0f), 0.0f, 1.0f);
    const float length = fraction * (w - 2.0f);
    if (length <= 1.0f) // no sliver for a reduction under a pixel
        return;

    // The gradient spans the whole meter, so a short bar shows just its dim end.
    if (active)
        g.setGradientFill (juce::ColourGradient (kAccentDim, 0.0f, 0.0f, kAccentBright, w, 0.0f, false));
    else
        g.setColour (kTextDim.withAlpha ((juce::uint8) 0x66));
    g.fillRoundedRectangle (1.0f, 1.0f, length, h - 2.0f, 3.0f);
}
