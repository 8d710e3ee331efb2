/*
 * Paints one dB value per band as a filled curve, or a placeholder text when there is neither a
 * profile nor learning under way. The public fields are read afresh in paint, so a change to them
 * shows only after a repaint.
 */
#include "ui/NoiseProfileView.h"

#include "ui/MarloLookAndFeel.h"
#include "ui/WidgetStyle.h"

#include <algorithm>

NoiseProfileView::NoiseProfileView()
{
    // A path stores three floats per line point, so this reserve spares paint from growing the
    // paths as it refills them.
    curve.preallocateSpace (3 * kBands + 3);
    area.preallocateSpace (3 * kBands + 12);
}

void NoiseProfileView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 7.0f, kHairlineDim);

    const float pw = std::max (w - 12.0f, 0.0f), ph = std::max (h - 8.0f, 0.0f), bottom = ph + 4.0f;
    if (! hasProfile && ! capturing)
    {
        g.setFont (makeUiFont (10.5f, false, textScaleOf (*this)));
        g.setColour (kTextMuted);
        g.drawText ("No Noise Profile", juce::Rectangle<float> (6.0f, 4.0f, pw, ph), juce::Justification::centred,
                    true);
        return;
    }

    curve.clear();
    area.clear();
    for (int k = 0; k < kBands; ++k)
    {
        // Learning without a profile yet: flat at 33/70 of the height. The floor of 4 %
        // keeps a very quiet band visible above the well's edge.
        const float v = hasProfile ? profileDb[(size_t) k] : 33.0f - 95.0f;
        const float x = 6.0f + (float) k / (kBands - 1) * pw;
        // The scale runs from -95 dB at the bottom to -25 dB at the top: -60 dB gives 35 / 70,
        // half the height.
        const float y = bottom - std::clamp ((v + 95.0f) / 70.0f, 0.04f, 1.0f) * ph;
        WidgetStyle::addPlotPoint (curve, area, k, x, y);
    }
    area.lineTo (6.0f + pw, bottom);
    area.lineTo (6.0f, bottom);
    area.closeSubPath();

    const auto c = active || capturing ? kAccentBright : kTextDim;
    g.setColour (c.withAlpha ((juce::uint8) 0x3D));
    g.fillPath (area);
    g.setColour (c);
    WidgetStyle::strokeInto (g, curve, outline, 1.5f);
}
