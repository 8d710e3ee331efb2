/*
 * Turns a window size and a text scale into the rectangles the editor places, with no component
 * involved. compute() fills one Rectangles value from the top down: the header, the analysis band,
 * then four columns of cards. Sizes are mostly the smaller of a wished size and the space still
 * left, so a small window squeezes pieces instead of overlapping them. The width helpers supply
 * the scale and the opening size that go into it.
 */
#include "editor/EditorLayout.h"
#include "editor/CardGeometry.h"

#include <algorithm>
#include <cmath>

namespace EditorLayout
{
namespace
{
using Rect = juce::Rectangle<int>;

int nearest (double x) { return (int) std::lround (x); }

// A slice of at most n from the top (or bottom) of `area`; `area` keeps the rest.
void layoutHeader (Rectangles& out, int W, int H, float s)
{
    const int hh = std::min (H, 56);
    const int c = hh / 2;
    // The width stays 96 until the scale passes about 1.11, then grows with it: at 1.5 it is 1.35
    // * 96, rounded to 130.
    out.masterButton = { 214, c - 14, nearest (std::max (1.0, 0.9 * s) * 96.0), 28 };
    out.settingsButton = { W - 48, c - 16, 32, 32 };
    const int mw = nearest (std::max (1.0, 0.96 * s) * 128.0);
    out.monoButton = { out.settingsButton.getX() - mw - 8, c - 14, mw, 28 };

    // The centred run is 369 wide: 294 for the presets, 6, undo at 32, 5 and redo at 32. At width
    // 1140 it starts at 385; in a narrow window it moves right to stay 14 clear of the master
    // button.
    const int gx = std::max ((W - 369) / 2, out.masterButton.getRight() + 14);
    const int gy = c - 16;
    out.presetGroup = { gx, gy, 294, 32 };
    out.prevPreset = { gx, gy, 28, 32 };
    out.nextPreset = { gx + 266, gy, 28, 32 };
    out.presetTrigger = { gx + 28, gy, 238, 32 };
    out.undo = { gx + 300, gy, 32, 32 };
    out.redo = { out.undo.getRight() + 5, gy, 32, 32 };
}

// Lays out the band's inside; returns the band height f.
void layoutAnalysisBand (Rectangles& out, int cw, int f, float s)
{
    const int g = f < 13 ? 0 : f - 12;
    const int az = std::min (g, CardGeometry::grown (24, s)); // the rows grow with their text
    const int aw = std::max (cw, 20) - 20;
    const int sw = std::min (aw, 146);
    // The right edge lies 10 inside the band, which starts at 14: 14 + cw - 10 - sw is cw - sw +
    // 4.
    out.statusLabel = { std::max (cw, 20) - sw + 4, 72, sw, az };

    const int ch = std::min (g, CardGeometry::grown (10, s));
    int r = aw - sw - std::min (aw - sw, 12);
    static constexpr int nominal[statCount] = { 88, 88, 86, 74 }; // IN, OUT, TRUE PEAK, FLOOR
    // Working from the right means a narrow band takes width from IN first and from FLOOR last.
    for (int i = statCount - 1; i >= 0; --i)                      // laid right to left
    {
        const int k = std::min (r, nearest (s * nominal[i]));
        r -= k;
        out.statCaptions[(size_t) i] = { r + 24, 72, k, ch };
        out.statReadouts[(size_t) i] = { r + 24, 72 + ch, k, az - ch };
        r -= std::min (r, 10);
    }

    const int gw = std::min (g - az, 5);
    out.waveform = { 24, 72 + az + gw, aw, g - az - gw };
}
} // namespace

float textScaleFor (int width) noexcept
{
    return std::clamp ((float) std::max (width, minWidth) / (float) defaultWidth, 0.85f, 1.85f);
}

int openingWidthFor (int storedWidth) noexcept
{
    if (storedWidth < minWidth)
        return defaultWidth;
    return std::min (storedWidth, maxWidth);
}

// 1680 / 1.748... is 960.84: taken to the nearest it would be 961, one above the window's
// own limit, so the result is held at the maximum height.
int heightForWidth (int width) noexcept { return std::min (nearest ((double) width / aspectRatio), maxHeight); }

Rectangles compute (int W, int H, float s) noexcept
{
    Rectangles out;
    layoutHeader (out, W, H, s);

    const int cw = std::max (W - 28, 0);
    const int e = std::max (H - 56, 20) - 20;
    // At height 652, e is 576 and 0.235 of it is 135, inside 114 to 178.
    const int f = std::min (e, std::max (114, std::min (178, (int) (e * 0.235))));
    out.cards[analysisBand] = { 14, 66, cw, f };
    layoutAnalysisBand (out, cw, f, s);

    const int gb = std::min (e - f, 10);
    const int y1 = 66 + f + gb;

    // Four columns with 10 px gaps; the last takes what remains.
    const int q = (cw - 30) / 4;
    std::array<int, 4> colX {}, colW {};
    int remaining = cw, x = 14;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
        {
            const int gap = std::min (remaining, 10);
            remaining -= gap;
            x += gap;
        }
        // At width 1140, cw is 1112 and q is 270; the last column gets 272, so the columns end
        // flush with the band.
        colW[(size_t) i] = i < 3 ? std::min (remaining, q) : remaining;
        colX[(size_t) i] = x;
        remaining -= colW[(size_t) i];
        x += colW[(size_t) i];
    }

    const int t = e - f - gb;
    const int u = std::min (t, (t - 10) / 2);
    const int gr = std::min (t - u, 10);
    const int y2 = y1 + u + gr;
    const int lower = t - u - gr;
    for (int col = 0; col < 3; ++col)
    {
        // Columns 0, 1 and 2 hold cards 1 and 2, 3 and 4, 5 and 6, so this relies on the order of
        // the Card enum.
        out.cards[(size_t) (1 + 2 * col)] = { colX[(size_t) col], y1, colW[(size_t) col], u };
        out.cards[(size_t) (2 + 2 * col)] = { colX[(size_t) col], y2, colW[(size_t) col], lower };
    }

    const int v = std::min (t, std::max (66, std::min (94, (int) (t * 0.185))));
    const int x4 = colX[3], c4 = colW[3];
    // Anchored to the bottom edge; the output card gets the rest. With t at 431, v is 79 and the
    // output card is 431 - 79 - 10 = 342 high.
    out.cards[flipCard] = { x4, 66 + e - v, c4, v };
    out.cards[outputCard] = { x4, y1, c4, t - v - std::min (t - v, 10) };
    return out;
}

} // namespace EditorLayout
