#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The window's limits and its fixed aspect ratio, with two ways to meet a size. A size the
// user drags with the window's own corner follows the framework's rule (the side that moved
// most decides). Any other size is the host's: the window it gives is the space there is,
// so the editor takes the largest size of its aspect that fits inside it in both width and
// height (within the limits), never more in either.
class EditorSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    // `cornerDragged` tells whether the user is dragging the editor's own corner right now.
    explicit EditorSizeConstrainer (std::function<bool()> cornerDragged);

    // The largest size of the aspect that fits inside width x height, within the limits;
    // the minimum when even that does not fit.
    static juce::Rectangle<int> fitInside (int width, int height) noexcept;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    std::function<bool()> cornerDragged;
};
