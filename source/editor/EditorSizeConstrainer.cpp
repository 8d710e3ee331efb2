/*
 * Decides which size the editor may take when something asks for a new one. checkBounds() asks the
 * stored callback whether the corner is being dragged, then either hands over to the base class or
 * replaces the size with the result of fitInside(). Both paths use the limits from EditorLayout.
 */
#include "editor/EditorSizeConstrainer.h"

#include "editor/EditorLayout.h"

#include <algorithm>
#include <cmath>

EditorSizeConstrainer::EditorSizeConstrainer (std::function<bool()> isCornerDragged)
    : cornerDragged (std::move (isCornerDragged))
{
    setSizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    setFixedAspectRatio (EditorLayout::aspectRatio);
}

juce::Rectangle<int> EditorSizeConstrainer::fitInside (int width, int height) noexcept
{
    using EditorLayout::heightForWidth, EditorLayout::minWidth, EditorLayout::maxWidth, EditorLayout::minHeight,
        EditorLayout::maxHeight;
    const int h = std::clamp (height, minHeight, maxHeight);
    int w = std::clamp (width, minWidth, maxWidth);
    // Heights are rounded to the nearest pixel, so h still holds up to half a pixel more: for 652,
    // 652.5 * 1.7485 is 1140.9, which gives width 1140.
    if (heightForWidth (w) > h) // too wide for the height: the height decides
        w = std::clamp ((int) std::floor ((h + 0.5) * EditorLayout::aspectRatio), minWidth, maxWidth);
    // Steps down past a width whose height still rounds above h.
    while (w > minWidth && heightForWidth (w) > h)
        --w;
    return { w, std::max (heightForWidth (w), minHeight) };
}

void EditorSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                         const juce::Rectangle<int>& limits, bool isStretchingTop,
                                         bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    // An empty callback counts as no drag.
    if (cornerDragged && cornerDragged())
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        return;
    }
    // Only the size changes; the position stays as it was asked for.
    const auto fitted = fitInside (bounds.getWidth(), bounds.getHeight());
    bounds.setSize (fitted.getWidth(), fitted.getHeight());
}
