#pragma once

#include "editor/EditorLayout.h"

#include <array>

// Where every control sits inside its module card, in the simple or the fine-tune view,
// as a pure function of the card rectangles. A control that the view hides gets an
// empty rectangle.
namespace CardLayout
{
using Rect = juce::Rectangle<int>;

struct Rects
{
    // De-click.
    Rect clickSpark, declickSens, declickReduce, declickHf, declickListen, clicksReadout;
    // Denoise.
    Rect capture, profileStatus, profileView, saveProfile, loadProfile, depth, denoiseReadout;
    // Tone EQ.
    Rect curve, clean, deMud, presence, air, hpf, deMudDb, presenceDb, airDb, resetCurve;
    // Level: "ACX", "PODCAST", "COMMERCIAL", "PROMO".
    std::array<Rect, 4> modeButtons;
    Rect lufsMeter, loudnessReadout, modeReadout, target, density, attack, release, grMeter, grReadout;
    // De-ess.
    Rect male, female, pad, amount, freq, width, listenS, deessReadout;
    // Pause cleanup.
    Rect gateThreshold, gateRange, gateRelease, pauseReadout;
    // Output: "AUTO", "FAST", "SMOOTH" for the speed buttons.
    Rect ceiling, trim, ceilingCaption, peakCaption, ceilingReadout, peakReadout, outputMeter, speedCaption;
    std::array<Rect, 3> speedButtons;
    Rect limiterCaption, limiterReadout, limiterMeter, checklist;
};

Rects compute (const std::array<Rect, EditorLayout::cardCount>& cards, bool fineTuneView) noexcept;
} // namespace CardLayout
