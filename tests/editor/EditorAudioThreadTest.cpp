#include "VoiceFeed.h"

#include "EditorCards.h"
#include "editor/MarloEditor.h"
#include "processor/ParameterIds.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

// The editor on a processor that an audio thread feeds with a voice in room noise, its
// refresh ticking at about 30 Hz on this (the message) thread. The thread sanitizer runs
// these.
namespace
{
class LiveEditor
{
public:
    explicit LiveEditor (ProcessorHarness& h) : harness (h) { open(); }
    ~LiveEditor() { close(); }

    void open() { editor = std::make_unique<MarloEditor> (harness.processor); }
    void close()
    {
        // The processor is told while the pointer is still valid. The null check lets the
        // destructor run after an explicit close().
        if (editor != nullptr)
            harness.processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Ticks every 33 ms until `done` holds or `seconds` pass; true when it held.
    bool tickUntil (const std::function<bool()>& done, double seconds)
    {
        // The limit is tested before each tick, so zero seconds returns false without ticking, and
        // a wait can overrun by about one tick.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            // Called directly, so the refresh runs on this thread and `done` sees its result at
            // once.
            editor->timerCallback();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
        return false;
    }
    void tickFor (double seconds)
    {
        // A condition that never holds uses up the whole time: 0.2 s gives about six ticks.
        tickUntil ([] { return false; }, seconds);
    }

    juce::Label& bandLabel (juce::Rectangle<int> place)
    {
        for (auto* c : editor->getChildren()) // the analysis band's labels are the window's own
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getBounds() == place)
                return *label;
        throw std::runtime_error ("no label there");
    }
    juce::String inText() { return bandLabel (editor->currentLayout().statReadouts[0]).getText(); }
    juce::Label& outLabel() { return bandLabel (editor->currentLayout().statReadouts[1]); }
    juce::String statusText() { return bandLabel (editor->currentLayout().statusLabel).getText(); }
    EditorCards cards() { return EditorCards (*editor); }

    ProcessorHarness& harness;
    std::unique_ptr<MarloEditor> editor;
};

NoiseCaptureState stateOf (const MarloProcessor& p) { return p.noiseLearning.captureState(); }
} // namespace

TEST (EditorAudioThread, ReadoutsFollowAVoiceTheLevelModeAndTheMasterSwitch)
{
    auto voice = VoiceFeed::voiceInRoomNoise();
    if (voice.empty())
        GTEST_SKIP() << "espeak-ng is not installed";
    ProcessorHarness h;
    VoiceFeed::AudioThread audio (h, voice);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    LiveEditor e (h); // opened while audio runs

    EXPECT_TRUE (e.tickUntil ([&] { return ! e.inText().startsWith ("-inf"); }, 2.0)) << e.inText();
    EXPECT_TRUE (e.inText().endsWith (" LUFS")) << e.inText();
    // Judged against the podcast delivery once the voice has run long enough, or not yet.
    EXPECT_TRUE (e.statusText() == "ANALYZING..." || e.statusText().endsWith ("PODCAST PASS")
                 || e.statusText().endsWith ("PODCAST FAIL"))
        << e.statusText();
    EXPECT_EQ (e.outLabel().findColour (juce::Label::textColourId), kTextWhite);

    e.cards().level.modeButtons[0].onClick(); // "ACX"
    EXPECT_TRUE (e.tickUntil ([&] { return e.inText().endsWith (" dB"); }, 1.0)) << e.inText();
    EXPECT_TRUE (e.cards().level.modeButtons[0].getToggleState());
    EXPECT_FALSE (e.cards().level.modeButtons[1].getToggleState());

    const int blocksBefore = audio.blocksPlayed();
    h.setParameter (ParamId::masterActive, 0.0f);
    e.tickFor (0.2);
    EXPECT_EQ (e.statusText(), "BYPASSED");
    EXPECT_EQ (e.outLabel().findColour (juce::Label::textColourId), kTextMuted);
    EXPECT_FALSE (e.cards().pause.threshold.isEnabled());
    EXPECT_GT (audio.blocksPlayed(), blocksBefore) << "audio ran on while the editor ticked";
}

TEST (EditorAudioThread, LearningAndMetersCarryOnWhenTheEditorClosesMidLearningAndOpensAgain)
{
    ProcessorHarness h;
    auto& p = h.processor;
    // Room tone only: the noise that lies under the voice elsewhere.
    VoiceFeed::AudioThread audio (h, VoiceFeed::roomNoise (48000 * 4));
    LiveEditor e (h);
    e.tickFor (0.3);

    e.cards().denoise.captureButton.onClick();
    ASSERT_TRUE (e.tickUntil ([&] { return p.noiseLearning.captureSeconds() >= 1.0f; }, 3.0));
    EXPECT_TRUE (e.cards().denoise.captureButton.getButtonText().startsWith ("STOP ("));
    EXPECT_EQ (e.cards().denoise.profileStatus.getText(), "Listening...");

    // Closed mid-learning: the processor keeps learning on its own.
    e.close();
    const float secondsAtClose = p.noiseLearning.captureSeconds();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_EQ (stateOf (p), NoiseCaptureState::Capturing);
    EXPECT_GT (p.noiseLearning.captureSeconds(), secondsAtClose + 0.2f);

    e.open();
    e.tickFor (0.1);
    EXPECT_TRUE (e.cards().denoise.captureButton.getButtonText().startsWith ("STOP ("))
        << e.cards().denoise.captureButton.getButtonText();
    EXPECT_TRUE (e.cards().denoise.captureButton.getToggleState());
    e.cards().denoise.captureButton.onClick(); // stop: the audio thread ends learning
    ASSERT_TRUE (e.tickUntil ([&] { return stateOf (p) != NoiseCaptureState::Capturing; }, 2.0));
    EXPECT_EQ (stateOf (p), NoiseCaptureState::Ready);
    p.handleUpdateNowIfNeeded(); // the processor's deferred switch-on, as the message loop would run it
    e.tickFor (0.1);
    EXPECT_EQ (e.cards().denoise.captureButton.getButtonText(), "RE-CAPTURE");
    EXPECT_EQ (e.cards().denoise.profileStatus.getText(),
               "LEARNED (" + juce::String ((juce::int64) std::round (p.noiseLearning.profileFloorDb())) + " dB)");
    EXPECT_GT (p.parameters.getRawParameterValue (ParamId::denoiseOn)->load(), 0.5f);
    EXPECT_FALSE (e.inText().startsWith ("-inf")) << "the meters run on";
}
