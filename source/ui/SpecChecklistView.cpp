/*
 * Judges loudness, true peak and noise floor against the selected spec and draws the result as
 * three rows with indicator dots. judge() stores labels and verdicts, and paint() only reads them.
 * judge() does not repaint, so the caller has to request that.
 */
#include "ui/SpecChecklistView.h"

#include "ui/WidgetStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
// "-inf" from -95 dB down, as every level readout shows it.
juce::String floorText (float dB)
{
    // A whole number: juce::String (value, 0) would print every decimal.
    return dB <= -95.0f ? juce::String ("-inf") : juce::String ((int) std::lround (dB));
}
} // namespace

juce::String SpecChecklistView::titleFor (int index)
{
    static const char* const titles[] = { "ACX SPEC", "PODCAST SPEC", "COMMERCIAL SPEC", "PROMO SPEC" };
    return titles[std::clamp (index, 0, 3)];
}

// Mode 0 uses built-in limits, the other modes the target and ceiling passed in. The signal test
// comes last so that it overrides all three verdicts, and its negated comparison also fails a NaN
// level.
void SpecChecklistView::judge (const Measurements& m)
{
    specIndex = std::clamp (m.levelMode, 0, 3);
    const float o = m.outputDb, tp = m.truePeakDb, fl = m.noiseFloorDb;

    if (specIndex == 0)
    {
        rowLabel = { "RMS -23..-18 dB", "TP <= -3.0 dBTP", "FLR <= -60 dB" };
        // The peak limit is slightly looser than its label, so -2.96 still passes.
        rowPass = { o >= -23.0f && o <= -18.0f, tp <= -2.95f, fl <= -60.0f };
    }
    else
    {
        rowLabel = { "LUFS " + juce::String (m.targetDb, 1) + " +/-2.5",
                     "TP <= " + juce::String (m.ceilingDb, 1) + " dBTP", "FLR " + floorText (fl) + " dB" };
        // With a target of -16 and a ceiling of -1, loudness passes from -18.5 to -13.5 and the
        // peak up to about -0.9.
        rowPass = { std::abs (o - m.targetDb) <= 2.5f, tp <= m.ceilingDb + 0.1f, fl <= -50.0f };
    }

    // Without signal nothing can pass, whatever the numbers say.
    if (! (o > -45.0f))
        rowPass = { false, false, false };
}

void SpecChecklistView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 7.0f, kHairlineDim);

    const float cw = std::max (w - 16.0f, 0.0f), ch = std::max (h - 10.0f, 0.0f);
    const float th = std::min (ch, 13.0f);
    g.setFont (makeUiFont (9.0f, true).withExtraKerningFactor (0.08f));
    g.setColour (kTextMuted);
    g.drawText (titleFor (specIndex), juce::Rectangle<float> (8.0f, 5.0f, cw, th), juce::Justification::centredLeft,
                true);

    // The title takes up to 13 px and the rows share the rest: at a height of 70, ch is 60 and
    // each row gets 47 / 3, about 15.7 px.
    const float rowHeight = (ch - th) / 3.0f;
    const auto rowFont = makeMonoFont (9.5f, true);
    for (int r = 0; r < 3; ++r)
    {
        const float rowTop = 5.0f + th + (float) r * rowHeight, cy = rowTop + rowHeight / 2.0f;
        // An inactive view shows passing rows unlit, while rowPass keeps its verdicts.
        const bool lit = rowPass[(size_t) r] && active;
        if (lit)
        {
            g.setColour (kAccentLight.withAlpha ((juce::uint8) 0x59));
            g.fillEllipse (13.0f - 5.0f, cy - 5.0f, 10.0f, 10.0f);
            g.setColour (kAccentLight);
            g.fillEllipse (13.0f - 3.0f, cy - 3.0f, 6.0f, 6.0f);
        }
        else
        {
            g.setColour (kTextDim);
            g.drawEllipse (13.0f - 3.0f, cy - 3.0f, 6.0f, 6.0f, 1.2f);
        }

        g.setFont (rowFont);
        g.setColour (lit ? kTextWhite : kTextMuted);
        // Text starts right of the dot and ends 8 px before the edge; the width is held at zero in
        // a very narrow view.
        const auto labelArea = juce::Rectangle<float> (23.0f, rowTop, std::max (8.0f + cw - 23.0f, 0.0f), rowHeight);
        g.drawFittedText (rowLabel[(size_t) r], labelArea.toNearestInt(), juce::Justification::centredLeft, 1);
    }
}
