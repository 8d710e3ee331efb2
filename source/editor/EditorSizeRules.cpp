/*
 * Compares the window's size and the clock with a SizeState the caller owns: one function advances
 * the start-up hold, the other reads its deadline to tell a user's drag from other resizes.
 */
#include "editor/EditorSizeRules.h"

#include "editor/EditorLayout.h"

namespace EditorSizeRules
{
bool stepStartupHold (SizeState& s, bool showing, int width, int height, juce::uint32 nowMs) noexcept
{
    if (! s.sizeHoldActive || ! showing)
        return false;
    if (width != s.savedWidth || height != s.savedHeight)
    {
        if (s.sizeRetryCount > 2) // the fourth re-application is the last
            s.sizeHoldActive = false;
        ++s.sizeRetryCount;
        return true;
    }
    // Reached only when the size matches, so a mismatch after the deadline is still re-applied.
    if (nowMs >= s.sizeHoldUntilMs)
        s.sizeHoldActive = false;
    return false;
}

bool isUserResizeToStore (const SizeState& s, juce::uint32 nowMs, bool showing, bool mouseButtonHeld, int width,
                          int height, int storedWidth, int storedHeight) noexcept
{
    // A deadline of 0 means no hold was set.
    if (s.sizeHoldUntilMs != 0 && nowMs < s.sizeHoldUntilMs)
        return false;
    return showing && mouseButtonHeld && width >= EditorLayout::minWidth && height >= EditorLayout::minHeight
        && (width != storedWidth || height != storedHeight);
}
} // namespace EditorSizeRules
