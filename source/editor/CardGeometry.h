#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

// The slicing steps every card's layout is written in: "take n" is a slice of at most n
// from one side of what remains, so a card smaller than its nominal rows never gets
// negative sizes.
namespace CardGeometry
{
using Rect = juce::Rectangle<int>;

// A nominal height or width at the window's text scale: rows grow with their text at the
// larger sizes and keep their nominal size below 1 (the smallest text is held at 9 px).
inline int grown (int n, float textScale) { return (int) std::lround ((float) n * std::max (1.0f, textScale)); }

inline Rect takeTop (Rect& area, int n) { return area.removeFromTop (std::min (area.getHeight(), std::max (n, 0))); }
inline Rect takeBottom (Rect& area, int n) { return area.removeFromBottom (std::min (area.getHeight(), std::max (n, 0))); }
inline Rect takeLeft (Rect& area, int n) { return area.removeFromLeft (std::min (area.getWidth(), std::max (n, 0))); }
inline Rect takeRight (Rect& area, int n) { return area.removeFromRight (std::min (area.getWidth(), std::max (n, 0))); }

// Two halves: the left min(w, (w - 6) / 2) wide, a gap of up to 6, the right the rest.
inline std::pair<Rect, Rect> splitPair (Rect row)
{
    const int iw = row.getWidth();
    auto left = takeLeft (row, std::min (iw, (iw - 6) / 2));
    takeLeft (row, 6);
    return { left, row };
}

// A value bar left of a readout of width `readoutWidth`, a 6 gap between.
inline std::pair<Rect, Rect> barAndReadout (Rect row, int readoutWidth)
{
    auto readout = takeRight (row, std::min (row.getWidth(), readoutWidth));
    takeRight (row, 6);
    return { row, readout };
}

// Row height h, or less when `count` rows of h with their gaps would not fit: at the
// smallest window sizes the nominal rows overflow the card and the last one would be cut.
inline int fittedRowHeight (int available, int count, int h, int gap)
{
    return std::max (std::min (h, (available - (count - 1) * gap) / count), 0);
}

// Rows of height `h` (fitted) from the top of `area`, `gap` between them.
template <size_t N>
void stackFromTop (Rect& area, std::array<Rect*, N> rows, int h, int gap)
{
    h = fittedRowHeight (area.getHeight(), (int) N, h, gap);
    for (size_t i = 0; i < N; ++i)
    {
        if (i > 0)
            takeTop (area, gap);
        *rows[i] = takeTop (area, h);
    }
}

// Rows of height `h` (fitted) with `gap` between them as one block centred vertically in `area`.
template <size_t N>
void stackCentred (Rect area, std::array<Rect*, N> rows, int h, int gap)
{
    h = fittedRowHeight (area.getHeight(), (int) N, h, gap);
    const int block = std::min (area.getHeight(), (int) N * h + ((int) N - 1) * gap);
    Rect inner (area.getX(), area.getY() + (area.getHeight() - block) / 2, area.getWidth(), block);
    stackFromTop (inner, rows, h, gap);
}
} // namespace CardGeometry
