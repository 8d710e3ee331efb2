#include "EditorFixture.h"
#include "MessagePump.h"
#include "VoiceFeed.h"
#include "processor/ParameterIds.h"
#include "support/RepaintLog.h"

#include <gtest/gtest.h>

// The refresh repaints only what changed: an idle window asks for nothing, a tick of audio
// for the meters, readouts and waveform only, and a window painted only where it asked
// looks exactly as one painted whole after every tick.
namespace
{
juce::Image blank (const juce::Component& c) { return juce::Image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true); }

juce::Image paintedWhole (juce::Component& c)
{
    auto image = blank (c);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += da.getPixelColour (x, y) != db.getPixelColour (x, y) ? 1 : 0;
    return count;
}

// One refresh tick's worth of the voice (1600 samples at 48 kHz), in 512-sample blocks.
class Player
{
public:
    explicit Player (MarloProcessor& p) : processor (p), voice (VoiceFeed::voiceInRoomNoise()) {}
    bool hasVoice() const { return ! voice.empty(); }

    void playTick (bool silent = false)
    {
        for (int done = 0; done < 1600; done += 512)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, silent ? 0.0f : voice[(position + (size_t) i) % voice.size()]);
            position += 512;
            processor.processBlock (block, midi);
        }
    }

private:
    MarloProcessor& processor;
    std::vector<float> voice;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;
    size_t position = 0;
};

// The parts of the window whose look follows the audio: the drawing widgets, the labels
// (readouts), and the capture button (its text counts seconds).
void addLiveParts (juce::Component& parent, juce::Component& window, juce::RectangleList<int>& live)
{
    for (auto* child : parent.getChildren())
    {
        const bool isLive = dynamic_cast<juce::Label*> (child) != nullptr
                         || dynamic_cast<BeforeAfterWaveform*> (child) != nullptr
                         || dynamic_cast<ClickSparkView*> (child) != nullptr
                         || dynamic_cast<NoiseProfileView*> (child) != nullptr
                         || dynamic_cast<LufsTargetMeter*> (child) != nullptr
                         || dynamic_cast<GrBarMeter*> (child) != nullptr || dynamic_cast<DeEssXYPad*> (child) != nullptr
                         || dynamic_cast<SmoothOutputMeter*> (child) != nullptr
                         || dynamic_cast<SpecChecklistView*> (child) != nullptr;
        if (isLive)
            live.add (window.getLocalArea (&parent, child->getBounds()));
        else
            addLiveParts (*child, window, live);
    }
}
} // namespace

TEST (EditorRepaint, AnIdleWindowAsksForNoRepaint)
{
    EditorFixture f;
    f.processor.uiSettings.setShowTooltips (false); // the desktop's pointer may rest on a control
    for (const bool fine : { false, true })
    {
        auto& editor = f.open();
        editor.setFineTuneView (fine);
        auto& log = RepaintLog::attachTo (editor);
        for (int tick = 0; tick < 5; ++tick) // the first ticks settle the readouts
            editor.timerCallback();
        log.forget();
        for (int tick = 0; tick < 60; ++tick)
            editor.timerCallback();
        EXPECT_TRUE (log.dirtyRegion().isEmpty())
            << (fine ? "fine-tune" : "simple") << " view asked for " << log.dirtyRegion().getBounds().toString();
    }
}

TEST (EditorRepaint, AudioRepaintsOnlyTheMetersReadoutsAndWaveform)
{
    EditorFixture f;
    f.processor.uiSettings.setShowTooltips (false);
    for (const char* id : { ParamId::denoiseOn, ParamId::deessOn })
        f.setParameter (id, 1.0f);
    Player player (f.processor);
    ASSERT_TRUE (player.hasVoice()) << "needs espeak-ng";
    for (const bool fine : { false, true })
    {
        auto& editor = f.open();
        editor.setFineTuneView (fine);
        auto& log = RepaintLog::attachTo (editor);
        for (int tick = 0; tick < 30; ++tick) // past the switches' first changes
        {
            player.playTick();
            editor.timerCallback();
        }
        juce::RectangleList<int> live;
        addLiveParts (editor, editor, live);
        int ticksThatRepainted = 0;
        for (int tick = 0; tick < 30; ++tick)
        {
            log.forget();
            player.playTick();
            editor.timerCallback();
            ticksThatRepainted += log.dirtyRegion().isEmpty() ? 0 : 1;
            for (const auto& area : log.dirtyRegion())
                EXPECT_TRUE (live.containsRectangle (area))
                    << (fine ? "fine-tune" : "simple") << " view, tick " << tick << ": " << area.toString()
                    << " is not a meter, readout or the waveform";
        }
        EXPECT_EQ (ticksThatRepainted, 30) << "the meters move with the voice";
    }
}

// A missed repaint leaves a stale part on the screen: painting only the asked-for areas
// over the last picture must give the same picture as painting everything, after every
// tick, through audio, silence, a stopped transport, switches, a preset, a view flip and a
// size change.
TEST (EditorRepaint, PaintingOnlyWhatChangedLooksLikePaintingEverything)
{
    EditorFixture f;
    f.processor.uiSettings.setShowTooltips (false);
    Player player (f.processor);
    ASSERT_TRUE (player.hasVoice()) << "needs espeak-ng";
    auto& editor = f.open();
    auto& log = RepaintLog::attachTo (editor);
    auto screen = paintedWhole (editor);
    log.forget();

    const std::vector<std::pair<int, std::function<void()>>> events {
        { 10, [&] { f.setParameter (ParamId::deessOn, 1.0f); } },
        { 20, [&] { f.setParameter (ParamId::masterActive, 0.0f); } },
        { 25, [&] { f.setParameter (ParamId::masterActive, 1.0f); } },
        { 30, [&] { f.processor.applyFactoryPreset (7); } }, // "Noisy Room Rescue"
        { 40, [&] { editor.setFineTuneView (true); } },
        { 50, [&] { f.setParameter (ParamId::levelMode, 0.0f); } },
        { 60, [&] { editor.setSize (1360, 778); } },
        { 76, [&] { f.setParameter (ParamId::deessFreq, 7500.0f); } }, // transport stopped: only the band moves
    };
    for (int tick = 0; tick < 82; ++tick)
    {
        for (const auto& [at, action] : events)
            if (at == tick)
            {
                action();
                pumpUntil ([] { return false; }, 20); // the attachments follow
            }
        if (screen.getWidth() != editor.getWidth() || screen.getHeight() != editor.getHeight())
            screen = blank (editor); // a new size paints everything
        if (tick < 74)
            player.playTick (tick >= 64);
        editor.timerCallback();
        log.paintDirtyInto (screen);
        const auto whole = paintedWhole (editor);
        ASSERT_EQ (differingPixels (screen, whole), 0) << "tick " << tick;
    }
}
