/*
 * Draws a level bar and a target mark on one shared dB scale, so the bar's end meets the mark's
 * centre when the two values are equal.
 */
#include "ui/LufsTargetMeter.h"

#include "ui/WidgetStyle.h"

#include <algorithm>

float LufsTargetMeter::fractionFor (float dB) noexcept
{
    // -24 dB gives 18 / 36 = 0.5. Values off the scale are pinned, so the initial level of -100
    // gives 0 and no bar.
    return std::clamp ((dB + 42.0f) / 36.0f, 0.0f, 1.0f);
}

void LufsTargetMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 4.0f, kHairlineDim);

    const float length = fractionFor (levelDb) * (w - 2.0f);
    if (length > 1.0f)
    {
        if (active)
            g.setGradientFill (juce::ColourGradient (kAccentDim, 0.0f, 0.0f, kAccentBright, w, 0.0f, false));
        else
            g.setColour (kTextDim.withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (1.0f, 1.0f, length, h - 2.0f, 3.0f);
    }

    // The 1 px inset keeps the 2 px mark whole at both ends: it covers 0 to 2 at fraction 0 and w
    // - 2 to w at 1.
    const float x = 1.0f + fractionFor (targetDb) * (w - 2.0f);
    g.setColour (active ? kTextWhite : kTextMuted);
    g.fillRect (x - 1.0f, 0.0f, 2.0f, h);
}
