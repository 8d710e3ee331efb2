/*
 * Checks the tone EQ curve in two halves: where a given response is drawn, and which response the
 * settings give. The drawing tests fill responseDb by hand, render the view and look for the
 * curve's colour in single columns. The settings tests go through showSettings and compare
 * responseDb with a high-pass formula worked out here, independently of the view. The view
 * remembers the sample rate between calls, so the order of the showSettings calls matters in the
 * last test.
 */
#include "WidgetImages.h"

#include "editor/EditorFeeds.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "ui/EqCurveView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WidgetImages;

namespace
{
constexpr int kW = 240, kH = 120;
// Plot of a 240 x 120 view: 6 .. 234 wide, 5 .. 115 high, 0 dB at 60.
constexpr float kPh = kH - 10, kYc = 5 + kPh / 2, kBottom = 5 + kPh;

// Pixel row of a level: 9 dB is 0.46 of the plot height, or 50.6 px, so +3 dB lies 16.9 px above
// the zero line, at 43.1. It does not clamp, so the cases pass levels that are already limited.
float yForDb (float dB) { return kYc - dB / 9.0f * 0.46f * kPh; }

// Takes the value in the parameter's own units and converts it, since the host setter expects 0 to
// 1. The id must exist, because the looked-up pointer is used unchecked.
void setPlain (MarloProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Level of an ideal analogue third-order high-pass, from its power x^6 / (1 + x^6). At the corner
// this gives -3.0 dB; at 35 Hz with an 80 Hz corner, x^6 is 0.0070 and the level -21.6 dB. The
// frequency must be above zero, or the logarithm has no finite value.
double butterworthThirdOrderDb (double hz, double cornerHz)
{
    const auto x6 = std::pow (hz / cornerHz, 6.0);
    return 10.0 * std::log10 (x6 / (1.0 + x6));
}
} // namespace

TEST (EqCurveViewTest, CurveHeightFollowsTheLevelScaleAndItsClamps)
{
    struct Case
    {
        float responseDb, expectedY;
    };
    // +7 dB and more: 0.36 ph above the 0 dB line, never the top edge; below about
    // -9.8 dB the curve is pinned to the bottom of the plot.
    const Case cases[] = {
        { 10.0f, yForDb (7.0f) },
        { 7.0f, yForDb (7.0f) },
        { 3.0f, yForDb (3.0f) },
        { 0.0f, kYc },
        { -9.0f, yForDb (-9.0f) },
        { -9.9f, kBottom },
        { -12.0f, kBottom },
        { -40.0f, kBottom },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.responseDb);
        EqCurveView view;
        view.responseDb.fill (c.responseDb);
        const auto image = render (view, kW, kH);
        keep (image, "eq-curve-" + juce::String (c.responseDb));

        for (const int x : { 40, 120, 200 })
            EXPECT_NEAR (meanRowOf (image, x, kAccentBright), c.expectedY, 1.0f) << "column " << x;
        // The fill is probed 5 px under the curve, so the curve needs that much room above the
        // bottom at 115. The -9 dB case, at 110.6, is left out along with the pinned ones.
        if (c.expectedY < kBottom - 6)
        {
            EXPECT_TRUE (pixelNear (image, 120, c.expectedY + 5, onWell (kAccentBright.withAlpha ((juce::uint8) 0x2E))));
        }
        EXPECT_TRUE (pixelNear (image, 120, c.expectedY - 5, kWellBg));
        EXPECT_TRUE (pixelNear (image, 120, 6, kWellBg)) << "nothing reaches the top edge";
    }
}

TEST (EqCurveViewTest, FollowsTheParametersAndIsFlatWhileOffOrLearning)
{
    MarloProcessor processor;
    setPlain (processor, ParamId::eqOn, 1.0f);
    setPlain (processor, ParamId::eqClean, 1.0f);
    setPlain (processor, ParamId::eqDeMud, 0.0f);
    setPlain (processor, ParamId::eqPresence, 0.0f);
    setPlain (processor, ParamId::eqAir, 0.0f);
    setPlain (processor, ParamId::eqHpfHz, 80.0f);

    EqCurveView view;
    // What the tone EQ card does each tick: the settings as the window reads them.
    const auto sync = [&] { view.showSettings (EditorFeeds::read (processor).toneEq, processor.getEffectiveSampleRate()); };
    sync();
    // Only the clean-up high-pass: a third-order Butterworth at 80 Hz.
    EXPECT_NEAR (view.responseDb.front(), butterworthThirdOrderDb (35.0, 80.0), 0.3);
    EXPECT_NEAR (view.responseDb[24], butterworthThirdOrderDb (EqCurveView::curveFrequencyHz (24), 80.0), 0.1);
    // The first point is compared at 35 Hz above, so the 49 points with index 0 to 48 run from 35
    // Hz to 18 kHz.
    EXPECT_NEAR (EqCurveView::curveFrequencyHz (48), 18000.0, 0.01);

    struct Case
    {
        const char* name;
        bool eqOn, cleanOn;
        bool learning;
    };
    // Each case has a single cause for the flat line: the EQ switch with its band still on,
    // learning with both switches on, and an EQ that is on with no band left to act.
    const Case flatCases[] = { { "EQ off", false, true, false },
                               { "learning", true, true, true },
                               { "only band switched off", true, false, false } };
    // With no audio running the learn button starts learning at once and ends it at once.
    auto setLearning = [&] (bool learning) {
        // The processor offers only a toggle, so it is called just when the state differs; a
        // second call would end the learning that the first began.
        if (processor.noiseLearning.isCapturing() != learning)
            processor.toggleNoiseLearning();
        // A failed ASSERT returns from this lambda only, and the test itself goes on.
        ASSERT_EQ (processor.noiseLearning.isCapturing(), learning);
    };
    for (const auto& c : flatCases)
    {
        SCOPED_TRACE (c.name);
        setPlain (processor, ParamId::eqOn, c.eqOn ? 1.0f : 0.0f);
        setPlain (processor, ParamId::eqClean, c.cleanOn ? 1.0f : 0.0f);
        setLearning (c.learning);
        sync();
        for (const float dB : view.responseDb)
            ASSERT_NEAR (dB, 0.0f, 1.0e-4f);

        const auto image = render (view, kW, kH);
        // Columns 7 and 232 lie just inside the plot's sides, so the line must be flat over its
        // full width.
        for (const int x : { 7, 120, 232 })
            EXPECT_NEAR (meanRowOf (image, x, kAccentBright), kYc, 1.0f) << "column " << x;
    }

    // Back on: the curve drops at the low end again.
    setPlain (processor, ParamId::eqOn, 1.0f);
    // The last flat case left this band off. With it on, the 80 Hz corner set at the start should
    // give about -21.6 dB at 35 Hz.
    setPlain (processor, ParamId::eqClean, 1.0f);
    setLearning (false);
    sync();
    EXPECT_LT (view.responseDb.front(), -15.0f);
}

TEST (EqCurveViewTest, InactiveCurveIsDimmed)
{
    EqCurveView view;
    view.active = false;
    view.responseDb.fill (3.0f);
    const auto image = render (view, kW, kH);
    // Being inactive changes the colours but not the shape: the curve is still at the row for 3
    // dB, in the dim text colour, with a fainter fill under it.
    EXPECT_NEAR (meanRowOf (image, 120, kTextDim, 12), yForDb (3.0f), 1.0f);
    EXPECT_EQ (countNear (image, image.getBounds(), kAccentBright, 40), 0);
    EXPECT_TRUE (pixelNear (image, 120, yForDb (3.0f) + 5, onWell (kTextDim.withAlpha ((juce::uint8) 0x0D)), 2));
}

TEST (EqCurveViewTest, ClampsTheSettingsAndIgnoresARateOf8kHzOrLess)
{
    EqCurveView view;
    EqCurveView::ToneSettings onlyHighPass;
    // The other fields keep their defaults, and the checks below rely on those leaving the
    // high-pass as the only band at work. The clamp shows clearly at 35 Hz: a 160 Hz corner gives
    // -39.6 dB there, a 300 Hz one would give -56 dB.
    onlyHighPass.hpfHz = 300.0f; // beyond the range: the corner stops at 160 Hz

    view.showSettings (onlyHighPass, 48000.0);
    EXPECT_NEAR (view.responseDb.front(), butterworthThirdOrderDb (35.0, 160.0), 0.3);
    EXPECT_NEAR (view.responseDb[12], butterworthThirdOrderDb (EqCurveView::curveFrequencyHz (12), 160.0), 0.1);

    // Near the top of the band the response depends on the rate (the bilinear warp).
    EqCurveView::ToneSettings air = onlyHighPass;
    air.cleanOn = false;
    air.airOn = true;
    air.airDb = 9.0f; // clamped to 4.5
    // The same settings are shown at two rates, so a difference in the last point can only come
    // from the rate.
    view.showSettings (air, 44100.0);
    const float at44k = view.responseDb.back();
    view.showSettings (air, 96000.0);
    const float at96k = view.responseDb.back();
    EXPECT_GT (std::abs (at96k - at44k), 0.05f);
    EXPECT_LE (at96k, 4.5f + 0.01f);
    EXPECT_GT (at96k, 3.0f);

    // Has to follow the 96 kHz call: the expected value is the one from that rate, which shows
    // that the view kept it.
    view.showSettings (air, 8000.0);
    EXPECT_FLOAT_EQ (view.responseDb.back(), at96k) << "8 kHz or less keeps the previous rate";
    view.showSettings (air, 96000.5);
    EXPECT_FLOAT_EQ (view.responseDb.back(), at96k) << "a move of 1 Hz or less is no new rate";
}
