/*
 * Renders three display views and compares pixels with positions and colours worked out here from
 * the view's size, so a changed margin, level curve or ring order shows up as a wrong pixel. The
 * waveform and the spark view each draw from a ring whose write index marks the oldest entry,
 * which is also the next one to be replaced. Tests mostly set the ring and index directly; one
 * fills the waveform from a meter history in batches of limited size. The last test compares two
 * whole renderings with each other instead.
 */
#include "WidgetImages.h"

#include "dsp/MeterHistory.h"
#include "ui/BeforeAfterWaveform.h"
#include "ui/ClickSparkView.h"
#include "ui/NoiseProfileView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WidgetImages;

namespace
{
// True where nothing visible was drawn: the pixel is within 3 of the well's background.
// Coordinates are cut down to whole pixels, so 41.5 reads row 41.
bool isWell (const juce::Image& image, float x, float y) { return distance (image.getPixelAt ((int) x, (int) y), kWellBg) <= 3; }

int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }
} // namespace

TEST (NoiseProfileViewTest, PlaceholderLearningCurveAndBandHeights)
{
    constexpr int w = 200, h = 80;
    constexpr float ph = h - 8, bottom = ph + 4; // plot 6 .. 194 wide
    // Turns a height fraction into an image row, counted upwards from the plot's bottom at y = 76
    // over 72 px: 0.5 gives 40, and 0.04 gives 73.1.
    const auto yFor = [&] (float fraction) { return bottom - fraction * ph; };

    struct Case
    {
        const char* name;
        bool hasProfile, capturing, active;
        float bandDb;
        float expectedFraction; // < 0: placeholder text only
        juce::Colour ink;
    };
    // The fractions fit (dB + 95) / 70, held between 0.04 and 1: -60 dB gives 35 / 70 = 0.5, and
    // -10 dB would give 1.21 and stops at 1. The learning case fills the bands with 0 dB, which
    // would draw at the top, so its flat line at 33 / 70 shows that the bands are not used before
    // a profile exists. It is also inactive yet bright: learning overrides the dimming.
    const Case cases[] = {
        { "no profile", false, false, true, 0.0f, -1.0f, kTextDim },
        { "learning without a profile: flat at 33/70", false, true, false, 0.0f, 33.0f / 70.0f, kAccentBright },
        { "-120 dB band at 4 %", true, false, true, -120.0f, 0.04f, kAccentBright },
        { "-95 dB also at 4 %", true, false, true, -95.0f, 0.04f, kAccentBright },
        { "-60 dB at half", true, false, true, -60.0f, 0.5f, kAccentBright },
        { "-25 dB and above at the top", true, false, true, -10.0f, 1.0f, kAccentBright },
        { "denoiser off: dimmed", true, false, false, -60.0f, 0.5f, kTextDim },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoiseProfileView view;
        view.hasProfile = c.hasProfile;
        view.capturing = c.capturing;
        view.active = c.active;
        // All bands are equal, so the curve is level and can be measured in any column.
        view.profileDb.fill (c.bandDb);
        const auto image = render (view, w, h);
        keep (image, juce::String ("noise-profile-") + juce::String (c.expectedFraction));

        if (c.expectedFraction < 0.0f)
        {
            EXPECT_EQ (countNear (image, image.getBounds(), kAccentBright, 80), 0);
            EXPECT_GT (countNear (image, { 50, 30, 100, 20 }, kTextDim, 30), 20) << "the placeholder text";
            EXPECT_TRUE (isWell (image, 8, 40)) << "no curve";
            continue;
        }
        for (const int x : { 8, 100, 192 })
            EXPECT_NEAR (meanRowOf (image, x, c.ink, 70), yFor (c.expectedFraction), 1.0f) << "column " << x;
        // A curve at the top lies at y = 4, and a probe 4 px above it would land on the image's
        // first row, outside the plot.
        if (c.expectedFraction < 0.9f)
        {
            EXPECT_TRUE (pixelNear (image, 100, yFor (c.expectedFraction) - 4, kWellBg, 3)) << "nothing above";
        }
        // At 4 % the curve runs at y = 73.1, too close to the probe at y = 74 to tell the fill
        // from the line.
        if (c.expectedFraction > 0.2f)
        {
            EXPECT_TRUE (pixelNear (image, 100, bottom - 2, onWell (c.ink.withAlpha ((juce::uint8) 0x3D)), 3))
                << "filled below";
        }
    }
}

TEST (BeforeAfterWaveformTest, EnvelopeHeightsOrderAndColours)
{
    constexpr int w = 223, h = 106; // one point per pixel: x = 2 + i
    // For this size the plot is 100 high, its centre at y = 53 and the half amplitude 46, so a
    // full envelope spans y = 7 to 99.
    constexpr float ph = h - 6, yc = 3 + ph / 2, amplitude = 0.46f * ph;

    const auto filled = [] (float peak) {
        MeterPoint p;
        p.inPeak = p.outPeak = peak;
        return p;
    };

    BeforeAfterWaveform view;
    // Silence, and anything at or below -54 dBFS, is a flat line on the centre.
    for (const float quiet : { 0.0f, 0.00001f, 0.0019f })
    {
        // 0.0019 is about -54.4 dBFS, just under the limit, and 0 has no finite decibel value, so
        // it must be caught before it can spoil the drawing.
        SCOPED_TRACE (quiet);
        view.ring.fill (filled (quiet));
        const auto image = render (view, w, h);
        for (const int x : { 10, 110, 210 })
        {
            EXPECT_FALSE (isWell (image, x, yc)) << "centre line at column " << x;
            EXPECT_TRUE (isWell (image, x, yc - 3));
            EXPECT_TRUE (isWell (image, x, yc + 3));
        }
    }

    // 0 dBFS and louder reach the half amplitude and no further.
    for (const bool after : { true, false })
    {
        SCOPED_TRACE (after ? "with after" : "before only");
        view.showAfter = after;
        // A peak of 2 is about +6 dBFS. The probes 2 px either side of the full height show that
        // it is held there and does not spill over.
        view.ring.fill (filled (2.0f));
        const auto image = render (view, w, h);
        keep (image, juce::String ("waveform-full-") + (after ? "after" : "before"));
        EXPECT_TRUE (isWell (image, 110, yc - amplitude - 2));
        EXPECT_FALSE (isWell (image, 110, yc - amplitude + 2));
        EXPECT_TRUE (isWell (image, 110, yc + amplitude + 2));
        EXPECT_FALSE (isWell (image, 110, yc + amplitude - 2));
        if (! after)
        {
            // Drawn alone, the silver has alpha 0x85, denser than the 0x3C veil it becomes over
            // the after envelope further down.
            EXPECT_TRUE (pixelNear (image, 110, yc - amplitude / 4, onWell (kOrigSilver.withAlpha ((juce::uint8) 0x85)), 3));
        }
    }

    // Before in silver over the after in the accent: input at -20 dBFS, output at 0 dBFS.
    view.showAfter = true;
    MeterPoint mixed;
    mixed.inPeak = 0.1f;
    mixed.outPeak = 1.0f;
    view.ring.fill (mixed);
    // The level curve places -20 dBFS at (-20 + 54) / 54 = 0.63 of the range, and raising that to
    // 1.85 gives about 0.42. The input envelope is therefore about 19.5 px high against the
    // output's 46.
    const float inputLevel = std::pow (34.0f / 54.0f, 1.85f);
    auto image = render (view, w, h);
    keep (image, "waveform-before-after");
    // The output's fill: bright at the plot's top and bottom, the middle accent at its centre.
    const auto outputAt = [&] (float y) {
        // Takes the centre of the pixel row, removes the 3 px margin and measures along the plot.
        // t is 0 at either edge and 1 in the middle: row 20 gives position 0.175 and t = 0.35.
        const float position = (y + 0.5f - 3.0f) / ph, t = position < 0.5f ? position / 0.5f : (1.0f - position) / 0.5f;
        return onWell (PixelProbe::lerp (kAccentBright.withAlpha ((juce::uint8) 0xC2), kAccentMid.withAlpha ((juce::uint8) 0x99), t));
    };
    // Halfway between the two envelopes' edges, at y = 20.2, where only the output is drawn.
    const float outsideInput = yc - 0.5f * (1.0f + inputLevel) * amplitude;
    // About halfway from the centre line to the input's edge, at y = 44.2, where both overlap. The
    // probe coordinates are cut to whole rows below, so that the gradient is worked out for the
    // row actually read.
    const float insideInput = yc - 0.5f * inputLevel * amplitude + 1.0f;
    EXPECT_TRUE (pixelNear (image, 110, outsideInput, outputAt ((float) (int) outsideInput), 4)) << "after alone";
    EXPECT_TRUE (pixelNear (image, 110, insideInput,
                            PixelProbe::over (juce::Colour (0x3CCBD5E1), outputAt ((float) (int) insideInput)), 4))
        << "the before veil on top";

    // Newest at the right, oldest at the left.
    view.ring.fill (filled (0.0f));
    // With the write index at 37, slot 37 is the oldest point and lands at x = 2, while slot 36 is
    // the newest and lands at x = 2 + 219 = 221. One loud point in a silent ring shows which end
    // it was drawn at.
    view.writeIndex = 37;
    view.ring[36] = filled (1.0f); // newest
    image = render (view, w, h);
    EXPECT_FALSE (isWell (image, 220, yc - amplitude / 4));
    EXPECT_TRUE (isWell (image, 110, yc - amplitude / 2 + 3));
    EXPECT_TRUE (isWell (image, 6, yc - amplitude / 2 + 3));
    view.ring[36] = filled (0.0f);
    view.ring[37] = filled (1.0f); // oldest
    image = render (view, w, h);
    EXPECT_FALSE (isWell (image, 2, yc - amplitude / 4));
    EXPECT_TRUE (isWell (image, 218, yc - amplitude / 2 + 3));
}

TEST (BeforeAfterWaveformTest, AppendsTheMeterHistorysPointsAroundTheRingsEnd)
{
    MeterHistory history;
    history.prepare (48000.0);
    const int pointsWaiting = 100;
    // Fills exactly 100 whole points before anything is read, so the batches below are 64, 36 and
    // then none.
    for (int i = 0; i < pointsWaiting * history.getSamplesPerPoint(); ++i)
        history.addSample (0.5f, 0.25f, 3.0f);

    BeforeAfterWaveform view;
    // Starting at 200, the first 20 points fill slots 200 to 219 and the next goes to slot 0. The
    // index moves to 44 after the first batch and to 80 after the second.
    view.writeIndex = 200; // wraps past the ring's end
    std::array<MeterPoint, BeforeAfterWaveform::kMaxPointsPerDrain> drained {};
    const auto drain = [&] {
        const int n = history.readPoints (drained.data(), BeforeAfterWaveform::kMaxPointsPerDrain);
        view.appendPoints (drained.data(), n);
        return n;
    };
    EXPECT_EQ (drain(), 64);
    EXPECT_EQ (view.writeIndex, (200 + 64) % BeforeAfterWaveform::kPoints);
    EXPECT_EQ (drain(), 36);
    // An empty read is still passed to appendPoints, and it must leave the index where it was.
    EXPECT_EQ (drain(), 0);
    EXPECT_EQ (view.writeIndex, (200 + 100) % BeforeAfterWaveform::kPoints);
    EXPECT_FLOAT_EQ (view.ring[219].inPeak, 0.5f);
    EXPECT_FLOAT_EQ (view.ring[0].outPeak, 0.25f);
    EXPECT_FLOAT_EQ (view.ring[(200 + 99) % 220].inPeak, 0.5f);
    // Slot 80 is the one after the last point written, so a single point too many would show here.
    EXPECT_FLOAT_EQ (view.ring[(200 + 100) % 220].inPeak, 0.0f) << "nothing past the last point";
}

TEST (ClickSparkViewTest, SparksAboveTheThresholdFadeWithAge)
{
    constexpr int w = 205, h = 60; // slots 3 px apart from x = 8
    constexpr float ph = h - 12, yc = 6 + ph / 2, half = 0.44f * ph;
    const auto sparkInk = [] (const juce::Image& image, int slot) {
        // The core is 1.6 px wide around x: read the brighter of its two columns.
        const int x = 8 + 3 * slot;
        // Reads halfway up a full spark, at row 19. A spark of 0.5 ends at about that height, so
        // this helper suits only sparks of full strength.
        const int y = (int) (yc - half / 2);
        return std::max (brightness (image.getPixelAt (x - 1, y)), brightness (image.getPixelAt (x, y)));
    };

    ClickSparkView view;
    view.sparks.fill (0.05f);
    auto image = render (view, w, h);
    // The centre line runs from x = 8 to 197, which is w - 16 = 189 pixels; all the rest of the
    // inner area must be bare well, so 0.05 draws no spark.
    EXPECT_EQ (countNear (image, { 4, 4, w - 8, h - 8 }, kWellBg, 3), (w - 8) * (h - 8) - (w - 16))
        << "only the centre line is drawn";

    view.sparks.fill (0.0f);
    // A slot on screen is the ring index minus the write index, wrapped at 64: index 10 is slot 0
    // at the left, index 9 is slot 63 at x = 197, and index 40 is slot 30.
    view.writeIndex = 10;
    view.sparks[10] = 1.0f; // oldest
    view.sparks[9] = 1.0f;  // newest
    view.sparks[40] = 0.5f;
    image = render (view, w, h);
    keep (image, "click-sparks");
    const int wellInk = brightness (kWellBg);
    EXPECT_GT (sparkInk (image, 63), sparkInk (image, 0)) << "the newest is brighter";
    EXPECT_GT (sparkInk (image, 0), wellInk + 30) << "the oldest still shows";
    EXPECT_TRUE (isWell (image, 8 + 3 * 63, yc + half + 3)) << "a spark spans yc +/- v H only";
    EXPECT_FALSE (isWell (image, 8 + 3 * 63, yc + half - 2));
    const int halfSlot = 40 - 10;
    EXPECT_TRUE (isWell (image, 8 + 3 * halfSlot + 2, yc - half * 0.5f - 3)) << "a 0.5 spark reaches half height";
    EXPECT_FALSE (isWell (image, 8 + 3 * halfSlot, yc - half * 0.25f));
    EXPECT_GT (brightness (image.getPixelAt (8 + 3 * 63, (int) (yc - half))), wellInk + 200) << "white tip";

    view.active = false;
    // Same sparks and ages as the last image, so a darker newest spark can only come from the
    // inactive state.
    const auto dimmed = render (view, w, h);
    EXPECT_LT (sparkInk (dimmed, 63), sparkInk (image, 63));
}

// Given its window's backdrop, the waveform is opaque and paints its corners (and the column
// its well's fill leaves a 256th short) from it: the picture must equal the window painting
// its backdrop under a transparent waveform, at 1x and 2x, for even and odd heights.
TEST (BeforeAfterWaveformTest, CornersFromTheWindowsBackdropLookAsTheWindowUnderneath)
{
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // The backdrop is stored in device pixels. Shrinking it by the scale cancels the
            // scaling of the graphics context, so it lands pixel for pixel.
            g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / scale));
        }
        juce::Image backdrop;
        float scale = 1.0f;
        BeforeAfterWaveform waveform;
    };

    for (const float scale : { 1.0f, 2.0f })
        for (const int height : { 106, 107 })
        {
            SCOPED_TRACE (juce::String (scale) + "x, height " + juce::String (height));
            Window window;
            window.setSize (420, 160);
            window.scale = scale;
            window.addAndMakeVisible (window.waveform);
            // The offset from the window's corner matters: a waveform that read the backdrop from
            // its own origin would pick up the wrong part of the gradient.
            window.waveform.setBounds (17, 23, 371, height);
            // A backdrop unlike the well everywhere, and different in every corner.
            window.backdrop = juce::Image (juce::Image::RGB, (int) (420 * scale), (int) (160 * scale), false);
            {
                juce::Graphics g (window.backdrop);
                g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0.0f, 0.0f, juce::Colours::teal,
                                                         420 * scale, 160 * scale, false));
                g.fillAll();
            }
            // Loud at both ends, so that the envelopes reach the corners' rows.
            for (int i = 0; i < BeforeAfterWaveform::kPoints; ++i)
            {
                // Three points at either end are at full level; between them the peak climbs from
                // about 0.06 to 0.91.
                const float peak = (i < 3 || i > BeforeAfterWaveform::kPoints - 4) ? 1.0f : 0.05f + 0.004f * (float) i;
                auto& point = window.waveform.ring[(size_t) i];
                point.inPeak = peak;
                point.outPeak = 0.7f * peak;
            }

            const auto paint = [&] {
                // The image starts out transparent, so any pixel that neither the window nor the
                // waveform paints stays empty and counts as a difference.
                juce::Image image (juce::Image::ARGB, (int) (420 * scale), (int) (160 * scale), true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                window.paintEntireComponent (g, true);
                return image;
            };
            // JUCE leaves out the part of a parent that an opaque child covers, so in this pass
            // the corners come from the waveform itself. After the call with null the window
            // paints beneath it again.
            window.waveform.paintCornersFrom (&window.backdrop);
            ASSERT_TRUE (window.waveform.isOpaque());
            const auto fromBackdrop = paint();
            window.waveform.paintCornersFrom (nullptr);
            ASSERT_FALSE (window.waveform.isOpaque());
            const auto underneath = paint();

            // No tolerance here: one differing pixel fails the test, including a rounding
            // difference in an edge blend.
            int differing = 0;
            for (int y = 0; y < underneath.getHeight(); ++y)
                for (int x = 0; x < underneath.getWidth(); ++x)
                    differing += fromBackdrop.getPixelAt (x, y) != underneath.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
}
