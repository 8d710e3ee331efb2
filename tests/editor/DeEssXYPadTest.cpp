/*
 * Checks a two-axis de-esser pad in two ways: by rendering it to an image and reading single
 * pixels, and by placing it in a desktop window and sending it mouse gestures. Two separate
 * geometries are used, one for where things are painted and one for how a pointer position becomes
 * a value. The mouse tests read their results from the processor's parameters, while a listener
 * records which parameter began, changed or ended a gesture, and in what order. They need a
 * display and fail without one instead of being skipped.
 */
#include "DesktopMouse.h"
#include "WidgetImages.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "ui/DeEssXYPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace WidgetImages;

namespace
{
// At this size the painted plot is 200 by 126 with its baseline at y = 32.72, while dragging
// counts from y = 34.4 over a span of 76.8. The frames lie close together but are not
// interchangeable: pixel checks need the first, expected parameter values the second.
constexpr int kW = 216, kH = 136;
// Painting frame: plot 8 .. 208 wide, 126 high, baseline at 5 + 0.22 ph.
constexpr float kPw = kW - 16, kPh = kH - 10, kBaseline = 5 + 0.22f * kPh;
// Dragging frame: 8 px top margin and 16 px less height.
constexpr float kDragP = kH - 16, kDragTop = 8 + 0.22f * kDragP, kDragSpan = 0.64f * kDragP;

// The id must be a registered one, because getParameter returns null for an unknown id and the
// result is dereferenced at once.
juce::RangedAudioParameter& param (MarloProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

// The normalised value a parameter holds after being sent `normalised` (its range snaps).
float held (juce::RangedAudioParameter& p, float normalised)
{
    // Snapping works in the parameter's real units, so the value goes from 0..1 to real units, is
    // snapped there, and comes back. A raw pointer fraction could miss the held value by part of a
    // step.
    const auto& range = p.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
}

// Keeps the parameter index of each callback in order of arrival, so a test can check both how
// often and in which sequence parameters were touched. The destructor unregisters through the
// stored raw pointers, so the parameters must outlive the log.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (std::vector<juce::AudioProcessorParameter*> watchedParameters)
        : watched (std::move (watchedParameters))
    {
        for (auto* p : watched)
            p->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }
    void parameterValueChanged (int index, float) override { valueChanges.push_back (index); }
    void parameterGestureChanged (int index, bool starting) override { (starting ? begins : ends).push_back (index); }

    int count (const std::vector<int>& log, const juce::AudioProcessorParameter& p) const
    {
        return (int) std::count (log.begin(), log.end(), p.getParameterIndex());
    }

    std::vector<juce::AudioProcessorParameter*> watched;
    std::vector<int> valueChanges, begins, ends;
};

// JUCE reads the window-manager atoms when it first talks to the display, which even a
// mouse cursor does: intern them at start-up.
const bool displayWithAtoms = DesktopMouse::displayWithWindowManagerAtoms();

// The pad on the desktop at a fixed place, driven with real mouse events.
struct PadOnDesktop : DesktopMouse::OnDesktop
{
    explicit PadOnDesktop (DeEssXYPad& pad) : DesktopMouse::OnDesktop (placed (pad)) {}
    void dragThrough (const std::vector<juce::Point<float>>& path) { drag (path); }

private:
    // Runs while the base class's constructor argument is evaluated, so the pad has its bounds
    // before the window is opened. Path points are relative to the pad's own top-left corner, not
    // to its place at 100, 100 on the screen.
    static juce::Component& placed (DeEssXYPad& pad)
    {
        pad.setBounds (100, 100, kW, kH);
        return pad;
    }
};

} // namespace

TEST (DeEssXYPadTest, BellHandleAndLiveBellSitWhereTheValuesPutThem)
{
    MarloProcessor processor;
    param (processor, ParamId::deessFreq).setValueNotifyingHost (0.4f);
    param (processor, ParamId::deessAmount).setValueNotifyingHost (1.0f);
    DeEssXYPad pad (&processor.params.deess.freqHz, &processor.params.deess.amount, &processor.params.deess.width);

    // Uses the value read back, not 0.4 itself, since the range may snap it. An unsnapped 0.4
    // gives x = 8 + 0.4 * 200 = 88.
    const float cx = 8 + param (processor, ParamId::deessFreq).getValue() * kPw;
    // With the amount at 1 the bell is 0.64 * 126 = 80.64 deep, which puts the handle at its
    // lowest point, y = 113.36.
    const float depth = 0.64f * kPh, handleY = kBaseline + depth;
    const auto bellFill = onWell (kAccent.withAlpha ((juce::uint8) 0x2E));
    // Colours are stacked in painting order: the well, the bell's tint over it, then the live
    // bell's tint over both.
    const auto liveFill = PixelProbe::over (kAccentLight.withAlpha ((juce::uint8) 0x66), bellFill);

    struct Case
    {
        bool active;
        float liveReductionDb;
        float liveDepth; // 0: no live bell
    };
    // Up to 0.2 dB no live bell; at 14 dB and more it is as deep as the deepest setting.
    const Case cases[] = {
        { true, 0.0f, 0.0f },
        { true, 0.2f, 0.0f },
        { true, 7.0f, 0.5f * depth },
        { true, 14.0f, depth },
        { true, 30.0f, depth },
        { false, 14.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.active ? "active " : "inactive ") + juce::String (c.liveReductionDb));
        pad.active = c.active;
        pad.liveReductionDb = c.liveReductionDb;
        const auto image = render (pad, kW, kH);
        keep (image, "deess-pad-" + juce::String (c.active ? "on-" : "off-") + juce::String (c.liveReductionDb));

        EXPECT_TRUE (pixelNear (image, cx, handleY, c.active ? kTextWhite : kTextDim, 10)) << "handle dot";
        // The probe sits 5.5 px below the handle's centre, under the bell's lowest point, so the
        // halo is blended with the bare well and not with the bell's fill.
        EXPECT_TRUE (pixelNear (image, cx, handleY + 5.5f, c.active ? onWell (kAccent.withAlpha ((juce::uint8) 0x57)) : kWellBg))
            << "halo only when active";

        // Two depths inside the bell: just under the baseline and near its bottom.
        for (const float d : { 0.25f * depth, 0.8f * depth })
        {
            // The probes lie 20.2 and 64.5 px below the baseline. At 7 dB the live bell is 40.3
            // deep, so only the first is inside it; at 14 dB both are. The 2 px margin keeps a
            // probe off the live bell's edge, and a depth of 0 can never match.
            const auto expected = ! c.active ? kWellBg : d < c.liveDepth - 2 ? liveFill
                                                                             : bellFill;
            EXPECT_TRUE (pixelNear (image, cx, kBaseline + d, expected)) << "depth " << d;
        }
    }
}

TEST (DeEssXYPadTest, DragSetsFrequencyAndAmountInOneGestureEach)
{
    if (! displayWithAtoms)
        FAIL() << "needs a display (run under xvfb-run)";

    MarloProcessor processor;
    auto& freq = param (processor, ParamId::deessFreq);
    auto& amount = param (processor, ParamId::deessAmount);
    auto& width = param (processor, ParamId::deessWidth);
    const float widthBefore = width.getValue();

    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> path;
        float expectedX, expectedY;
    };
    // Only the last point decides the expected value. For the first path that is (150 - 8) / 200 =
    // 0.71 and (90 - 34.4) / 76.8 = 0.72; points outside the pad are held to 0 or 1.
    const Case cases[] = {
        { "inside", { { 50, 50 }, { 100, 70 }, { 150, 90 } }, (150 - 8) / kPw, (90 - kDragTop) / kDragSpan },
        { "leaves to the lower right", { { 60, 60 }, { 180, 120 }, { 400, 400 } }, 1.0f, 1.0f },
        { "leaves to the upper left", { { 60, 60 }, { 20, 20 }, { -50, -80 } }, 0.0f, 0.0f },
        { "click without moving", { { 58, kDragTop + 0.5f * kDragSpan } }, 50 / kPw, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Pad, window and log are new for each path, but the processor is shared, so each case
        // starts from the values the last one left. They are destroyed in reverse order: the log
        // unregisters, the window closes, then the pad goes.
        DeEssXYPad pad (&processor.params.deess.freqHz, &processor.params.deess.amount, &processor.params.deess.width);
        PadOnDesktop desktop (pad);
        GestureLog log ({ &freq, &amount, &width });

        desktop.dragThrough (c.path);

        EXPECT_NEAR (freq.getValue(), held (freq, c.expectedX), 1.0e-6f);
        EXPECT_NEAR (amount.getValue(), held (amount, c.expectedY), 1.0e-6f);
        EXPECT_EQ (log.count (log.begins, freq), 1);
        EXPECT_EQ (log.count (log.ends, freq), 1);
        EXPECT_EQ (log.count (log.begins, amount), 1);
        EXPECT_EQ (log.count (log.ends, amount), 1);
        EXPECT_EQ (log.count (log.begins, width) + log.count (log.valueChanges, width), 0);
        EXPECT_FLOAT_EQ (width.getValue(), widthBefore);
        ASSERT_GE (log.valueChanges.size(), 2u);
        EXPECT_EQ (log.valueChanges[0], freq.getParameterIndex()) << "frequency first, then amount";
        EXPECT_EQ (log.valueChanges[1], amount.getParameterIndex());
        EXPECT_FALSE (pad.dragging);
    }
}

TEST (DeEssXYPadTest, InactivePadIgnoresTheMouse)
{
    if (! displayWithAtoms)
        FAIL() << "needs a display (run under xvfb-run)";

    MarloProcessor processor;
    auto& freq = param (processor, ParamId::deessFreq);
    auto& amount = param (processor, ParamId::deessAmount);
    const float freqBefore = freq.getValue(), amountBefore = amount.getValue();

    DeEssXYPad pad (&processor.params.deess.freqHz, &processor.params.deess.amount, &processor.params.deess.width);
    // Switched off before the window opens, so no event can reach the pad while it is active.
    pad.active = false;
    PadOnDesktop desktop (pad);
    GestureLog log ({ &freq, &amount });
    desktop.dragThrough ({ { 30, 30 }, { 120, 100 }, { 200, 120 } });

    EXPECT_TRUE (log.begins.empty());
    EXPECT_TRUE (log.ends.empty());
    EXPECT_TRUE (log.valueChanges.empty());
    EXPECT_EQ (freq.getValue(), freqBefore);
    EXPECT_EQ (amount.getValue(), amountBefore);
    EXPECT_FALSE (pad.dragging);
}
