// Loads the built VST3 and LV2 with JUCE's own hosting classes, as a DAW would.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLatency48k = 3024;

const char* const kParameterNames[] = {
    "Active",
    "De-Click",
    "De-Click Sensitivity",
    "De-Click Reduce",
    "De-Click HF Focus",
    "De-Click Listen Delta",
    "Denoise",
    "Denoise Depth",
    "Tone EQ",
    "Clean HPF",
    "De-Mud",
    "Presence",
    "Air",
    "HPF Cutoff",
    "De-Mud Cut",
    "Presence Gain",
    "Air Shelf",
    "Level Active",
    "Level Mode",
    "Target Loudness",
    "Comp Density",
    "Comp Attack",
    "Comp Release",
    "Pause Cleanup",
    "Pause Threshold",
    "Pause Range",
    "Pause Release",
    "De-Ess",
    "De-Ess Frequency",
    "De-Ess Amount",
    "De-Ess Width",
    "De-Ess Listen S",
    "Output Limiter",
    "True-Peak Ceiling",
    "Limiter Speed",
    "Output Trim",
    "Mono Check",
};

class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        return info;
    }
    juce::int64 position = 0;
};

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& kind)
{
    return kind == "VST3" ? HostTestSupport::loadVst3 (kRate, kBlock) : HostTestSupport::loadLv2 (kRate, kBlock);
}

// A short stereo test signal: a tone sweep with a little noise.
juce::AudioBuffer<float> testSignal (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random random (42);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / kRate;
        const auto v = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 300.0 * t) * t);
        b.setSample (0, i, v + 0.01f * (random.nextFloat() - 0.5f));
        b.setSample (1, i, 0.7f * v + 0.01f * (random.nextFloat() - 0.5f));
    }
    return b;
}

// Lets the wrappers deliver what they post to the message thread (VST3
// latency changes, LV2 parameter updates), as a host's event loop would.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

// Lets an LV2 plug-in report its restored values (it does so from its audio callback).
void settle (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> silence (2, kBlock);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    plugin.releaseResources();
    pumpMessages();
}

// Plays `input` through the plug-in from sample 0; `latency` receives what the
// plug-in reported while it was prepared.
juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                        int& latency)
{
    PlayingHead head;
    plugin.setPlayHead (&head);
    plugin.prepareToPlay (kRate, kBlock);
    auto audio = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += kBlock)
    {
        const auto n = std::min (kBlock, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
        plugin.processBlock (view, midi);
        head.position += n;
    }
    pumpMessages();
    latency = plugin.getLatencySamples();
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return audio;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);
    return b;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), kRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

class HostedPlugin : public ::testing::TestWithParam<const char*>
{
};
} // namespace

TEST_P (HostedPlugin, LoadsWithNameAndParametersInOrder)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr) << "the host could not load the built " << GetParam();
    EXPECT_EQ (plugin->getName(), "Marlo");
    EXPECT_FALSE (plugin->acceptsMidi());

    // Both hosts add a bypass parameter of their own. JUCE's LV2 host lists the
    // parameters sorted by URI; the bundle's own order is checked with lilv.
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        if (p->getName (100) != "Bypass")
            names.add (p->getName (100));
    ASSERT_EQ (names.size(), 37);
    juce::StringArray expected (kParameterNames, 37);
    if (juce::String (GetParam()) == "VST3")
    {
        EXPECT_EQ (names, expected);
    }
    else
    {
        names.sort (false);
        expected.sort (false);
        EXPECT_EQ (names, expected);
    }
}

TEST_P (HostedPlugin, ReportsTheChainLatency)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    // JUCE's LV2 host reads the latency port after the first block.
    int latency = -1;
    renderThrough (*plugin, testSignal (kBlock * 2), latency);
    EXPECT_EQ (latency, kLatency48k);
}

TEST_P (HostedPlugin, StateRoundTrips)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    auto* range = HostTestSupport::findByName (*plugin, "Pause Range");
    ASSERT_NE (range, nullptr);
    range->setValueNotifyingHost (0.75f);
    settle (*plugin);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // A second instance restored from the block saves the same block again.
    auto fresh = load (GetParam());
    ASSERT_NE (fresh, nullptr);
    juce::MemoryBlock freshState;
    fresh->getStateInformation (freshState);
    EXPECT_NE (freshState, state) << "the changed parameter is not in the saved state";
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    settle (*fresh);
    juce::MemoryBlock restored;
    fresh->getStateInformation (restored);
    EXPECT_EQ (restored, state);

    // VST3 hosts also see the restored value at once.
    if (juce::String (GetParam()) == "VST3")
        EXPECT_NEAR (HostTestSupport::findByName (*fresh, "Pause Range")->getValue(), 0.75f, 0.011f);
}

TEST_P (HostedPlugin, RendersWhatMarloRenderRenders)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);

    const auto dir = juce::File::createTempFile ("marlo-host");
    ASSERT_TRUE (dir.createDirectory());
    const auto inputFile = dir.getChildFile ("in.wav");
    const auto renderedFile = dir.getChildFile ("out.wav");
    const auto input = testSignal ((int) kRate * 3);
    ASSERT_TRUE (writeWav (inputFile, input));

    // The render's blocks differ from the host's: the output does not depend on them.
    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { MARLO_RENDER_EXE, inputFile.getFullPathName(), "-o",
                                                   renderedFile.getFullPathName(), "--block", "1000", "--bits",
                                                   "32f", "-q" }));
    const auto renderLog = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << renderLog;
    const auto rendered = readWav (renderedFile);
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());

    int latency = -1;
    const auto hosted = renderThrough (*plugin, input, latency);
    ASSERT_EQ (latency, kLatency48k);
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i + latency < hosted.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (hosted.getSample (c, i + latency) - rendered.getSample (c, i)));
    EXPECT_LT (worst, 1.0e-6) << "the hosted plug-in and marlo-render disagree";
    dir.deleteRecursively();
}

TEST (HostedVst3, ValueTextsComeFromThePlugin)
{
    auto plugin = HostTestSupport::loadVst3 (kRate, kBlock);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    struct Case
    {
        int index;
        const char* text;
    };
    const Case defaults[] = {
        { 2, "55%" },
        { 3, "24.0 dB" },
        { 13, "80 Hz" },
        { 15, "+1.5 dB" },
        { 18, "PODCAST" },
        { 21, "8.0 ms" },
        { 22, "180 ms" },
        { 28, "6.0 kHz" },
        { 33, "-1.0 dBTP" },
        { 34, "AUTO" },
        { 35, "0.0 dB" },
    };
    for (const auto& c : defaults)
        EXPECT_EQ (params[c.index]->getText (params[c.index]->getValue(), 64), c.text) << c.index;
}

// The window comes from the plug-in's entry point, not from the shared processor.
TEST (HostedVst3, OffersAnEditor)
{
    auto plugin = HostTestSupport::loadVst3 (kRate, kBlock);
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());
}

// A host's typed entry goes through the plug-in's own text reading (getParamValueByString).
TEST (HostedVst3, TypedTextReachesThePlugin)
{
    auto plugin = HostTestSupport::loadVst3 (kRate, kBlock);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    struct Case
    {
        int index;
        const char* typed;
        const char* shown; // what the plug-in then shows
    };
    const Case cases[] = {
        { 2, "50", "50%" },
        { 2, "50 %", "50%" },
        { 28, "6 kHz", "6.0 kHz" },
        { 28, "7500 Hz", "7.5 kHz" },
        { 33, "-3 dB", "-3.0 dBTP" },
        { 13, "120 Hz", "120 Hz" },
        { 21, "12", "12.0 ms" },
        { 35, "+1.5 dB", "+1.5 dB" },
        { 18, "promo", "PROMO" },
        { 34, "Fast", "FAST" },
        { 27, "on", "On" },
        { 1, "off", "Off" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (params[c.index]->getText (params[c.index]->getValueForText (c.typed), 64), c.shown) << c.index << " \"" << c.typed << "\"";

    // Every shown text of every parameter reads back to the same text through the host.
    for (int i = 0; i < 37; ++i)
        for (const auto position : { 0.0f, 0.3f, 0.5f, 1.0f })
        {
            const auto shown = params[i]->getText (position, 64);
            EXPECT_EQ (params[i]->getText (params[i]->getValueForText (shown), 64), shown) << i << " at " << position;
        }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"));
