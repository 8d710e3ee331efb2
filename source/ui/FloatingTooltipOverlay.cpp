/*
 * Turns a steady stream of refresh ticks into hover tips. Each call of updateForTarget looks up
 * the text under the pointer, compares it with the last tick's and counts how long it stays the
 * same. When the count is reached, showCandidate sizes, places and lays out the bubble once, and
 * paint only draws that stored result.
 */
#include "ui/FloatingTooltipOverlay.h"

#include "ui/MarloLookAndFeel.h"
#include "ui/WidgetStyle.h"

#include <algorithm>
#include <cmath>

FloatingTooltipOverlay::FloatingTooltipOverlay()
{
    // Also keeps the overlay out of getComponentAt; otherwise tooltipUnder would find this layer
    // instead of the control below it.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

juce::String FloatingTooltipOverlay::tooltipUnder (juce::Component* root, juce::Point<int> pointer)
{
    if (root == nullptr || pointer.x < 0 || pointer.y < 0 || pointer.x >= root->getWidth()
        || pointer.y >= root->getHeight())
        return {};

    // Climbs from the deepest component, so the nearest one with a non-empty tip wins and a child
    // without a tip shows its parent's. The root itself is not asked.
    for (auto* c = root->getComponentAt (pointer); c != nullptr && c != root; c = c->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            if (auto tip = client->getTooltip(); tip.isNotEmpty())
                return tip;
    return {};
}

void FloatingTooltipOverlay::updateForTarget (juce::Component* root, juce::Point<int> pointer)
{
    const auto text = tooltipUnder (root, pointer);
    if (text != candidateText)
    {
        candidateText = text;
        stableTicks = 0;
        if (shownText.isNotEmpty())
        {
            shownText.clear();
            repaint();
        }
        return;
    }

    // A shown bubble stays where it opened until the text under the pointer changes.
    if (candidateText.isEmpty() || candidateText == shownText)
        return;
    // The tick that first sees a text sets the count to 0. The next 15 find 0 to 14 and only
    // count; the one after finds 15 and opens the bubble at the pointer's current position.
    if (stableTicks++ >= kRestTicks)
        showCandidate (pointer);
}

juce::TextLayout FloatingTooltipOverlay::layOut (const juce::String& text, float maxWidth, float textScale)
{
    juce::AttributedString s;
    s.append (text, makeUiFont (14.0f, false, textScale), kTextPrimary);
    s.setLineSpacing (1.35f);
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, maxWidth);
    return layout;
}

void FloatingTooltipOverlay::showCandidate (juce::Point<int> pointer)
{
    shownText = candidateText;

    // This first layout only measures the text; the one kept for painting is made below, once the
    // bubble's width is known.
    const auto natural = layOut (shownText, kMaxTextWidth, textScaleOf (*this));
    const int lw = (int) std::ceil (natural.getWidth()), lh = (int) std::ceil (natural.getHeight());
    const int aw = std::max (getWidth() - 20, 0), ah = std::max (getHeight() - 20, 0);
    const int bw = std::min (lw + 24, aw), bh = std::min (lh + 18, ah);

    // Open away from the nearer edges, then keep 10 px inside the editor.
    int x = (float) pointer.x > (float) aw / 2.0f + 10.0f ? pointer.x - lw - 38 : pointer.x + 14;
    // The 32 is the bubble's 18 px of padding plus a 14 px gap, so the bubble ends 14 px above the
    // pointer.
    int y = (float) pointer.y > (float) ah / 2.0f + 10.0f ? pointer.y - lh - 32 : pointer.y + 18;
    // The inner max keeps the upper limit from falling below 10, which std::clamp requires; an
    // oversized bubble then starts at 10.
    x = std::clamp (x, 10, 10 + std::max (aw - (lw + 24), 0));
    y = std::clamp (y, 10, 10 + std::max (ah - (lh + 18), 0));
    bubbleBounds = { x, y, bw, bh };

    bubbleText = layOut (shownText, (float) std::max (bw - 24, 0), textScaleOf (*this));
    repaint();
}

void FloatingTooltipOverlay::paint (juce::Graphics& g)
{
    if (shownText.isEmpty() || bubbleBounds.getWidth() < 1 || bubbleBounds.getHeight() < 1)
        return;

    const auto bubble = bubbleBounds.toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (bubble.translated (0.0f, 4.0f), 9.0f);
    g.setColour (kTipBg);
    g.fillRoundedRectangle (bubble, 9.0f);
    WidgetStyle::outline (g, bubble, kAccent.withAlpha ((juce::uint8) 0x73), 9.0f);

    // A tip taller than the editor allows is cut inside the bubble's edge (not at the text
    // area's, which its descenders reach).
    const juce::Rectangle<float> textArea { bubble.getX() + 12.0f, bubble.getY() + 9.0f, bubble.getWidth() - 24.0f,
                                            bubble.getHeight() - 18.0f };
    g.reduceClipRegion (bubble.reduced (3.0f).getSmallestIntegerContainer());
    bubbleText.draw (g, textArea);
}
