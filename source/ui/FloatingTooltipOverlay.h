#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own hover tips. A transparent layer over the whole editor that lets every
// mouse event through; once the pointer has rested on one tooltip text for 16 refresh
// ticks it draws that text in a bubble beside the pointer. Any other text hides it.
class FloatingTooltipOverlay : public juce::Component
{
public:
    static constexpr int kRestTicks = 15; // shown on the tick after 15 counted ones
    static constexpr float kMaxTextWidth = 300.0f;

    FloatingTooltipOverlay();

    // One refresh tick. `root` is the editor, or null while tips are off or a popover is
    // open; `pointer` is the mouse position in the root's coordinates.
    void updateForTarget (juce::Component* root, juce::Point<int> pointer);

    // The root the editor's tick hands over: none while hover tips are switched off or one
    // of the editor's popovers is open.
    static juce::Component* rootFor (juce::Component& editor, bool tipsOn, bool popoverOpen)
    {
        return tipsOn && ! popoverOpen ? &editor : nullptr;
    }

    void paint (juce::Graphics&) override;

    juce::String shownText;     // the bubble's text; empty = no bubble
    juce::String candidateText; // text under the pointer at the last tick
    int stableTicks = 0;        // ticks that found candidateText while it was not shown yet
    juce::Rectangle<int> bubbleBounds;

private:
    static juce::String tooltipUnder (juce::Component* root, juce::Point<int> pointer);
    static juce::TextLayout layOut (const juce::String& text, float maxWidth, float textScale);
    void showCandidate (juce::Point<int> pointer);

    juce::TextLayout bubbleText; // laid out once per shown text, at the bubble's width
};
