#pragma once

#include "snapshot/SnapshotMaker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Real mouse input for a component on the desktop of a bare X server (xvfb-run): events
// go in through the window's peer, as the operating system's events arrive, so JUCE's own
// dispatch finds the component under the pointer and delivers down, drag and up.
namespace DesktopMouse
{
// A bare X server has no window manager, so the window-manager atoms JUCE only looks up
// do not exist and creating a window fails: interned as one would (SnapshotMaker, which
// needs the same for the save dialog). False without a display.
inline bool displayWithWindowManagerAtoms() { return SnapshotMaker::displayWithWindowManagerAtoms(); }

// Puts a top-level component on the desktop for its lifetime and moves a mouse over it.
class OnDesktop
{
public:
    explicit OnDesktop (juce::Component& topLevel) : component (topLevel)
    {
        component.addToDesktop (0);
        component.setVisible (true);
    }
    ~OnDesktop() { component.removeFromDesktop(); }

    bool hasWindow() const { return component.getPeer() != nullptr; }

    // Press, move along `path` with the button held, release at its end. Each gesture
    // starts well after the last one, so two never count as a double click.
    void drag (const std::vector<juce::Point<float>>& path)
    {
        time += 1000;
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        send (path.front(), juce::ModifierKeys());
        for (const auto& p : path)
            send (p, left);
        send (path.back(), juce::ModifierKeys());
    }
    void click (juce::Point<float> at) { drag ({ at }); }
    // Press and release the right button at one place.
    void rightClick (juce::Point<float> at)
    {
        time += 1000;
        send (at, juce::ModifierKeys());
        send (at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        send (at, juce::ModifierKeys());
    }

private:
    void send (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return;
        time += 40;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                buttons, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace DesktopMouse
