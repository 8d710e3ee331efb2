/*
 * Splits a module card into title and content and supplies helpers for its readouts. A change of
 * view or text scale is stored first and then runs resized(), which hands the content area to the
 * derived card's layOut(). The free functions write labels and button lights without notifying
 * listeners, and turn decibel values into text.
 */
#include "editor/ModuleCard.h"

#include "ui/MarloStyle.h"

#include <algorithm>

ModuleCard::Frame ModuleCard::frameFor (Rect b, int gapBelowTitle, float textScale) noexcept
{
    // Height goes to the title first, then the gap, then the content, so a short card loses its
    // content first. At scale 1, a 200 by 100 card with a gap of 6 gets a 178 by 27 title and 178
    // by 49 content.
    const int iw = std::max (b.getWidth() - 22, 0);
    const int ih = std::max (b.getHeight() - 18, 0);
    const int th = std::min (ih, CardGeometry::grown (27, textScale));
    const int gap = std::min (ih - th, gapBelowTitle);
    return { { b.getX() + 11, b.getY() + 9, iw, th }, { b.getX() + 11, b.getY() + 9 + th + gap, iw, ih - th - gap } };
}

ModuleCard::ModuleCard (juce::AudioParameterBool& moduleSwitch, const juce::String& name, const juce::String& tip,
                        juce::UndoManager& undo, int gapBelowTitle)
    : title (moduleSwitch, name, tip, &undo), titleGap (gapBelowTitle)
{
    // Clicks between the controls go to the window behind.
    setInterceptsMouseClicks (false, true);
    addControl (title);
}

void ModuleCard::addControl (juce::Component& control)
{
    control.setBufferedToImage (true);
    addAndMakeVisible (control);
}

// A control in neither list keeps its current visibility.
void ModuleCard::showIn (bool fineTuneView, std::initializer_list<juce::Component*> simpleOnly,
                         std::initializer_list<juce::Component*> fineOnly)
{
    for (auto* c : simpleOnly)
        c->setVisible (! fineTuneView);
    for (auto* c : fineOnly)
        c->setVisible (fineTuneView);
}

void ModuleCard::setFineTuneView (bool fineTuneView)
{
    showingFineTune = fineTuneView;
    showView (showingFineTune);
    // Called directly because the bounds have not changed, so JUCE would not trigger a layout
    // itself.
    resized();
}

void ModuleCard::setTextScale (float scale)
{
    if (scale == textScale)
        return;
    textScale = scale;
    resized();
}

void ModuleCard::resized()
{
    const auto frame = frameFor (getLocalBounds(), titleGap, textScale);
    title.setBounds (frame.title);
    layOut (frame.content, showingFineTune, textScale);
}

void setReadout (juce::Label& label, const juce::String& text, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
}

void setLit (juce::Button& button, bool lit) { button.setToggleState (lit, juce::dontSendNotification); }

int readoutWidthFor (const juce::String& widest, float textScale)
{
    // The readouts' own font, and the label's border of 2 at each side, and 2 more.
    return (int) std::ceil (makeMonoFont (11.0f, true, textScale).getStringWidthFloat (widest)) + 8;
}

juce::String levelText (float db, const juce::String& unit)
{
    return (db <= -95.0f ? juce::String ("-inf") : juce::String (db, 1)) + unit;
}

juce::String reductionText (float db, const char* unit)
{
    // Rounding comes before the sign is chosen: 0.04 gives "0.0", 3.26 gives "-3.3".
    const auto amount = juce::String (db, 1);
    return (amount == "0.0" ? amount : "-" + amount) + unit; // no reduction is "0.0", not "-0.0"
}
