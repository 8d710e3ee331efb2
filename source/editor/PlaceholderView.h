#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stands at the place of a drawing widget or overlay that a later step supplies; draws
// nothing and lets clicks through.
class PlaceholderView : public juce::Component
{
public:
    explicit PlaceholderView (const juce::String& name) : juce::Component (name)
    {
        setInterceptsMouseClicks (false, false);
    }
};

// An overlay not built yet: the size of the editor while shown, closed by any click so
// that it never leaves the window blocked.
class PlaceholderOverlay : public juce::Component
{
public:
    explicit PlaceholderOverlay (const juce::String& name) : juce::Component (name) {}
    void mouseDown (const juce::MouseEvent&) override { setVisible (false); }
};
