/*
 * Builds the de-click card, places its controls for the simple or fine-tune view, and updates them
 * from the editor's feeds. Parameter changes go through the controls' own attachments, so refresh
 * only handles enabling, the click display and the count. The spark row is a ring of slots, and
 * each refresh writes one slot and moves on, so the refresh rate sets its scrolling speed.
 */
#include "editor/DeClickCard.h"

#include "ui/MarloStyle.h"

#include <algorithm>

using namespace CardGeometry;

DeClickCard::DeClickCard (const MarloParameters::DeClick& p, juce::UndoManager& undo)
    : ModuleCard (p.on, "DE-CLICK",
                  "Removes distracting mouth clicks, lip smacks, and tiny saliva pops automatically.", undo, 8),
      sensitivity (p.sensitivity, "STRENGTH",
                   "Controls how easily Marlo spots mouth clicks. Higher catches more clicks; lower leaves natural "
                   "voice untouched.",
                   &undo),
      maxReduce (p.reduceDb, "MAX REDUCE", "Sets how strongly each detected mouth click gets turned down.", &undo),
      hfFocus (p.hfFocus, "HF FOCUS",
               "Focuses click removal more on bright, crisp ticks if lower clicks sound affected.", &undo),
      listen (p.listen, juce::String::fromUTF8 ("LISTEN \xce\x94"),
              "Lets you hear ONLY the mouth clicks being removed so you can check the strength.", true, &undo)
{
    addAndMakeVisible (sparkView);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &sensitivity, &maxReduce, &hfFocus, &listen })
        addControl (*c);
    styleReadout (clicksReadout, kTextMuted);
    addControl (clicksReadout);
}

void DeClickCard::showView (bool fine)
{
    // The sensitivity bar is in neither list because both views use it; only its title changes.
    showIn (fine, { &sparkView }, { &maxReduce, &hfFocus, &listen });
    sensitivity.setTitle (fine ? "SENSITIVITY" : "STRENGTH");
}

void DeClickCard::layOut (Rect area, bool fine, float s)
{
    clicksReadout.setBounds (takeBottom (area, grown (16, s)));
    takeBottom (area, 4);
    if (fine)
    {
        listen.setBounds (takeBottom (area, grown (24, s)));
        takeBottom (area, 6);
        const int r = area.getHeight();
        // From 70 px up the three bars share the height left by two 5 px gaps: 80 gives 23 each,
        // 100 gives the nominal 26 at scale 1. Below 70 the request is 20, which stackFromTop
        // shrinks if needed: 40 gives 10.
        const int b = r < 70 ? 20 : std::min ((r - 10) / 3, grown (26, s));
        Rect bars[3];
        stackFromTop<3> (area, { &bars[0], &bars[1], &bars[2] }, b, 5);
        sensitivity.setBounds (bars[0]);
        maxReduce.setBounds (bars[1]);
        hfFocus.setBounds (bars[2]);
        return;
    }
    const int r = area.getHeight();
    const int sb = std::min (grown (42, s), std::max (28, (int) (0.32 * r)));
    // Sparks, a 10 px gap and the bar form one centred block. At scale 1, r = 150 gives 42 + 10 +
    // 38 = 90, starting 30 down. At r = 60 the block is cut to 60 and the bar absorbs the loss,
    // keeping 22.
    const int a = std::min (std::max (std::min ((int) (0.34 * r), grown (38, s)), 30) + sb + 10, r);
    Rect block (area.getX(), area.getY() + (r - a) / 2, area.getWidth(), a);
    sparkView.setBounds (takeTop (block, std::min (a, sb)));
    takeTop (block, 10);
    sensitivity.setBounds (block);
}

void DeClickCard::refresh (const EditorFeeds& f, bool masterOn)
{
    const bool dc = isOn() && masterOn;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &sensitivity, &maxReduce, &hfFocus, &listen })
        c->setEnabled (dc);

    // The row scrolls every tick, but an empty row looks the same wherever it stands.
    const auto anyShown = [this] {
        return std::any_of (sparkView.sparks.begin(), sparkView.sparks.end(), [] (float v) { return v > 0.05f; });
    };
    // Taken before the slot is overwritten: if that slot held the last visible spark, the row
    // still needs one repaint to erase it.
    const bool shownBefore = anyShown();
    const bool activeChanged = changeField (sparkView.active, dc);
    sparkView.sparks[(size_t) sparkView.writeIndex] = f.clickFlash ? 1.0f : 0.0f;
    sparkView.writeIndex = (sparkView.writeIndex + 1) % ClickSparkView::kSlots;
    if (activeChanged || shownBefore || anyShown())
        sparkView.repaint();

    setReadout (clicksReadout, juce::String (f.clicksRemoved) + " CLICKS", dc ? kTextSecondary : kTextDim);
}
