/*
 * Maps decibels linearly onto the well's height and draws scale marks, level bar, peak line and
 * ceiling through that one mapping, so they line up.
 */
#include "ui/SmoothOutputMeter.h"

#include "ui/WidgetStyle.h"

#include <algorithm>

// The span is 49 dB: -1 dB gives 47 / 49, about 0.96, and -100 dB clamps to 0.
float SmoothOutputMeter::fractionFor (float dB) noexcept
{
    return std::clamp ((dB + 48.0f) / 49.0f, 0.0f, 1.0f);
}

float SmoothOutputMeter::dbForFraction (float fraction) noexcept
{
    return std::clamp (fraction, 0.0f, 1.0f) * 49.0f - 48.0f;
}

void SmoothOutputMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 7.0f, kHairline);

    const float ih = std::max (h - 8.0f, 0.0f), bottom = 4.0f + ih, iw = w - 8.0f;
    const auto yFor = [&] (float dB) { return bottom - fractionFor (dB) * ih; };

    g.setColour (WidgetStyle::white (0x17));
    for (const float mark : { -36.0f, -24.0f, -12.0f, -6.0f, -3.0f, -1.0f })
        g.fillRect (4.0f, yFor (mark), iw, 1.0f);

    const float length = fractionFor (levelDb) * ih;
    if (length > 1.0f)
    {
        if (active)
        {
            // The gradient spans the whole well, not the bar, so a colour stays at its level as
            // the bar moves: stop 0.955 is 0.955 * 49 - 48, about -1.2 dB.
            juce::ColourGradient fill (kAccentDim, 0.0f, bottom, kClipRed, 0.0f, 4.0f, false);
            fill.addColour (0.58, kAccent);
            fill.addColour (0.86, kAccentLight);
            fill.addColour (0.955, kWarnAmber);
            fill.addColour (0.985, kClipRed);
            g.setGradientFill (fill);
        }
        else
        {
            g.setColour (kOrigSilver.withAlpha ((juce::uint8) 0x4C));
        }
        g.fillRoundedRectangle (4.0f, bottom - length, iw, length, 3.0f);
    }

    // Hides the line near the floor, including at the -100 default.
    if (peakDb > -47.5f)
    {
        g.setColour (peakDb > 0.0f ? kClipRed : kTextWhite);
        g.fillRect (4.0f, yFor (peakDb) - 1.0f, iw, 2.0f);
    }

    g.setColour (active ? kAccentLight : kTextDim);
    g.fillRect (1.0f, yFor (ceilingDb) - 1.0f, w - 2.0f, 2.0f);
}
