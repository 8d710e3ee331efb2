/*
 * Works in two stages: showSettings feeds the private EQ and samples its magnitude into
 * responseDb, and paint turns those stored values into a line over a filled area. A change
 * therefore shows only after showSettings has run and a repaint follows. The path members are
 * cleared and refilled for each paint.
 */
#include "ui/EqCurveView.h"

#include "ui/WidgetStyle.h"

#include <algorithm>
#include <cmath>

EqCurveView::EqCurveView()
{
    curve.preallocateSpace (3 * kCurvePoints + 3);
    area.preallocateSpace (3 * kCurvePoints + 12);
}

double EqCurveView::curveFrequencyHz (int index) noexcept
{
    // Equal index steps are equal frequency ratios: index 0 gives 35 Hz, 24 about 794 Hz and 48
    // gives 18000 Hz.
    return 35.0 * std::pow (514.2857142857143, index / (double) (kCurvePoints - 1));
}

void EqCurveView::showSettings (const ToneSettings& wanted, double sampleRate)
{
    // lastSampleRate starts at 0, so the first rate above 8000 Hz counts as new.
    const bool newRate = sampleRate > 8000.0 && std::abs (sampleRate - lastSampleRate) > 1.0;
    if (newRate)
        lastSampleRate = sampleRate;

    eq.setSettings (wanted);
    if (newRate)
        eq.prepare (lastSampleRate, 1); // designs for the new rate

    for (int i = 0; i < kCurvePoints; ++i)
        responseDb[(size_t) i] = eq.getMagnitudeDb (curveFrequencyHz (i));
}

void EqCurveView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 7.0f, kHairlineDim);

    const float pw = std::max (w - 12.0f, 0.0f), ph = std::max (h - 10.0f, 0.0f);
    const float top = 5.0f, bottom = top + ph, yc = top + ph / 2.0f;
    if (pw > 0.0f)
    {
        g.setColour (WidgetStyle::white (0x17));
        g.fillRect (6.0f, (float) (int) yc, pw, 1.0f);
    }

    // +7 dB sits at 0.36 ph above the 0 dB line; anything below about -9.8 dB leaves the
    // plot and is pinned to its bottom edge.
    const auto yFor = [&] (float dB) {
        // With ph = 100 the 0 dB line is at y = 55: +7 dB lands at 19.2, while -12 dB would land
        // at 116.3 and is held at 105.
        return std::clamp (yc - std::clamp (dB, -12.0f, 7.0f) / 9.0f * (0.46f * ph), top, bottom);
    };

    curve.clear();
    area.clear();
    for (int i = 0; i < kCurvePoints; ++i)
    {
        const float x = 6.0f + (float) i / (kCurvePoints - 1) * pw;
        const float y = yFor (responseDb[(size_t) i]);
        WidgetStyle::addPlotPoint (curve, area, i, x, y);
    }
    area.lineTo (6.0f + pw, bottom);
    area.lineTo (6.0f, bottom);
    area.closeSubPath();

    const auto c = active ? kAccentBright : kTextDim;
    g.setColour (c.withAlpha ((juce::uint8) (active ? 0x2E : 0x0D)));
    g.fillPath (area);
    g.setColour (c);
    WidgetStyle::strokeInto (g, curve, outline, 1.8f);
}
