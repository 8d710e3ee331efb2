#pragma once

#include "processor/UiSettingsFile.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The window's integer layout as a pure function of its size: header, analysis band,
// the places of the seven module cards and the flip card. The editor applies it in resized(); tests
// check it without a component.
namespace EditorLayout
{
// The resize limits are the sizes the user's settings file accepts.
inline constexpr int minWidth = UiSettingsFile::minWidth, minHeight = UiSettingsFile::minHeight;
inline constexpr int maxWidth = UiSettingsFile::maxWidth, maxHeight = UiSettingsFile::maxHeight;
inline constexpr int defaultWidth = 1140, defaultHeight = 652;
inline constexpr double aspectRatio = 1140.0 / 652.0;

// Card indices: 0 the analysis band, 1..7 the modules in screen order, 8 the flip card.
enum Card
{
    analysisBand = 0,
    declickCard,
    denoiseCard,
    toneEqCard,
    levelCard,
    deessCard,
    pauseCard,
    outputCard,
    flipCard,
    cardCount
};

// IN, OUT, TRUE PEAK, FLOOR.
inline constexpr int statCount = 4;

struct Rectangles
{
    // Header.
    juce::Rectangle<int> masterButton, monoButton, settingsButton;
    juce::Rectangle<int> presetGroup, prevPreset, presetTrigger, nextPreset, undo, redo;
    // Analysis band.
    juce::Rectangle<int> statusLabel, waveform;
    std::array<juce::Rectangle<int>, statCount> statCaptions, statReadouts;
    // Cards (their insides are the cards' own).
    std::array<juce::Rectangle<int>, cardCount> cards;
};

// The global text scale for a window width: (max(W, 940) / 1140) clamped to 0.85 .. 1.85.
float textScaleFor (int width) noexcept;

// Width that a stored width opens at: below the minimum falls back to the default, above
// the maximum is clamped.
int openingWidthFor (int storedWidth) noexcept;
// Height for a width at the fixed aspect ratio, to the nearest pixel, at most the maximum height.
int heightForWidth (int width) noexcept;

Rectangles compute (int width, int height, float textScale) noexcept;

} // namespace EditorLayout
