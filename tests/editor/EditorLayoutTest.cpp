/*
 * Checks the window's geometry and size rules as plain arithmetic, with no editor opened.
 * EditorLayout::compute turns a width, a height and a text scale into rectangles, which are
 * compared with a table of expected places and with relations that must hold at other widths too.
 * ModuleCard::frameFor and FlipCard::placesFor take a card rectangle and divide it further. The
 * size rule tests pass the time in as an argument and keep one SizeState across calls, so the
 * start-up hold is stepped through without waiting.
 */
#include "editor/EditorLayout.h"
#include "editor/EditorSizeRules.h"
#include "editor/FlipCard.h"
#include "editor/ModuleCard.h"

#include <gtest/gtest.h>

#include <numeric>

using Rect = juce::Rectangle<int>;

namespace
{
// Worked by hand from the layout rules (integer arithmetic, truncating divisions), one
// row per window size. Above a text scale of 1 the band's caption and readout rows grow
// with their text: 24 and 10 times the scale, to the nearest pixel.
struct LayoutCase
{
    int w, h;
    Rect master, mono, settings, presetGroup, redo, status, waveform;
    std::array<Rect, 4> stats; // IN, OUT, TRUE PEAK, FLOOR captions
    std::array<Rect, 9> cards; // band, de-click, denoise, tone EQ, level, de-ess, pause, output, flip
    Rect flipButton;
};

// The cards stand in four columns with 14 px side margins and 10 px gaps. At 1140 that leaves 1140
// - 28 - 30 = 1082, and 1082 / 4 truncates to 270, so three columns are 270 wide and the last
// takes the remaining 272. Heights split the same way: 421 px for two cards become 210 above and
// 211 below. The 1001 x 613 row has a larger remainder, 943 / 4 = 235 with 3 over, which makes its
// last column 238.
const LayoutCase layoutCases[] = {
    { 940, 538, { 214, 14, 96, 28 }, { 756, 14, 128, 28 }, { 892, 12, 32, 32 }, { 324, 12, 294, 32 }, { 661, 12, 32, 32 }, { 770, 72, 146, 24 }, { 24, 101, 892, 73 }, { { { 442, 72, 75, 10 }, { 527, 72, 75, 10 }, { 612, 72, 73, 10 }, { 695, 72, 63, 10 } } }, { { { 14, 66, 912, 114 }, { 14, 190, 220, 164 }, { 14, 364, 220, 164 }, { 244, 190, 220, 164 }, { 244, 364, 220, 164 }, { 474, 190, 220, 164 }, { 474, 364, 220, 164 }, { 704, 190, 222, 262 }, { 704, 462, 222, 66 } } }, { 715, 470, 200, 34 } },
    { 1140, 652, { 214, 14, 96, 28 }, { 956, 14, 128, 28 }, { 1092, 12, 32, 32 }, { 385, 12, 294, 32 }, { 722, 12, 32, 32 }, { 970, 72, 146, 24 }, { 24, 101, 1092, 94 }, { { { 592, 72, 88, 10 }, { 690, 72, 88, 10 }, { 788, 72, 86, 10 }, { 884, 72, 74, 10 } } }, { { { 14, 66, 1112, 135 }, { 14, 211, 270, 210 }, { 14, 431, 270, 211 }, { 294, 211, 270, 210 }, { 294, 431, 270, 211 }, { 574, 211, 270, 210 }, { 574, 431, 270, 211 }, { 854, 211, 272, 342 }, { 854, 563, 272, 79 } } }, { 865, 574, 250, 34 } },
    { 1360, 778, { 214, 14, 103, 28 }, { 1157, 14, 147, 28 }, { 1312, 12, 32, 32 }, { 495, 12, 294, 32 }, { 832, 12, 32, 32 }, { 1190, 72, 146, 29 }, { 24, 106, 1312, 118 }, { { { 747, 72, 105, 12 }, { 862, 72, 105, 12 }, { 977, 72, 103, 12 }, { 1090, 72, 88, 12 } } }, { { { 14, 66, 1332, 164 }, { 14, 240, 325, 259 }, { 14, 509, 325, 259 }, { 349, 240, 325, 259 }, { 349, 509, 325, 259 }, { 684, 240, 325, 259 }, { 684, 509, 325, 259 }, { 1019, 240, 327, 424 }, { 1019, 674, 327, 94 } } }, { 1030, 693, 305, 34 } },
    { 1680, 960, { 214, 14, 127, 28 }, { 1443, 14, 181, 28 }, { 1632, 12, 32, 32 }, { 655, 12, 294, 32 }, { 992, 12, 32, 32 }, { 1510, 72, 146, 35 }, { 24, 112, 1632, 126 }, { { { 972, 72, 130, 15 }, { 1112, 72, 130, 15 }, { 1252, 72, 127, 15 }, { 1389, 72, 109, 15 } } }, { { { 14, 66, 1652, 178 }, { 14, 254, 405, 343 }, { 14, 607, 405, 343 }, { 429, 254, 405, 343 }, { 429, 607, 405, 343 }, { 844, 254, 405, 343 }, { 844, 607, 405, 343 }, { 1259, 254, 407, 592 }, { 1259, 856, 407, 94 } } }, { 1270, 875, 385, 34 } },
    { 1001, 613, { 214, 14, 96, 28 }, { 817, 14, 128, 28 }, { 953, 12, 32, 32 }, { 324, 12, 294, 32 }, { 661, 12, 32, 32 }, { 831, 72, 146, 24 }, { 24, 101, 953, 85 }, { { { 494, 72, 77, 10 }, { 581, 72, 77, 10 }, { 668, 72, 76, 10 }, { 754, 72, 65, 10 } } }, { { { 14, 66, 973, 126 }, { 14, 202, 235, 195 }, { 14, 407, 235, 196 }, { 259, 202, 235, 195 }, { 259, 407, 235, 196 }, { 504, 202, 235, 195 }, { 504, 407, 235, 196 }, { 749, 202, 238, 317 }, { 749, 529, 238, 74 } } }, { 760, 538, 216, 34 } },
};

std::string at (const LayoutCase& c) { return std::to_string (c.w) + "x" + std::to_string (c.h); }
} // namespace

TEST (EditorLayout, MatchesTheRulesAtEveryTableSize)
{
    for (const auto& c : layoutCases)
    {
        // The scale comes from the width alone. 1360 / 1140 is about 1.19, so the status pill is
        // 24 x 1.19 = 28.6, drawn 29 px high; at 940 the scale is below 1 and the pill keeps its
        // 24.
        const auto layout = EditorLayout::compute (c.w, c.h, EditorLayout::textScaleFor (c.w));
        EXPECT_EQ (layout.masterButton, c.master) << at (c);
        EXPECT_EQ (layout.monoButton, c.mono) << at (c);
        EXPECT_EQ (layout.settingsButton, c.settings) << at (c);
        EXPECT_EQ (layout.presetGroup, c.presetGroup) << at (c);
        // The 294 px group is cut into 28 for the previous button, 238 for the trigger and the
        // last 28, from 266 on, for the next button.
        EXPECT_EQ (layout.prevPreset, c.presetGroup.withWidth (28)) << at (c);
        EXPECT_EQ (layout.presetTrigger, c.presetGroup.withTrimmedLeft (28).withWidth (238)) << at (c);
        EXPECT_EQ (layout.nextPreset, c.presetGroup.withTrimmedLeft (266)) << at (c);
        EXPECT_EQ (layout.redo, c.redo) << at (c);
        EXPECT_EQ (layout.statusLabel, c.status) << at (c);
        EXPECT_EQ (layout.waveform, c.waveform) << at (c);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (layout.statCaptions[i], c.stats[i]) << at (c) << " stat " << i;
            // The readout under its caption, down to the status pill's bottom.
            EXPECT_EQ (layout.statReadouts[i], Rect (c.stats[i].getX(), c.stats[i].getBottom(), c.stats[i].getWidth(),
                                                     c.status.getBottom() - c.stats[i].getBottom()))
                << at (c);
        }
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ (layout.cards[i], c.cards[i]) << at (c) << " card " << i;
        // The flip button lies 11 px in from each side of the last card: 272 px of card at 1140
        // leave 250 px of button.
        EXPECT_EQ (FlipCard::placesFor (layout.cards[8]).button, c.flipButton) << at (c);
    }
}

// The usable height is what remains under the 56 px header and two 10 px margins. For 652 that is
// 576, and 0.235 x 576 = 135.36 gives 135. For 778 it is 164.97 and still gives 164, so the result
// is truncated, not rounded. 538 would give 108 and 960 would give 207, which test the two limits.
TEST (EditorLayout, AnalysisBandGrowsWithinItsLimits)
{
    // 0.235 x usable height, raised to 114 and capped at 178.
    const std::pair<int, int> cases[] = { { 538, 114 }, { 652, 135 }, { 778, 164 }, { 960, 178 } };
    for (auto [h, band] : cases)
        EXPECT_EQ (EditorLayout::compute ((int) (h * EditorLayout::aspectRatio), h, 1.0f).cards[0].getHeight(), band)
            << h;
}

TEST (EditorLayout, FourColumnsSpanTheWidthLessMarginsAtAnyWidth)
{
    // Widths 7 px apart run through the four possible remainders of the column division in turn.
    for (int w = EditorLayout::minWidth; w <= EditorLayout::maxWidth; w += 7)
    {
        const int h = EditorLayout::heightForWidth (w);
        const auto l = EditorLayout::compute (w, h, EditorLayout::textScaleFor (w));
        const int columns = l.cards[1].getWidth() + l.cards[3].getWidth() + l.cards[5].getWidth() + l.cards[7].getWidth();
        // 30 is the three gaps and 28 the two side margins. The sum comes out only if the last
        // column takes the pixels that the division drops.
        EXPECT_EQ (columns + 30, w - 28) << w;
        EXPECT_EQ (l.cards[7].getRight(), w - 14) << w;
        EXPECT_EQ (l.cards[8].getBottom(), h - 10) << w;
        EXPECT_EQ (l.cards[2].getBottom(), h - 10) << w;
        for (const auto& card : l.cards)
            EXPECT_TRUE (Rect (0, 56, w, h - 56).contains (card)) << w;
    }
}

TEST (EditorLayout, TextScaleAndOpeningSize)
{
    // 600 / 1140 is about 0.53, so this reaches the lower bound. Above it the scale follows the
    // width, past 1 to about 1.47 at 1680.
    EXPECT_FLOAT_EQ (EditorLayout::textScaleFor (600), 0.85f);
    EXPECT_FLOAT_EQ (EditorLayout::textScaleFor (1140), 1.0f);
    EXPECT_FLOAT_EQ (EditorLayout::textScaleFor (1680), 1680.0f / 1140.0f);

    // The two ends are treated differently: a stored width that is too small, such as 939 or 0,
    // falls back to 1140, while one that is too large is cut to 1680.
    const std::array<int, 3> cases[] = { // stored width, opening width, height
                                         { 1140, 1140, 652 },
                                         { 1360, 1360, 778 }, // 777.8 to the nearest
                                         { 939, 1140, 652 },
                                         { 0, 1140, 652 },
                                         { 1000, 1000, 572 },
                                         { 1681, 1680, 960 },
                                         { 5000, 1680, 960 }
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (EditorLayout::openingWidthFor (c[0]), c[1]) << c[0];
        EXPECT_EQ (EditorLayout::heightForWidth (c[1]), c[2]) << c[0];
    }
}

TEST (EditorLayout, ModuleTitleAndContentInsideTheirCards)
{
    // The frame is inset by 11 px at the sides and 9 px at top and bottom, and the caller chooses
    // the gap under the title. The title ends at 247, so a gap of 8 starts the content at 255 and
    // a gap of 7 at 254; both end at 412.
    const auto l = EditorLayout::compute (1140, 652, 1.0f);
    // De-click card (14, 211, 270, 210): title (25, 220, 248, 27), 8 px gap, content from 255.
    const auto declick = ModuleCard::frameFor (l.cards[1], 8);
    EXPECT_EQ (declick.title, Rect (25, 220, 248, 27));
    EXPECT_EQ (declick.content, Rect (25, 255, 248, 157));
    // Tone EQ (294, 211, 270, 210): 7 px gap.
    EXPECT_EQ (ModuleCard::frameFor (l.cards[3], 7).content, Rect (305, 254, 248, 158));
    // A card too small for its title keeps every size at zero or more.
    const auto tiny = ModuleCard::frameFor ({ 0, 0, 10, 20 }, 7);
    // The insets would leave 10 - 22 px of width, which is held at 0, and 20 - 18 = 2 px of
    // height. The title takes both, so the content starts at 11 with no height.
    EXPECT_EQ (tiny.title, Rect (11, 9, 0, 2));
    EXPECT_EQ (tiny.content, Rect (11, 11, 0, 0));
}

TEST (EditorSizeRules, StartupHoldReappliesAtMostFourTimes)
{
    EditorSizeRules::SizeState s;
    s.savedWidth = 1360;
    s.savedHeight = 778;
    s.sizeHoldUntilMs = 1500;
    s.sizeHoldActive = true;

    // A host that keeps imposing 1140 x 652.
    int reapplied = 0;
    // The last tick is at 9 x 33 = 297 ms, long before 1500, so the hold ends here by its count of
    // attempts and not by the clock.
    for (juce::uint32 tick = 0; tick < 10; ++tick)
        reapplied += EditorSizeRules::stepStartupHold (s, true, 1140, 652, tick * 33) ? 1 : 0;
    EXPECT_EQ (reapplied, 4);
    EXPECT_FALSE (s.sizeHoldActive);
}

TEST (EditorSizeRules, StartupHoldEndsAfterItsTimeOnceTheSizeMatches)
{
    EditorSizeRules::SizeState s;
    s.savedWidth = 1140;
    s.savedHeight = 652;
    s.sizeHoldUntilMs = 1500;
    s.sizeHoldActive = true;
    EXPECT_FALSE (EditorSizeRules::stepStartupHold (s, false, 1000, 572, 100)); // not showing: nothing
    EXPECT_EQ (s.sizeRetryCount, 0);
    EXPECT_TRUE (EditorSizeRules::stepStartupHold (s, true, 1000, 572, 200));
    // A matching size does not end the hold early. It stays active at 1499 and ends at 1500, so
    // the end time itself is already outside it.
    EXPECT_FALSE (EditorSizeRules::stepStartupHold (s, true, 1140, 652, 1499));
    EXPECT_TRUE (s.sizeHoldActive);
    EXPECT_FALSE (EditorSizeRules::stepStartupHold (s, true, 1140, 652, 1500));
    EXPECT_FALSE (s.sizeHoldActive);
    EXPECT_FALSE (EditorSizeRules::stepStartupHold (s, true, 1000, 572, 1600)); // the host's size is accepted now
    // Only the call that asked for the size again was counted, not the ones that found it
    // matching, hidden or past the hold.
    EXPECT_EQ (s.sizeRetryCount, 1);
}

TEST (EditorSizeRules, OnlyAUserDragOutsideTheHoldIsStored)
{
    EditorSizeRules::SizeState s;
    s.sizeHoldUntilMs = 1500;
    struct Case
    {
        const char* what;
        juce::uint32 now;
        bool showing, mouseHeld;
        int w, h;
        bool stored;
    };
    // The first row is the one that is stored. Each row after it changes just the time, one flag
    // or the size, so a failure points to the condition that was missed.
    const Case cases[] = {
        { "drag to 1000 x 572", 2000, true, true, 1000, 572, true },
        { "host resize, no button held", 2000, true, false, 1000, 572, false },
        { "during the start-up hold", 1499, true, true, 1000, 572, false },
        { "not showing", 2000, false, true, 1000, 572, false },
        { "below the minimum width", 2000, true, true, 939, 600, false },
        { "below the minimum height", 2000, true, true, 1000, 537, false },
        { "the stored size again", 2000, true, true, 1140, 652, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorSizeRules::isUserResizeToStore (s, c.now, c.showing, c.mouseHeld, c.w, c.h, 1140, 652), c.stored)
            << c.what;
    // Time 0 is not before an end time of 0, so a drag counts from the very first millisecond.
    s.sizeHoldUntilMs = 0; // no hold at all
    EXPECT_TRUE (EditorSizeRules::isUserResizeToStore (s, 0, true, true, 1000, 572, 1140, 652));
}
