/*
 * Checks three level meters by setting their public fields, rendering them off screen and probing
 * single pixels. Each test repeats the meter's scale as a small formula from decibels to pixels,
 * so a probe can sit just inside or just outside the place where a bar should end. Pixels that
 * match the well colour count as empty. The cases centre on the ends of the scales, very short
 * bars, and the colours of inactive meters.
 */
#include "WidgetImages.h"

#include "ui/GrBarMeter.h"
#include "ui/LufsTargetMeter.h"
#include "ui/SmoothOutputMeter.h"

#include <gtest/gtest.h>

using namespace WidgetImages;

namespace
{
// Coordinates are truncated to a pixel, so x 2.5 reads column 2. A channel difference of up to 3
// still counts as empty.
bool isWell (const juce::Image& image, float x, float y) { return distance (image.getPixelAt ((int) x, (int) y), kWellBg) <= 3; }
} // namespace

TEST (GrBarMeterTest, BarLengthFollowsTheReductionWithoutSliverOrOverflow)
{
    constexpr int w = 202, h = 12; // bar length = fraction * 200
    struct Case
    {
        float rangeDb, valueDb;
        float expectedLength; // 0: nothing drawn
    };
    // Lengths follow value / range x 200, so 8 dB of 16 gives 100 px. With the range of 0.5 raised
    // to 1, 0.9 dB gives 180 px.
    const Case cases[] = {
        { 16.0f, 0.0f, 0.0f },
        { 16.0f, 0.08f, 0.0f },  // 1.0 px: no sliver
        { 16.0f, 0.096f, 1.2f }, // just over a pixel: drawn
        { 16.0f, 8.0f, 100.0f },
        { 12.0f, 3.0f, 50.0f },
        { 0.5f, 0.9f, 180.0f },    // a range below 1 dB divides by 1
        { 16.0f, 100.0f, 200.0f }, // over the range: full, not beyond
        { 16.0f, -4.0f, 0.0f },
    };
    // A meter left at its defaults supplies the outline colour that the right edge is compared
    // with.
    GrBarMeter emptyMeter;
    const auto empty = render (emptyMeter, w, h);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rangeDb) + " / " + juce::String (c.valueDb));
        GrBarMeter meter (c.rangeDb);
        meter.valueDb = c.valueDb;
        const auto image = render (meter, w, h);
        if (c.expectedLength == 0.0f)
        {
            for (int x = 1; x < w - 1; ++x)
                ASSERT_TRUE (isWell (image, x, h / 2)) << "column " << x;
            continue;
        }
        EXPECT_FALSE (isWell (image, 1, h / 2)) << "bar starts at the left";
        // For the 1.2 px bar this probe would land at x 0.2, on the outline, so short bars skip
        // it.
        if (c.expectedLength >= 4.0f)
        {
            EXPECT_FALSE (isWell (image, 1 + c.expectedLength - 2, h / 2)) << "bar reaches its length";
        }
        // A full bar of 200 px would put this probe at x 203, outside the 202 px image.
        if (c.expectedLength <= 196.0f)
        {
            EXPECT_TRUE (isWell (image, 1 + c.expectedLength + 2, h / 2)) << "and stops there";
        }
        EXPECT_EQ (distance (image.getPixelAt (w - 1, h / 2), empty.getPixelAt (w - 1, h / 2)), 0)
            << "the right outline column stays the well's";
    }

    GrBarMeter inactive (16.0f);
    inactive.valueDb = 8.0f;
    inactive.active = false;
    const auto image = render (inactive, w, h);
    EXPECT_TRUE (pixelNear (image, 50, h / 2, onWell (kTextDim.withAlpha ((juce::uint8) 0x66)), 2));
}

TEST (SmoothOutputMeterTest, ColoursBelongToAbsoluteLevelsAndThePeakLineTurnsRed)
{
    constexpr int w = 30, h = 208; // inner column 4 .. 204: 200 px for 49 dB
    // The scale runs from +1 dB at y 4 down to -48 dB at y 204, so -20 dB lies at 204 - 28 / 49 x
    // 200, about 89.7.
    const auto yFor = [] (float dB) { return 204.0f - (dB + 48.0f) / 49.0f * 200.0f; };

    SmoothOutputMeter meter;
    meter.levelDb = 6.0f; // above +1 dB: the full column and no further
    // Puts the ceiling mark near y 192, away from the rows probed below.
    meter.ceilingDb = -45.0f;
    auto image = render (meter, w, h);
    keep (image, "output-meter-full");
    EXPECT_TRUE (pixelNear (image, w / 2, 4.5f, kClipRed, 8)) << "red at the top";
    EXPECT_TRUE (isWell (image, w / 2, 2.5f)) << "nothing above the column";
    EXPECT_TRUE (pixelNear (image, w / 2, yFor (0.6f), kClipRed, 8));
    EXPECT_TRUE (pixelNear (image, w / 2, yFor (-1.0f), PixelProbe::lerp (kWarnAmber, kClipRed, 0.14f), 14))
        << "amber near full scale";
    // -20 dB is 28 / 49 = 0.571 of the column's height. Dividing by 0.58 gives its place in the
    // lower gradient, which reaches kAccent at that height.
    EXPECT_TRUE (pixelNear (image, w / 2, yFor (-20.0f), PixelProbe::lerp (kAccentDim, kAccent, 0.571f / 0.58f), 12));

    meter.levelDb = -20.0f; // the same level shows the same colour in a shorter bar
    image = render (meter, w, h);
    EXPECT_TRUE (pixelNear (image, w / 2, yFor (-20.5f), PixelProbe::lerp (kAccentDim, kAccent, 0.561f / 0.58f), 12));
    EXPECT_TRUE (isWell (image, w / 2, yFor (-18.0f)));

    meter.active = false;
    image = render (meter, w, h);
    EXPECT_TRUE (pixelNear (image, w / 2, yFor (-30.0f), onWell (kOrigSilver.withAlpha ((juce::uint8) 0x4C)), 2));

    struct PeakCase
    {
        float peakDb;
        bool drawn;
        juce::Colour colour;
    };
    // The limits are strict: a peak of exactly -47.5 is not drawn, and one of exactly 0 dB is
    // still white.
    const PeakCase peaks[] = { { -47.6f, false, {} }, { -47.5f, false, {} }, { -30.0f, true, kTextWhite }, { 0.0f, true, kTextWhite }, { 0.5f, true, kClipRed } };
    for (const auto& p : peaks)
    {
        SCOPED_TRACE (p.peakDb);
        SmoothOutputMeter m;
        m.peakDb = p.peakDb;
        m.ceilingDb = -40.0f;
        const auto peakImage = render (m, w, h);
        // A 2 px line centred on y(peak): the row under the centre is fully covered.
        const float y = std::min (yFor (p.peakDb), 203.0f);
        if (p.drawn)
        {
            EXPECT_TRUE (pixelNear (peakImage, w / 2, y, p.colour, 8));
        }
        else
        {
            // The searched rows, 150 to 203, include y 202, where a line at -47.5 dB would fall.
            EXPECT_EQ (countNear (peakImage, { 4, 150, w - 8, 54 }, kTextWhite, 60), 0);
        }
    }

    SmoothOutputMeter ceilingMark;
    ceilingMark.ceilingDb = -12.0f;
    image = render (ceilingMark, w, h);
    EXPECT_TRUE (pixelNear (image, 1.5f, yFor (-12.0f), kAccentLight, 8)) << "the mark spans the full width";
    ceilingMark.active = false;
    image = render (ceilingMark, w, h);
    EXPECT_TRUE (pixelNear (image, w / 2, yFor (-12.0f), kTextDim, 8));
}

TEST (LufsTargetMeterTest, BarAndTargetMarkOnTheLoudnessScale)
{
    constexpr int w = 182, h = 10; // 180 px for -42 .. -6 dB: 5 px per dB
    // For example, -24 dB gives 1 + 18 x 5 = 91 and -16 dB gives 131. Levels outside the scale
    // clamp to x 1 or 181.
    const auto xFor = [] (float dB) { return 1.0f + std::clamp ((dB + 42.0f) / 36.0f, 0.0f, 1.0f) * 180.0f; };

    LufsTargetMeter meter;
    meter.levelDb = -24.0f;
    meter.targetDb = -16.0f;
    auto image = render (meter, w, h);
    keep (image, "lufs-meter");
    EXPECT_TRUE (pixelNear (image, xFor (-16.0f), h / 2, kTextWhite, 4)) << "target mark";
    EXPECT_FALSE (isWell (image, xFor (-24.0f) - 2, h / 2));
    EXPECT_TRUE (isWell (image, xFor (-24.0f) + 2, h / 2));

    meter.levelDb = -41.85f; // 0.75 px: no sliver
    meter.targetDb = -60.0f; // clamped to the left end
    image = render (meter, w, h);
    EXPECT_TRUE (isWell (image, 2.5f, h / 2));
    // The clamped mark is centred on x 1, so it covers column 0 while column 2, checked above,
    // stays empty.
    EXPECT_TRUE (pixelNear (image, 0.5f, 1, kTextWhite, 4));

    meter.levelDb = 0.0f;
    meter.targetDb = -23.0f;
    meter.active = false;
    image = render (meter, w, h);
    // The level of 0 dB clamps to the right end, so both this column, 61, and column 179 must show
    // the inactive fill, clear of the target mark at 96.
    EXPECT_TRUE (pixelNear (image, xFor (-30.0f), h / 2, onWell (kTextDim.withAlpha ((juce::uint8) 0x66)), 2));
    EXPECT_TRUE (pixelNear (image, w - 3, h / 2, onWell (kTextDim.withAlpha ((juce::uint8) 0x66)), 2))
        << "a level above -6 fills to the end";
    EXPECT_TRUE (pixelNear (image, xFor (-23.0f), h / 2, kTextMuted, 4));
}
