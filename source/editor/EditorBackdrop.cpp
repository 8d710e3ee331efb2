// The backdrop (background, header, card fills, status pill, the cards' own parts)
// changes only with the size, the master switch, the modules' switches, the delivery-check
// result and what the cards add. It is painted once into an image for each such state and
// copied when a part of the window is painted anew; the refresh repaints the whole window
// only when that state changes.
#include "editor/MarloEditor.h"
#include "ui/WidgetStyle.h"

juce::String MarloEditor::backdropState() const
{
    juce::String key;
    key << (masterOn() ? "M" : "m") << (statusLit ? "P" : "p") << (fineTuneView ? "F" : "S");
    for (int card = EditorLayout::declickCard; card <= EditorLayout::outputCard; ++card)
        key << (isCardLit ((EditorLayout::Card) card) ? "1" : "0");
    for (auto* card : moduleCards())
        key << card->backdropState (feeds);
    return key;
}

void MarloEditor::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::String key;
    key << getWidth() << "x" << getHeight() << "@" << scale << backdropState();

    const int pw = juce::roundToInt ((float) getWidth() * scale), ph = juce::roundToInt ((float) getHeight() * scale);
    if (key != backdropKey || backdrop.getWidth() != pw || backdrop.getHeight() != ph)
    {
        backdrop = juce::Image (juce::Image::RGB, juce::jmax (pw, 1), juce::jmax (ph, 1), false);
        juce::Graphics painter (backdrop);
        painter.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (painter);
        backdropKey = key;
    }

    // A frame repaints a few widgets. One blit of the whole backdrop through that clip makes
    // the renderer build an edge table of the whole window and cut every hole out of it;
    // blitting the part under each widget the clip touches, and the rest only if the clip
    // reaches beyond the widgets, costs a fraction of that.
    // (The overlays span the window and paint over it: they are not widgets here.)
    juce::Graphics::ScopedSaveState saved (g);
    const auto isWidget = [this] (const juce::Component* c) { return c->isVisible() && c->getBounds() != getLocalBounds(); };
    for (auto* child : getChildren())
        if (isWidget (child) && g.clipRegionIntersects (child->getBounds()))
            WidgetStyle::drawImagePart (g, backdrop, scale, {}, child->getBounds());
    for (auto* child : getChildren())
        if (isWidget (child))
            g.excludeClipRegion (child->getBounds());
    if (! g.isClipEmpty())
        g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / scale));
}
