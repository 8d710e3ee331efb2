/*
 * Draws a title and three equal rows in a well, giving each row a mark chosen from its verdict and
 * the active flag, with the label beside it.
 */
#include "ui/SpecChecklistView.h"

#include "ui/MarloLookAndFeel.h"
#include "ui/WidgetStyle.h"

#include <algorithm>
#include <cmath>

void SpecChecklistView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 7.0f, kHairlineDim);

    // Insets are 8 px at the sides and 5 px above and below. A height of 83 leaves 73: 13 for the
    // title and 20 for each row. Small sizes clamp to zero.
    const float cw = std::max (w - 16.0f, 0.0f), ch = std::max (h - 10.0f, 0.0f);
    const float th = std::min (ch, 13.0f);
    const float scale = textScaleOf (*this);
    g.setFont (makeUiFont (9.0f, true, scale).withExtraKerningFactor (0.08f));
    g.setColour (kTextMuted);
    g.drawText (title, juce::Rectangle<float> (8.0f, 5.0f, cw, th), juce::Justification::centredLeft,
                true);

    const float rowHeight = (ch - th) / 3.0f;
    const auto rowFont = makeMonoFont (9.5f, true, scale);
    for (int r = 0; r < 3; ++r)
    {
        const float rowTop = 5.0f + th + (float) r * rowHeight, cy = rowTop + rowHeight / 2.0f;
        const auto row = rows[(size_t) r];
        // A passing row lights up only while active; otherwise it gets the same hollow ring as a
        // failing one.
        const bool lit = row == Row::passes && active;
        if (lit)
        {
            g.setColour (kAccentLight.withAlpha ((juce::uint8) 0x59));
            g.fillEllipse (13.0f - 5.0f, cy - 5.0f, 10.0f, 10.0f);
            g.setColour (kAccentLight);
            g.fillEllipse (13.0f - 3.0f, cy - 3.0f, 6.0f, 6.0f);
        }
        else if (row == Row::shown)
        {
            g.setColour (kTextDim); // a dash: nothing to pass or fail
            g.fillRect (juce::Rectangle<float> (13.0f - 3.0f, cy - 0.6f, 6.0f, 1.2f));
        }
        else
        {
            g.setColour (kTextDim);
            g.drawEllipse (13.0f - 3.0f, cy - 3.0f, 6.0f, 6.0f, 1.2f);
        }

        g.setFont (rowFont);
        g.setColour (lit ? kTextWhite : kTextMuted);
        // Ends at the title's right edge, and the width stops at zero in a narrow view.
        const auto labelArea = juce::Rectangle<float> (23.0f, rowTop, std::max (8.0f + cw - 23.0f, 0.0f), rowHeight);
        g.drawFittedText (rowLabel[(size_t) r], labelArea.toNearestInt(), juce::Justification::centredLeft, 1);
    }
}
