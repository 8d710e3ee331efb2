#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The areas a window asks to have repainted, collected as its window on the desktop
// collects them, and painted as the desktop then paints: only those areas, over the last
// picture. Attached to a top-level component (which owns it) for the component's life.
class RepaintLog : public juce::CachedComponentImage
{
public:
    static RepaintLog& attachTo (juce::Component& window)
    {
        auto* log = new RepaintLog (window);
        window.setCachedComponentImage (log);
        window.setVisible (true); // a hidden window passes no repaint on
        return *log;
    }

    const juce::RectangleList<int>& dirtyRegion() const noexcept { return dirty; }
    void forget() { dirty.clear(); }

    // Paints the areas asked for since the last call into `picture` (the window's size).
    void paintDirtyInto (juce::Image& picture)
    {
        if (! dirty.isEmpty())
        {
            juce::Graphics g (picture);
            g.reduceClipRegion (dirty);
            window.paintEntireComponent (g, true);
        }
        dirty.clear();
    }

    bool invalidateAll() override
    {
        dirty.add (window.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area.getIntersection (window.getLocalBounds()));
        return true;
    }
    // Only reached when the window is painted inside another component.
    void paint (juce::Graphics& g) override { window.paintEntireComponent (g, false); }
    void releaseResources() override {}

private:
    explicit RepaintLog (juce::Component& c) : window (c) {}
    juce::Component& window;
    juce::RectangleList<int> dirty;
};
