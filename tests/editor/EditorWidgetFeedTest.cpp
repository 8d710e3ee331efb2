/*
 * Checks how values get from the processor to the editor's widgets on a refresh. Each test
 * publishes meters, runs audio or sets parameters on the processor, calls tick, and then reads the
 * widgets' public fields, so no pixels are compared here. The refresh is called directly, which
 * makes the number of ticks exact, and a tick has to come between a change and the check of it.
 */
#include "EditorControls.h"
#include "PublishedMeters.h"
#include "editor/MarloEditor.h"
#include "processor/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// An editor on a prepared processor; the test drives the refresh by hand.
struct EditorOnProcessor
{
    EditorOnProcessor() { editor = std::make_unique<MarloEditor> (harness.processor); }
    // This body runs before any member is destroyed, so the processor hears of the deletion while
    // the editor is still alive.
    ~EditorOnProcessor() { harness.processor.editorBeingDeleted (editor.get()); }

    template <typename Widget>
    Widget& widget()
    {
        return EditorControls::find<Widget> (*editor);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    void set (const char* id, float plain) { harness.setParameter (id, plain); }

    // Has to stay ahead of the other two members: processor binds to it, and destruction in
    // reverse order lets the editor go before its processor.
    ProcessorHarness harness;
    MarloProcessor& processor = harness.processor;
    std::unique_ptr<MarloEditor> editor;
};
} // namespace

TEST (EditorWidgetFeedTest, OutputMeterRisesAtOnceAndHoldsItsPeakForOneAndAHalfSeconds)
{
    EditorOnProcessor e;
    auto& meter = e.widget<SmoothOutputMeter>();

    publishMeters (e.processor, [] (MeterSnapshot& m) { m.truePeakDb = 0.4f; });
    e.tick();
    EXPECT_FLOAT_EQ (meter.levelDb, 0.4f);
    EXPECT_FLOAT_EQ (meter.peakDb, 0.4f);

    // Then quiet: the level falls 22 dB a second (11/15 dB a tick) down to the new value;
    // the hold shows 0.4 for 45 ticks in all, then falls 0.4 dB a tick.
    publishMeters (e.processor, [] (MeterSnapshot& m) { m.truePeakDb = -20.0f; });
    float expectedLevel = 0.4f;
    // The level goes 0.4, -0.33, -1.07 and so on, and reaches -20 on tick 28 (20.4 / 0.733 =
    // 27.8); the ticks after that check that it stops there.
    for (int t = 1; t <= 60; ++t)
    {
        SCOPED_TRACE (t);
        e.tick();
        expectedLevel = std::max (expectedLevel - 11.0f / 15.0f, -20.0f);
        EXPECT_NEAR (meter.levelDb, expectedLevel, 1.0e-3f);
        // The tick that set the peak is the first of the 45, so the fall starts at t = 45 with 0.0
        // and gets to -6.0 at t = 60, still well above the level.
        const float expectedHold = t < 45 ? 0.4f : 0.4f - 0.4f * (float) (t - 44);
        EXPECT_NEAR (meter.peakDb, expectedHold, 1.0e-3f);
    }
    EXPECT_FLOAT_EQ (meter.ceilingDb, -1.0f) << "the ceiling parameter";
}

TEST (EditorWidgetFeedTest, WidgetsShowTheProcessorsValuesAndTheModulesStates)
{
    EditorOnProcessor e;
    auto& waveform = e.widget<BeforeAfterWaveform>();
    auto& profileView = e.widget<NoiseProfileView>();
    auto& checklist = e.widget<SpecChecklistView>();
    auto& lufs = e.widget<LufsTargetMeter>();
    auto& curve = e.widget<EqCurveView>();
    auto& pad = e.widget<DeEssXYPad>();
    auto& sparks = e.widget<ClickSparkView>();

    // One second of a -20 dBFS sine: about 100 waveform points wait in the history.
    const auto tone = TestSignals::sine (48000.0, 440.0, 0.1, 48000);
    auto audio = TestSignals::toBuffer (tone, 2);
    e.harness.process (audio);
    e.tick();
    EXPECT_EQ (waveform.writeIndex, 64) << "at most 64 points a tick";
    e.tick();
    EXPECT_GT (waveform.writeIndex, 90);
    // writeIndex is the slot to be written next, so the newest point is one before it; adding
    // kPoints first keeps the index from going negative at slot 0.
    const auto& newest = waveform.ring[(size_t) ((waveform.writeIndex + BeforeAfterWaveform::kPoints - 1) % BeforeAfterWaveform::kPoints)];
    EXPECT_NEAR (newest.inPeak, 0.1f, 0.002f);
    EXPECT_TRUE (waveform.showAfter);

    EXPECT_EQ (checklist.title, "PODCAST SPEC");
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the 2 would become part of \xb1.
    EXPECT_EQ (checklist.rowLabel[0], juce::String::fromUTF8 ("LUFS -16.0 \xc2\xb1"
                                                              "2.5"));
    EXPECT_FLOAT_EQ (lufs.targetDb, -16.0f);
    EXPECT_FLOAT_EQ (lufs.levelDb, e.processor.meters.snapshot().outputDb);

    EXPECT_FALSE (profileView.hasProfile);
    std::vector<float> profile (2048, 1.0e-6f);
    ASSERT_TRUE (e.processor.installNoiseProfile (profile));
    // Both modules have to be on for the master-on case below, which expects their widgets to be
    // active.
    e.set (ParamId::denoiseOn, 1.0f);
    e.set (ParamId::deessOn, 1.0f);
    e.tick();
    EXPECT_TRUE (profileView.hasProfile);
    const auto preview = e.processor.getProfilePreview();
    // Compares as many values as the preview has, so profileDb must be at least that long.
    EXPECT_TRUE (std::equal (preview.begin(), preview.end(), profileView.profileDb.begin()));

    struct Case
    {
        const char* name;
        bool master;
    };
    for (const auto& c : { Case { "master on", true }, Case { "master off", false } })
    {
        SCOPED_TRACE (c.name);
        e.set (ParamId::masterActive, c.master ? 1.0f : 0.0f);
        e.tick();
        for (const bool active : { profileView.active, curve.active, pad.active, sparks.active, lufs.active,
                                   e.widget<GrBarMeter>().active, e.widget<SmoothOutputMeter>().active,
                                   checklist.active, waveform.showAfter })
            EXPECT_EQ (active, c.master);
    }

    // A module switched off dims its own widget only.
    e.set (ParamId::masterActive, 1.0f);
    // The loop above left the master off; with it on again, an inactive curve can only come from
    // this switch.
    e.set (ParamId::eqOn, 0.0f);
    e.tick();
    EXPECT_FALSE (curve.active);
    EXPECT_TRUE (pad.active);
    for (const float dB : curve.responseDb)
        EXPECT_FLOAT_EQ (dB, 0.0f) << "a switched-off EQ draws flat";
}
