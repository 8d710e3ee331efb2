#pragma once

#include <juce_core/juce_core.h>

// The window's size rules, kept apart from the component so that they can be checked
// without a display: the start-up hold that re-applies the stored size while a host
// imposes another one, and the rule that only a user's drag is stored.
namespace EditorSizeRules
{
struct SizeState
{
    int savedWidth = 1140;
    int savedHeight = 652;
    juce::uint32 sizeHoldUntilMs = 0;
    int sizeRetryCount = 0;
    bool sizeHoldActive = false;
};

// One refresh tick of the hold. Returns true when the stored size must be re-applied
// (the tick ends there).
bool stepStartupHold (SizeState& state, bool showing, int width, int height, juce::uint32 nowMs) noexcept;

// Whether a resize to width x height is the user's and is stored: not during the hold,
// only while a mouse button is held, never below the minimum, only when it differs.
bool isUserResizeToStore (const SizeState& state, juce::uint32 nowMs, bool showing, bool mouseButtonHeld, int width,
                          int height, int storedWidth, int storedHeight) noexcept;
} // namespace EditorSizeRules
