/*
 * Sets parameters and publishes meter values on a processor, runs the editor's timer callback by
 * hand, then compares label texts, text colours, button lights and enabled states with what is
 * expected. The order is set, publish, tick, check, because the tick is what carries the values to
 * the cards. Each test builds its own harness and editor, while the cases inside a test share
 * them, so a published value stays until a later case replaces it. The learning-text test hands
 * edited feeds straight to the denoise card instead, and the stop test also runs an audio block
 * and waits on the real clock.
 */
#include "EditorCards.h"
#include "EditorControls.h"
#include "PublishedMeters.h"
#include "editor/MarloEditor.h"
#include "processor/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

#include <memory>

// The refresh tick's texts, colours, lights and enabled states, from values the processor
// publishes (set by hand here, so each case is exact).
namespace
{
// The order of the members matters: the harness is built first because the editor takes its
// processor, and the cards are found in the finished editor. Destruction runs the other way, so
// the editor is gone before the processor it refers to.
struct EditorOnHarness
{
    EditorOnHarness() : editor (std::make_unique<MarloEditor> (harness.processor)), cards (*editor) {}
    // The body runs before any member is destroyed, so the processor is told while the editor
    // still exists; the unique_ptr frees it afterwards.
    ~EditorOnHarness() { harness.processor.editorBeingDeleted (editor.get()); }

    // Calls the timer callback directly, so a test decides exactly how many refreshes happen and
    // needs no message loop or waiting. The peak hold test counts on this.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }
    void set (const char* id, float plain) { harness.setParameter (id, plain); }

    // The analysis band's labels, found at their layout places.
    juce::Label& bandLabel (juce::Rectangle<int> place)
    {
        // The match is on exact bounds in the editor's coordinates, not on a name, so the labels
        // must sit precisely where the current layout puts them.
        for (auto* label : EditorControls::findAll<juce::Label> (*editor))
            if (EditorControls::boundsIn (*editor, *label) == place)
                return *label;
        // Throwing ends the test as failed when the layout and the labels disagree, since there is
        // no label a reference could stand for.
        throw std::runtime_error ("no label there");
    }
    // The index follows the order of the Stat enum below. The layout is asked on every call, so
    // the place is right for the editor's present state.
    juce::Label& stat (int i) { return bandLabel (editor->currentLayout().statReadouts[(size_t) i]); }
    juce::Label& status() { return bandLabel (editor->currentLayout().statusLabel); }

    ProcessorHarness harness;
    MarloProcessor& processor = harness.processor;
    std::unique_ptr<MarloEditor> editor;
    EditorCards cards;
};

juce::Colour colourOf (const juce::Label& label) { return label.findColour (juce::Label::textColourId); }

// The values are indices into the layout's stat readouts, so their order must match the layout's.
// The enum is unscoped so that a value converts to the int that stat() takes.
enum Stat
{
    in,
    out,
    truePeak,
    floorLevel
};
} // namespace

TEST (CardRefresh, AnalysisReadoutsByLevelModeMasterAndLevel)
{
    EditorOnHarness e;
    // There is one text for both the input and the output readout, because the test publishes the
    // same levelDb to both. Their colours differ: the input stays white in every case, even when
    // bypassed.
    struct Case
    {
        const char* name;
        int mode;
        bool master;
        bool pass;
        float levelDb, truePeakDb;
        const char *inText, *truePeakText, *statusText;
        juce::Colour outColour, truePeakColour, statusColour;
        // Set only in the last case. It makes the verdict judged but not passed, which must read
        // FAIL in amber; with both this and pass false the verdict is not judged yet and must read
        // ANALYZING.
        bool judgedFailing = false; // judged with signal, and a row failed (else judged only when passing)
    };
    // The cases bracket the limits: -94.9 dB still prints as a number while -95 dB prints as -inf,
    // and a true peak of 0.4 dBTP turns red where -1.0 stays white. A bypassed editor shows
    // BYPASSED even for a pass, yet keeps the red of an overshoot.
    const Case cases[] = {
        { "ACX in dB", 0, true, false, -20.04f, -3.0f, "-20.0 dB", "-3.0 dBTP", "ANALYZING...", kTextWhite, kTextWhite,
          kTextSecondary },
        { "podcast in LUFS, passing", 1, true, true, -16.0f, -1.5f, "-16.0 LUFS", "-1.5 dBTP",
          "\xe2\x9c\x93 PODCAST PASS", kTextWhite, kTextWhite, kTextWhite },
        { "commercial passing", 2, true, true, -14.0f, -1.0f, "-14.0 LUFS", "-1.0 dBTP",
          "\xe2\x9c\x93 COMMERCIAL PASS", kTextWhite, kTextWhite, kTextWhite },
        { "promo passing", 3, true, true, -12.0f, -1.0f, "-12.0 LUFS", "-1.0 dBTP", "\xe2\x9c\x93 PROMO PASS",
          kTextWhite, kTextWhite, kTextWhite },
        { "ACX passing", 0, true, true, -20.0f, -3.5f, "-20.0 dB", "-3.5 dBTP", "\xe2\x9c\x93 ACX PASS", kTextWhite,
          kTextWhite, kTextWhite },
        { "a 0.4 dBTP overshoot", 1, true, false, -9.0f, 0.4f, "-9.0 LUFS", "0.4 dBTP", "ANALYZING...", kTextWhite,
          kClipRed, kTextSecondary },
        { "-95 dB is -inf", 1, true, false, -95.0f, -95.0f, "-inf LUFS", "-inf dBTP", "ANALYZING...", kTextWhite,
          kTextWhite, kTextSecondary },
        { "just above -95 dB is a number", 0, true, false, -94.9f, -94.9f, "-94.9 dB", "-94.9 dBTP", "ANALYZING...",
          kTextWhite, kTextWhite, kTextSecondary },
        { "bypassed, even when passing", 1, false, true, -16.0f, -1.0f, "-16.0 LUFS", "-1.0 dBTP", "BYPASSED",
          kTextMuted, kTextMuted, kTextMuted },
        { "bypassed keeps the clip colour", 1, false, false, -16.0f, 0.4f, "-16.0 LUFS", "0.4 dBTP", "BYPASSED",
          kTextMuted, kClipRed, kTextMuted },
        { "ACX judged and failing names the mode", 0, true, false, -25.0f, -3.5f, "-25.0 dB", "-3.5 dBTP",
          "\xe2\x9c\x97 ACX FAIL", kTextWhite, kTextWhite, kWarnAmber, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        e.set (ParamId::levelMode, (float) c.mode);
        e.set (ParamId::masterActive, c.master ? 1.0f : 0.0f);
        // The three delivery fields go out in one publish, so the verdict and the mode it was
        // judged for belong together. A pass counts as judged too.
        publishMeters (e.processor, [&] (MeterSnapshot& m) {
            m.deliveryPass = c.pass;
            m.deliveryJudged = c.pass || c.judgedFailing;
            m.deliveryMode = c.mode;
        });
        // Each of these calls changes one field and relies on the earlier ones being kept, since
        // the checks after the single tick read all of them.
        publishMeters (e.processor, [&] (MeterSnapshot& m) { m.inputDb = c.levelDb; });
        publishMeters (e.processor, [&] (MeterSnapshot& m) { m.outputDb = c.levelDb; });
        publishMeters (e.processor, [&] (MeterSnapshot& m) { m.truePeakDb = c.truePeakDb; });
        publishMeters (e.processor, [&] (MeterSnapshot& m) { m.noiseFloorDb = -60.0f; });
        e.tick();
        EXPECT_EQ (e.stat (in).getText(), juce::String::fromUTF8 (c.inText));
        EXPECT_EQ (e.stat (out).getText(), juce::String::fromUTF8 (c.inText));
        // The expected texts go through fromUTF8 because the tick and cross of the verdicts are
        // multi-byte sequences, which a plain char constructor would not decode.
        EXPECT_EQ (e.stat (truePeak).getText(), juce::String::fromUTF8 (c.truePeakText));
        EXPECT_EQ (e.stat (floorLevel).getText(), "-60.0 dB");
        EXPECT_EQ (e.status().getText(), juce::String::fromUTF8 (c.statusText));
        EXPECT_EQ (colourOf (e.stat (in)), kTextWhite);
        EXPECT_EQ (colourOf (e.stat (out)), c.outColour);
        EXPECT_EQ (colourOf (e.stat (floorLevel)), c.outColour);
        EXPECT_EQ (colourOf (e.stat (truePeak)), c.truePeakColour);
        EXPECT_EQ (colourOf (e.status()), c.statusColour);

        // The level card's loudness readout takes the same unit.
        const juce::String unit = c.mode == 0 ? " dB" : " LUFS";
        EXPECT_TRUE (e.cards.level.loudnessReadout.getText().endsWith (unit)) << e.cards.level.loudnessReadout.getText();
        // Checking all four buttons shows that the chosen mode lights and that the previous case's
        // button has gone out.
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ (e.cards.level.modeButtons[(size_t) m].getToggleState(), m == c.mode);
    }
}

TEST (CardRefresh, MasterOffGreysEveryModulesControlsButNeverTheAlwaysAvailableOnes)
{
    // Denoise and de-ess are switched on first, so that the master switch alone decides whether
    // their controls are enabled.
    EditorOnHarness e;
    e.set (ParamId::denoiseOn, 1.0f);
    e.set (ParamId::deessOn, 1.0f);
    auto& c = e.cards;
    const std::vector<juce::Component*> moduleControls {
        &c.declick.sensitivity,
        &c.declick.maxReduce,
        &c.declick.hfFocus,
        &c.declick.listen,
        &c.denoise.depth,
        &c.toneEq.clean,
        &c.toneEq.deMud,
        &c.toneEq.presence,
        &c.toneEq.air,
        &c.toneEq.hpf,
        &c.toneEq.deMudDb,
        &c.toneEq.presenceDb,
        &c.toneEq.airDb,
        &c.level.target,
        &c.level.density,
        &c.level.attack,
        &c.level.release,
        &c.pause.threshold,
        &c.pause.range,
        &c.pause.release,
        &c.deess.maleButton,
        &c.deess.femaleButton,
        &c.deess.amount,
        &c.deess.freq,
        &c.deess.width,
        &c.deess.listen,
        &c.output.ceiling,
        &c.output.trim,
        &c.level.modeButtons[0],
        &c.output.speedButtons[2],
    };
    // Capturing, saving and loading a noise profile and resetting the tone curve must stay usable
    // with the master off, so these are checked as enabled in every pass.
    const std::vector<juce::Component*> alwaysAvailable { &c.denoise.captureButton, &c.denoise.saveProfile, &c.denoise.loadProfile,
                                                          &c.toneEq.resetCurve };
    // The second pass with the master on shows that the controls come back after being greyed, not
    // just that they start enabled.
    for (const bool master : { true, false, true })
    {
        SCOPED_TRACE (master ? "master on" : "master off");
        e.set (ParamId::masterActive, master ? 1.0f : 0.0f);
        e.tick();
        for (auto* control : moduleControls)
            EXPECT_EQ (control->isEnabled(), master);
        for (auto* control : alwaysAvailable)
            EXPECT_TRUE (control->isEnabled());
        EXPECT_EQ (colourOf (c.pause.readout), master ? kAccentBright : kTextDim);
        EXPECT_EQ (colourOf (c.declick.clicksReadout), master ? kTextSecondary : kTextDim);
    }

    // One module off greys its own controls only; the mono check follows the output stage.
    e.set (ParamId::gateOn, 0.0f);
    // The master is on again after the loop, so what is greyed below comes from the gate and
    // output switches alone. The de-ess amount is the control that must stay enabled.
    e.set (ParamId::outputOn, 0.0f);
    e.tick();
    EXPECT_FALSE (c.pause.threshold.isEnabled());
    EXPECT_FALSE (c.output.trim.isEnabled());
    EXPECT_TRUE (c.deess.amount.isEnabled());
    EXPECT_EQ (colourOf (c.output.ceilingReadout), kTextDim);
    // Starts as true so that the check below also fails when no pill with this text is found.
    bool monoEnabled = true;
    for (auto* pill : EditorControls::findAll<HeaderPillButton> (*e.editor))
        if (pill->onText == "MONO CHECK")
            monoEnabled = pill->isEnabled();
    EXPECT_FALSE (monoEnabled);
}

TEST (CardRefresh, OutputPeakHoldsFortyFiveTicksThenFallsAndTheLimiterReadoutFalls)
{
    EditorOnHarness e;
    auto& c = e.cards;
    publishMeters (e.processor, [&] (MeterSnapshot& m) { m.truePeakDb = 0.4f; });
    publishMeters (e.processor, [&] (MeterSnapshot& m) { m.limiterDb = 5.0f; });
    // This tick takes in the peak and counts as the first of the 45 ticks it is held.
    e.tick();
    EXPECT_EQ (c.output.peakReadout.getText(), "+0.4 pk");
    EXPECT_EQ (colourOf (c.output.peakReadout), kClipRed);
    EXPECT_EQ (c.output.limiterReadout.getText(), "-5.0 dB");
    EXPECT_EQ (c.output.ceilingReadout.getText(), "-1.0 dBTP");

    // Quiet from now: the hold stays 44 more ticks, then falls 0.4 dB a tick; the limiter
    // display falls 0.35 dB a tick.
    publishMeters (e.processor, [&] (MeterSnapshot& m) { m.truePeakDb = -30.0f; });
    publishMeters (e.processor, [&] (MeterSnapshot& m) { m.limiterDb = 0.0f; });
    // Two falls of 0.35 dB take the limiter display from 5.0 to 4.3 dB. These ticks also count
    // towards the peak hold, so with the 42 that follow, 44 have passed since the peak was taken
    // in.
    e.tick (2);
    EXPECT_EQ (c.output.limiterReadout.getText(), "-4.3 dB");
    e.tick (42);
    EXPECT_EQ (c.output.peakReadout.getText(), "+0.4 pk") << "tick 44 still holds";
    // The first fall: 0.4 less 0.4 gives 0.0, which is printed without a plus sign and no longer
    // in red.
    e.tick();
    EXPECT_EQ (c.output.peakReadout.getText(), "0.0 pk");
    EXPECT_EQ (colourOf (c.output.peakReadout), kTextPrimary) << "0 dB is not above 0";
    e.tick();
    EXPECT_EQ (c.output.peakReadout.getText(), "-0.4 pk");

    e.editor->setFineTuneView (true);
    // The third fall, from -0.4 to -0.8, shows that changing the view neither restarts the hold
    // nor resets the displayed peak.
    e.tick();
    EXPECT_EQ (c.output.peakReadout.getText(), "-0.8") << "the fine-tune view shows the number alone";
    publishMeters (e.processor, [&] (MeterSnapshot& m) { m.truePeakDb = -100.0f; });
    // From -0.8 down to -100 is 99.2 dB, or 248 ticks at 0.4 dB each, so 300 are enough to arrive
    // at the bottom.
    e.tick (300);
    EXPECT_EQ (c.output.peakReadout.getText(), "-inf");
    EXPECT_EQ (c.output.limiterReadout.getText(), "0.0 dB") << "no reduction shows no minus sign";
}

TEST (CardRefresh, DeEssLightsAndReadoutFollowTheFrequency)
{
    EditorOnHarness e;
    e.set (ParamId::deessOn, 1.0f);
    auto& c = e.cards;
    struct Case
    {
        float hz, reductionDb;
        bool fine, male, female;
        const char* readout;
    };
    // The male light is still on at 6350 Hz and off at 6400, where neither voice is lit; the
    // female light is on at 7110. A reduction of 0.2 dB leaves the frequency on show, while 3.04
    // dB replaces it in the simple view and is added in brackets in the fine-tune view. The
    // nearest float to 6.35 lies just under it, hence 6.3 kHz.
    const Case cases[] = {
        { 6000.0f, 0.0f, false, true, false, "6.0 kHz" },
        { 6350.0f, 0.0f, false, true, false, "6.3 kHz" },
        { 6400.0f, 0.0f, false, false, false, "6.4 kHz" },
        { 7110.0f, 0.0f, false, false, true, "7.1 kHz" },
        { 7500.0f, 0.2f, false, false, true, "7.5 kHz" },
        { 7500.0f, 3.04f, false, false, true, "-3.0 dB" },
        { 7500.0f, 3.04f, true, false, true, "7.5 kHz (-3.0)" },
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE (juce::String (t.hz) + " Hz, " + juce::String (t.reductionDb) + " dB");
        e.editor->setFineTuneView (t.fine);
        e.set (ParamId::deessFreq, t.hz);
        publishMeters (e.processor, [&] (MeterSnapshot& m) { m.deessDb = t.reductionDb; });
        e.tick();
        EXPECT_EQ (c.deess.maleButton.getToggleState(), t.male);
        EXPECT_EQ (c.deess.femaleButton.getToggleState(), t.female);
        EXPECT_EQ (c.deess.readout.getText(), t.readout);
    }
    // The voice buttons set the frequency that lights them.
    c.deess.maleButton.onClick();
    // The click sets the parameter; the tick then brings the light into line with it. The loop
    // ended at 7500 Hz, so the male button has a real change to make.
    e.tick();
    EXPECT_FLOAT_EQ (e.processor.parameters.getRawParameterValue (ParamId::deessFreq)->load(), 6000.0f);
    EXPECT_TRUE (c.deess.maleButton.getToggleState());
    c.deess.femaleButton.onClick();
    e.tick();
    EXPECT_FLOAT_EQ (e.processor.parameters.getRawParameterValue (ParamId::deessFreq)->load(), 7500.0f);
    EXPECT_TRUE (c.deess.femaleButton.getToggleState());
}

// The published learning values as the editor's feeds carry them, one refresh per case.
TEST (CardRefresh, NoiseLearningTextsByCaptureState)
{
    EditorOnHarness e;
    auto& c = e.cards;
    struct Case
    {
        const char* name;
        NoiseCaptureState state;
        bool hasProfile;
        float seconds, peakDb, floorDb;
        const char *button, *status;
        juce::Colour colour;
    };
    // While capturing, the button offers STOP with the seconds to one decimal, 1.26 giving 1.3,
    // whether or not a profile exists. Otherwise an existing profile turns CAPTURE NOISE into
    // RE-CAPTURE. The floor of -62.5 dB tells rounding rules apart: away from zero gives -63, half
    // to even would give -62.
    const Case cases[] = {
        { "no profile yet", NoiseCaptureState::Idle, false, 0, -100, -100, "CAPTURE NOISE", "No Profile", kTextMuted },
        { "listening to silence", NoiseCaptureState::Capturing, false, 0.04f, -100, -100, "STOP (0.0s)", "No Signal",
          kTextWhite },
        { "listening", NoiseCaptureState::Capturing, false, 1.26f, -40, -100, "STOP (1.3s)", "Listening...",
          kTextWhite },
        { "too loud to be room tone", NoiseCaptureState::Capturing, true, 2.0f, -12, -70, "STOP (2.0s)", "Too Loud!",
          kTextWhite },
        { "too short", NoiseCaptureState::TooShort, false, 0, -40, -100, "CAPTURE NOISE", "Unstable - Retry",
          kWarnAmber },
        { "no audio came", NoiseCaptureState::Silent, true, 0, -100, -70, "RE-CAPTURE", "No Audio - Retry",
          kWarnAmber },
        { "learned, halves away from zero", NoiseCaptureState::Ready, true, 0, -40, -62.5f, "RE-CAPTURE",
          "LEARNED (-63 dB)", kTextWhite },
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.name);
        // Starts from the processor's real feeds and replaces only the learning fields, so
        // everything else the card reads stays consistent.
        auto feeds = EditorFeeds::read (e.processor);
        feeds.captureState = (int) t.state;
        // Kept in step with the capture state, since the feeds carry learning both as a state and
        // as a flag.
        feeds.learningNoise = t.state == NoiseCaptureState::Capturing;
        feeds.hasNoiseProfile = t.hasProfile;
        feeds.captureSeconds = t.seconds;
        feeds.capturePeakDb = t.peakDb;
        feeds.profileFloorDb = t.floorDb;
        c.denoise.refresh (feeds, true);
        EXPECT_EQ (c.denoise.captureButton.getButtonText(), t.button);
        EXPECT_EQ (c.denoise.captureButton.getToggleState(), t.state == NoiseCaptureState::Capturing);
        EXPECT_EQ (c.denoise.profileStatus.getText(), t.status);
        EXPECT_EQ (colourOf (c.denoise.profileStatus), t.colour);
    }
}

TEST (CardRefresh, StopWithNoAudioEndsLearningAsNoAudioWithinOneTick)
{
    EditorOnHarness e;
    auto& c = e.cards;
    auto& p = e.processor;
    // Learning started and stopped with no audio at all: the button ends it at once.
    c.denoise.captureButton.onClick();
    e.tick();
    EXPECT_EQ (c.denoise.profileStatus.getText(), "No Signal");
    // The second press is the stop. No block has been processed yet, so no audio thread could
    // answer the request and the capture must end as Silent without one.
    c.denoise.captureButton.onClick();
    e.tick();
    EXPECT_EQ (p.noiseLearning.captureState(), NoiseCaptureState::Silent);
    EXPECT_EQ (c.denoise.profileStatus.getText(), "No Audio - Retry");
    EXPECT_EQ (c.denoise.captureButton.getButtonText(), "CAPTURE NOISE");

    // Stop pressed while audio still ran, then the transport stopped before the audio
    // thread took the request: the next tick ends it.
    c.denoise.captureButton.onClick();
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    e.harness.process (block); // audio runs: it arms the capture
    c.denoise.captureButton.onClick();
    EXPECT_TRUE (p.noiseLearning.stopRequested()) << "left to the audio thread";
    // This tick has to come within 120 ms of the block above, while audio still counts as running;
    // the stop request is then left pending and the button keeps its STOP text.
    e.tick();
    EXPECT_EQ (c.denoise.captureButton.getButtonText().substring (0, 6), "STOP (") << "audio ran 0 ms ago";
    juce::Thread::sleep (150); // no audio for longer than 120 ms
    e.tick();
    EXPECT_FALSE (p.noiseLearning.stopRequested());
    EXPECT_EQ (p.noiseLearning.captureState(), NoiseCaptureState::Silent);
    EXPECT_EQ (c.denoise.profileStatus.getText(), "No Audio - Retry");
}

TEST (CardRefresh, ReadoutsOfTheModules)
{
    EditorOnHarness e;
    e.set (ParamId::denoiseOn, 1.0f);
    auto& c = e.cards;
    auto& p = e.processor;
    publishMeters (p, [&] (MeterSnapshot& m) { m.clicksRemoved = 17; });
    // Reductions are published as positive dB and shown with a minus sign, so 6.26 reads -6.3 dB.
    publishMeters (p, [&] (MeterSnapshot& m) { m.denoiseDb = 6.26f; });
    publishMeters (p, [&] (MeterSnapshot& m) { m.compressorDb = 3.0f; });
    publishMeters (p, [&] (MeterSnapshot& m) { m.pauseDb = 12.0f; });
    e.set (ParamId::ceiling, -2.0f);
    e.set (ParamId::limiterSpeed, 1.0f);
    e.set (ParamId::levelMode, 2.0f);
    e.tick();
    EXPECT_EQ (c.declick.clicksReadout.getText(), "17 CLICKS");
    EXPECT_EQ (c.denoise.reductionReadout.getText(), "-6.3 dB");
    EXPECT_EQ (c.level.grReadout.getText(), "-3.0 dB GR");
    EXPECT_EQ (c.pause.readout.getText(), "-12.0 dB");
    EXPECT_EQ (c.output.ceilingReadout.getText(), "-2.0 dBTP");
    EXPECT_EQ (c.level.modeReadout.getText(), "COMMERCIAL BASE");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (c.output.speedButtons[(size_t) i].getToggleState(), i == 1);

    // The denoise readout dims with the module unless learning runs.
    e.set (ParamId::denoiseOn, 0.0f);
    e.tick();
    EXPECT_EQ (colourOf (c.denoise.reductionReadout), kTextDim);
    EXPECT_FALSE (c.denoise.depth.isEnabled());
    // Learning starts while the denoise switch is still off, so the bright readout and the enabled
    // depth bar can only come from learning.
    p.toggleNoiseLearning();
    e.tick();
    EXPECT_EQ (colourOf (c.denoise.reductionReadout), kAccentBright);
    EXPECT_TRUE (c.denoise.depth.isEnabled());
}
