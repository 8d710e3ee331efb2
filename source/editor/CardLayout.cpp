/*
 * Cuts the content area of each module card into control rectangles. compute starts from a Rects
 * whose rectangles are empty and hands it to one function per card; each writes only its own
 * card's fields, and those its view does not use stay empty. Every card function gets its area by
 * value and slices it with the take helpers, which shrink it in place. The order of the slices is
 * therefore the layout: edges and gaps come off first, and what remains goes to the last control.
 */
#include "editor/CardLayout.h"

#include <algorithm>

namespace CardLayout
{
namespace
{
using namespace EditorLayout;

// Least height at which the fine view still shows the de-ess pad; the simple view does not apply
// it.
constexpr int kMinPadHeight = 24;

// A slice of at most n from the top (or bottom, left, right) of `area`; `area` keeps the rest.
Rect takeTop (Rect& area, int n) { return area.removeFromTop (std::min (area.getHeight(), std::max (n, 0))); }
// A negative n takes nothing and an oversized one takes whatever is left, so callers can subtract
// sizes without checking the result.
Rect takeBottom (Rect& area, int n) { return area.removeFromBottom (std::min (area.getHeight(), std::max (n, 0))); }
Rect takeLeft (Rect& area, int n) { return area.removeFromLeft (std::min (area.getWidth(), std::max (n, 0))); }
Rect takeRight (Rect& area, int n) { return area.removeFromRight (std::min (area.getWidth(), std::max (n, 0))); }

// Two halves: the left min(w, (w - 6) / 2) wide, a gap of up to 6, the right the rest.
std::pair<Rect, Rect> splitPair (Rect row)
{
    // An odd pixel goes to the right half: width 101 gives 47, a gap of 6 and 48. Below 6 the left
    // half is empty and the gap uses up the row.
    const int iw = row.getWidth();
    auto left = takeLeft (row, std::min (iw, (iw - 6) / 2));
    takeLeft (row, 6);
    return { left, row };
}

// A value bar left of a readout of width `readoutWidth`, a 6 gap between.
std::pair<Rect, Rect> barAndReadout (Rect row, int readoutWidth)
{
    // The readout has priority: a row of 200 with a readout of 50 leaves a bar of 144, while a row
    // no wider than the readout leaves an empty bar.
    auto readout = takeRight (row, std::min (row.getWidth(), readoutWidth));
    takeRight (row, 6);
    return { row, readout };
}

// A meter row of the level card: the readout at the right, the meter left of it after a
// 6 gap, 3 below the row's top and 6 shorter than the row.
std::pair<Rect, Rect> meterRow (Rect row, int readoutWidth)
{
    auto [meter, readout] = barAndReadout (row, readoutWidth);
    return { Rect (meter.getX(), meter.getY() + 3, meter.getWidth(), std::max (meter.getHeight() - 6, 0)), readout };
}

// Row height h, or less when N rows of h with their gaps would not fit the height: at the
// smallest window sizes the nominal rows overflow the card and the last bar would be cut.
int fittedRowHeight (int available, int count, int h, int gap)
{
    // Four rows of 25 with gaps of 5 in a height of 100 become (100 - 15) / 4 = 21 each. When the
    // gaps alone exceed the height the quotient is negative, hence the floor of 0.
    return std::max (std::min (h, (available - (count - 1) * gap) / count), 0);
}

// N rows of height `h` (fitted) from the top, `gap` between them.
template <size_t N>
void stackFromTop (Rect& area, std::array<Rect*, N> rows, int h, int gap)
{
    h = fittedRowHeight (area.getHeight(), (int) N, h, gap);
    for (size_t i = 0; i < N; ++i)
    {
        // The gap precedes every row but the first, so none is taken after the last and `area`
        // keeps exactly what lies below the rows.
        if (i > 0)
            takeTop (area, gap);
        *rows[i] = takeTop (area, h);
    }
}

// Rows of height `h` with `gap` between them as one block centred vertically in `area`.
template <size_t N>
void stackCentred (Rect area, std::array<Rect*, N> rows, int h, int gap)
{
    // Fitted here first because the block's height depends on it; stackFromTop then arrives at the
    // same height. Three rows of 26 with gaps of 6 in a height of 100 make a block of 90 that
    // starts 5 below the top.
    h = fittedRowHeight (area.getHeight(), (int) N, h, gap);
    const int block = std::min (area.getHeight(), (int) N * h + ((int) N - 1) * gap);
    Rect inner (area.getX(), area.getY() + (area.getHeight() - block) / 2, area.getWidth(), block);
    stackFromTop (inner, rows, h, gap);
}

Rect contentOf (const std::array<Rect, cardCount>& cards, Card card)
{
    return moduleArea (card, cards[(size_t) card]).content;
}

void layOutDeclick (Rects& out, Rect area, bool fine)
{
    out.clicksReadout = takeBottom (area, 16);
    takeBottom (area, 4);
    if (fine)
    {
        out.declickListen = takeBottom (area, 24);
        takeBottom (area, 6);
        const int r = area.getHeight();
        // The 10 is the two gaps of 5. Three rows of 20 need 70, so below that stackFromTop
        // shrinks them: at 69 each gets (69 - 10) / 3 = 19.
        const int b = r < 70 ? 20 : std::min ((r - 10) / 3, 26);
        stackFromTop<3> (area, { &out.declickSens, &out.declickReduce, &out.declickHf }, b, 5);
        return;
    }
    const int r = area.getHeight();
    // sb is the height of clickSpark, a that of the whole centred block. With r = 110, sb is 35
    // and a is 37 + 35 + 10 = 82, so the block starts 14 down and declickSens gets the last 37.
    const int sb = std::min (42, std::max (28, (int) (0.32 * r)));
    const int a = std::min (std::max (std::min ((int) (0.34 * r), 38), 30) + sb + 10, r);
    Rect block (area.getX(), area.getY() + (r - a) / 2, area.getWidth(), a);
    out.clickSpark = takeTop (block, std::min (a, sb));
    takeTop (block, 10);
    out.declickSens = block;
}

void layOutDenoise (Rects& out, Rect area, bool fine)
{
    std::tie (out.capture, out.profileStatus) = splitPair (takeTop (area, 25));
    takeTop (area, 6);
    std::tie (out.depth, out.denoiseReadout) = barAndReadout (takeBottom (area, 23), 50);
    takeBottom (area, 6);
    if (fine)
    {
        // This row and its gap cost the profile view 28 of height, since the view takes whatever
        // is left.
        std::tie (out.saveProfile, out.loadProfile) = splitPair (takeBottom (area, 23));
        takeBottom (area, 5);
    }
    out.profileView = area;
}

void layOutToneEq (Rects& out, Rect area, bool fine)
{
    if (fine)
    {
        out.resetCurve = takeBottom (area, 23);
        takeBottom (area, 6);
        const int r = area.getHeight();
        // The 15 is the three gaps. Rows grow from 19 at r = 91 to 25 at r = 115; at 90 and below
        // the nominal 19 no longer fits and stackFromTop reduces it, to 18 at 90.
        const int b = r > 90 ? std::min ((r - 15) / 4, 25) : 19;
        stackFromTop<4> (area, { &out.hpf, &out.deMudDb, &out.presenceDb, &out.airDb }, b, 5);
        return;
    }
    // 62 is two button rows of 28 and the gap of 6 between them; the curve gets the height above.
    auto grid = takeBottom (area, 62);
    auto top = takeTop (grid, 28);
    takeTop (grid, 6);
    std::tie (out.clean, out.deMud) = splitPair (top);
    std::tie (out.presence, out.air) = splitPair (grid);
    takeBottom (area, 7);
    out.curve = area;
}

void layOutLevel (Rects& out, Rect area, bool fine)
{
    // Both views show the gain reduction row, so it comes off the bottom before they part.
    std::tie (out.grMeter, out.grReadout) = meterRow (takeBottom (area, 16), 68);
    if (fine)
    {
        takeBottom (area, 5);
        out.modeReadout = takeTop (area, 13);
        takeTop (area, 3);
        const int r = area.getHeight();
        const int b = r > 83 ? std::min ((r - 12) / 4, 24) : 18;
        stackFromTop<4> (area, { &out.target, &out.density, &out.attack, &out.release }, b, 4);
        return;
    }
    takeBottom (area, 6);
    std::tie (out.lufsMeter, out.loudnessReadout) = meterRow (takeBottom (area, 16), 68);
    takeBottom (area, 8);
    // Two rows share the height less their gap: 50 gives (50 - 6) / 2 = 22, and from 62 up they
    // stay at 28 with the rest left blank below.
    const int rowHeight = std::min (28, std::max (area.getHeight() - 6, 0) / 2);
    auto first = takeTop (area, rowHeight);
    takeTop (area, 6);
    auto second = takeTop (area, rowHeight);
    std::tie (out.modeButtons[0], out.modeButtons[1]) = splitPair (first);
    std::tie (out.modeButtons[2], out.modeButtons[3]) = splitPair (second);
}

void layOutDeess (Rects& out, Rect area, bool fine)
{
    if (fine)
    {
        auto row = takeBottom (area, 23);
        out.listenS = takeLeft (row, std::min (row.getWidth(), 80));
        takeLeft (row, 6);
        out.deessReadout = row;
        takeBottom (area, 5);
        // Slicing from the bottom puts width lowest, then amount, then freq. All the fixed rows
        // and gaps here add up to 107, so the pad appears from a content height of 131.
        out.width = takeBottom (area, 22);
        takeBottom (area, 4);
        out.amount = takeBottom (area, 22);
        takeBottom (area, 4);
        out.freq = takeBottom (area, 22);
        takeBottom (area, 5);
        // At the smallest sizes the three bars leave the pad a sliver: too thin to aim, so
        // it is left out rather than drawn as a line.
        out.pad = area.getHeight() >= kMinPadHeight ? area : Rect();
        return;
    }
    std::tie (out.male, out.female) = splitPair (takeTop (area, 25));
    takeTop (area, 6);
    std::tie (out.amount, out.deessReadout) = barAndReadout (takeBottom (area, 23), 56);
    takeBottom (area, 6);
    out.pad = area;
}

void layOutPause (Rects& out, Rect area, bool fine)
{
    out.pauseReadout = takeBottom (area, 16);
    takeBottom (area, 4);
    // In the simple view r = 90 gives sliders of 32 and a block of 74, with 8 free above and
    // below.
    const int r = area.getHeight();
    if (fine)
        stackCentred<3> (area, { &out.gateThreshold, &out.gateRange, &out.gateRelease },
                         r < 72 ? 20 : std::min ((r - 12) / 3, 26), 6);
    else
        stackCentred<2> (area, { &out.gateThreshold, &out.gateRange }, std::min (38, std::max (30, (int) (0.36 * r))),
                         10);
}

void layOutOutput (Rects& out, Rect area, bool fine)
{
    const int iw = area.getWidth();
    if (fine)
    {
        const int v = std::min (iw, 38);
        auto right = takeRight (area, v);
        out.peakReadout = takeBottom (right, 16);
        takeBottom (right, 4);
        out.outputMeter = right.reduced (std::min (3, right.getWidth() / 2), 0);
        // The left column stops 10 short of the meter column: a width of 160 leaves 160 - 38 - 10
        // = 112.
        const int lw = iw - v - std::min (iw - v, 10);
        auto left = area.withWidth (lw);
        out.ceiling = takeTop (left, 24);
        takeTop (left, 7);
        out.trim = takeTop (left, 24);
        takeTop (left, 9);
        out.speedCaption = takeTop (left, 13);
        takeTop (left, 4);
        auto speedRow = takeTop (left, 24);
        // The third button takes the rounding remainder: 112 gives 34, 34 and 36 with gaps of 4.
        const int bw = std::max ((lw - 8) / 3, 0);
        out.speedButtons[0] = takeLeft (speedRow, bw);
        takeLeft (speedRow, 4);
        out.speedButtons[1] = takeLeft (speedRow, bw);
        takeLeft (speedRow, 4);
        out.speedButtons[2] = speedRow;
        takeTop (left, 10);
        auto limiterRow = takeTop (left, 14);
        out.limiterReadout = takeRight (limiterRow, std::min (lw, 52));
        out.limiterCaption = limiterRow;
        takeTop (left, 3);
        out.limiterMeter = takeTop (left, 10);
        takeTop (left, 10);
        // The rows and gaps above use 152 of the height, so the checklist is empty on a card no
        // taller than that.
        out.checklist = left;
        return;
    }
    // Captions, readouts and controls are all split at the same `half`, which keeps each column
    // aligned; an odd pixel goes to the right one.
    const int half = iw / 2;
    auto captions = takeTop (area, 14);
    out.ceilingCaption = captions.withWidth (half);
    out.peakCaption = captions.withTrimmedLeft (half);
    auto readouts = takeBottom (area, 16);
    out.ceilingReadout = readouts.withWidth (half);
    out.peakReadout = readouts.withTrimmedLeft (half);
    takeBottom (area, 5);
    takeTop (area, 4);
    auto leftHalf = area.withWidth (half), rightHalf = area.withTrimmedLeft (half);
    out.ceiling = leftHalf.withSizeKeepingCentre (std::min (42, leftHalf.getWidth()), leftHalf.getHeight());
    out.outputMeter = rightHalf.withSizeKeepingCentre (std::min (42, rightHalf.getWidth()), rightHalf.getHeight());
}
} // namespace

Rects compute (const std::array<Rect, cardCount>& cards, bool fine) noexcept
{
    Rects out;
    layOutDeclick (out, contentOf (cards, declickCard), fine);
    layOutDenoise (out, contentOf (cards, denoiseCard), fine);
    layOutToneEq (out, contentOf (cards, toneEqCard), fine);
    layOutLevel (out, contentOf (cards, levelCard), fine);
    layOutDeess (out, contentOf (cards, deessCard), fine);
    layOutPause (out, contentOf (cards, pauseCard), fine);
    layOutOutput (out, contentOf (cards, outputCard), fine);
    return out;
}
} // namespace CardLayout
