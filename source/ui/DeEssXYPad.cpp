/*
 * Draws a bell that hangs from a baseline and lets the mouse drag its tip: across sets the first
 * parameter, down sets the second, and the third only shapes the bell's width. The parameters hold
 * the values: a drag writes them normalised and asks for a repaint, and paint reads them back. One
 * bell shape serves the outline, the fill and the live reduction. A null parameter is tolerated
 * throughout.
 */
#include "ui/DeEssXYPad.h"

#include "ui/WidgetStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
float normalisedOr (const juce::AudioProcessorParameter* p, float fallback)
{
    return p != nullptr ? p->getValue() : fallback;
}

void setNotifyingHost (juce::AudioProcessorParameter* p, float value)
{
    if (p != nullptr)
        p->setValueNotifyingHost (value); // setValue, then the listeners and the host
}
} // namespace

DeEssXYPad::DeEssXYPad (juce::AudioProcessorParameter* frequency, juce::AudioProcessorParameter* amount,
                        juce::AudioProcessorParameter* width)
    : xParam (frequency), yParam (amount), widthParam (width)
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

void DeEssXYPad::mouseDown (const juce::MouseEvent& e)
{
    if (! active)
        return;
    // The gestures let the host take the whole drag as one change. The width has none, since a
    // drag does not write it.
    dragging = true;
    for (auto* p : { xParam, yParam })
        if (p != nullptr)
            p->beginChangeGesture();
    drag (e);
}

void DeEssXYPad::mouseDrag (const juce::MouseEvent& e)
{
    if (active && dragging)
        drag (e);
}

void DeEssXYPad::mouseUp (const juce::MouseEvent&)
{
    // Tests dragging and not active, so a pad switched off in mid-drag still closes the gestures
    // it opened.
    if (! dragging)
        return;
    dragging = false;
    for (auto* p : { xParam, yParam })
        if (p != nullptr)
            p->endChangeGesture();
}

// The inverse of cx in paint: at w = 216, px = 108 gives 100 / 200 = 0.5. The clamp holds a
// pointer dragged outside the pad at the ends, and the floor of 1 avoids dividing by zero.
float DeEssXYPad::frequencyValueAt (float px, float w) noexcept
{
    return std::clamp ((px - 8.0f) / std::max (std::max (w - 16.0f, 0.0f), 1.0f), 0.0f, 1.0f);
}

// Grows downwards: at h = 116, p is 100, so py = 30 gives 0, 62 gives 0.5 and 94 gives 1.
float DeEssXYPad::amountValueAt (float py, float h) noexcept
{
    const float p = std::max (h - 16.0f, 0.0f);
    return std::clamp ((py - (8.0f + 0.22f * p)) / std::max (0.64f * p, 1.0f), 0.0f, 1.0f);
}

void DeEssXYPad::drag (const juce::MouseEvent& e)
{
    setNotifyingHost (xParam, frequencyValueAt (e.position.x, (float) getWidth()));
    setNotifyingHost (yParam, amountValueAt (e.position.y, (float) getHeight()));
    repaint();
}

void DeEssXYPad::resized()
{
    // One point every 2 px: reserve once per size so painting never grows a path.
    const int points = std::max (getWidth() - 16, 0) / 2 + 4;
    // A path stores three floats a point, a marker with x and y. At width 216 the bell has 101
    // curve points and two baseline ends, 103 against the 104 reserved.
    for (auto* p : { &bell, &bellArea, &liveArea })
        p->preallocateSpace (3 * points + 4);
}

// A Gaussian below the baseline, as y grows downwards: full depth at cx, about 37 % of it one
// sigma away. Left open for the stroke, so that no line is drawn along the baseline, and closed
// for the fills.
void DeEssXYPad::buildBell (juce::Path& path, float cx, float depth, float sigma, float yb, float pw,
                            bool closeAlongBaseline)
{
    path.clear();
    path.startNewSubPath (8.0f, yb);
    for (float px = 8.0f; px <= 8.0f + pw; px += 2.0f)
    {
        const float u = (px - cx) / sigma;
        path.lineTo (px, yb + depth * std::exp (-u * u));
    }
    path.lineTo (8.0f + pw, yb);
    if (closeAlongBaseline)
        path.closeSubPath();
}

void DeEssXYPad::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 7.0f, kHairlineDim);

    const float pw = std::max (w - 16.0f, 0.0f), ph = std::max (h - 10.0f, 0.0f);
    const float x = normalisedOr (xParam, 0.41f), y = normalisedOr (yParam, 0.45f), s = normalisedOr (widthParam, 0.65f);
    const float yb = 5.0f + 0.22f * ph;
    const float cx = 8.0f + x * pw;
    const float depth = y * 0.64f * ph;
    // A zero-width plot would divide by zero; the bell then has no points anyway.
    const float sigma = std::max (pw * (0.055f + 0.11f * s), 1.0e-3f);

    if (ph > 0.0f)
    {
        g.setColour (WidgetStyle::white (0x0F));
        for (int k = 1; k <= 3; ++k)
            g.fillRect ((float) (int) (8.0f + (float) k * pw / 4.0f), 5.0f, 1.0f, ph);
    }
    if (pw > 0.0f)
    {
        g.setColour (WidgetStyle::white (0x1F));
        g.fillRect (8.0f, (float) (int) yb, pw, 1.0f);
    }

    buildBell (bell, cx, depth, sigma, yb, pw, false);
    if (active)
    {
        buildBell (bellArea, cx, depth, sigma, yb, pw, true);
        g.setColour (kAccent.withAlpha ((juce::uint8) 0x2E));
        g.fillPath (bellArea);
        // Same centre and width as the set bell, only the depth differs: 7 dB reaches half the
        // full depth, and 14 dB or more all of it.
        if (liveReductionDb > 0.2f)
        {
            const float liveDepth = std::min (liveReductionDb / 14.0f, 1.0f) * 0.64f * ph;
            buildBell (liveArea, cx, liveDepth, sigma, yb, pw, true);
            g.setColour (kAccentLight.withAlpha ((juce::uint8) 0x66));
            g.fillPath (liveArea);
        }
    }
    g.setColour (active ? kAccentBright : kTextDim);
    WidgetStyle::strokeInto (g, bell, outline, 1.75f);

    // The exponential is 1 at cx, so the handle sits on the bell's tip.
    const float hy = yb + depth;
    if (active)
    {
        g.setColour (kAccent.withAlpha ((juce::uint8) 0x57));
        g.fillEllipse (cx - 7.5f, hy - 7.5f, 15.0f, 15.0f);
    }
    g.setColour (active ? kTextWhite : kTextDim);
    g.fillEllipse (cx - 3.8f, hy - 3.8f, 7.6f, 7.6f);
}
