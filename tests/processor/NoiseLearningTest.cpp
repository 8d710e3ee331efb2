#include "support/NoiseLearningDriver.h"

#include <gtest/gtest.h>

#include <cstring>

using NoiseLearningDriver::learn;
using NoiseLearningDriver::noiseAtDbfs;
using NoiseLearningDriver::stateOf;

namespace
{
constexpr int kBins = SpectralDenoiser::fftSize;

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// A plausible profile that no learning produces: a slope over the bins.
std::vector<float> slopedProfile (float scale = 1.0f)
{
    std::vector<float> v ((size_t) kBins);
    for (int k = 0; k < kBins; ++k)
        v[(size_t) k] = scale * 0.01f / (1.0f + (float) std::min (k, kBins - k));
    return v;
}

struct TempFolder
{
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File dir = juce::File::createTempFile ("marlo-noise");
};
} // namespace

// With no profile, switching the denoiser on changes nothing in the output, and reports no reduction.
TEST (NoiseLearning, DenoiseOnWithoutProfileIsTransparent)
{
    const auto input = TestSignals::whiteNoise (0.3, 94 * 512);
    juce::AudioBuffer<float> outputs[2];
    for (int on = 0; on < 2; ++on)
    {
        ProcessorHarness h;
        h.setParameter ("denoiseOn", (float) on);
        outputs[on] = TestSignals::toBuffer (input, 2);
        juce::MidiBuffer midi;
        for (int start = 0; start < (int) input.size(); start += h.block)
        {
            juce::AudioBuffer<float> view (outputs[on].getArrayOfWritePointers(), 2, start, h.block);
            h.processor.processBlock (view, midi);
            ASSERT_EQ (h.processor.meters.snapshot().denoiseDb, 0.0f);
        }
        EXPECT_FALSE (h.processor.noiseLearning.hasProfile());
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (outputs[0].getReadPointer (c), outputs[1].getReadPointer (c), input.size() * sizeof (float)), 0);
}

TEST (NoiseLearning, EndsInTheStateItsRoomToneCallsFor)
{
    struct Case
    {
        const char* name;
        std::vector<float> roomTone;
        NoiseCaptureState expected;
    };
    const Case cases[] = {
        { "digital silence", std::vector<float> (48000, 0.0f), NoiseCaptureState::Silent },
        { "below -95 dBFS", noiseAtDbfs (-110.0, 48000), NoiseCaptureState::Silent },
        { "100 ms of audible noise", noiseAtDbfs (-50.0, 4800), NoiseCaptureState::TooShort },
        { "1 s of audible noise", noiseAtDbfs (-50.0, 48000), NoiseCaptureState::Ready },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        learn (h, c.roomTone);
        EXPECT_EQ (stateOf (h.processor), c.expected) << c.name;
        EXPECT_EQ (h.processor.noiseLearning.hasProfile(), c.expected == NoiseCaptureState::Ready) << c.name;
        EXPECT_EQ (h.processor.noiseLearning.depthToApplyPending(), c.expected == NoiseCaptureState::Ready) << c.name;
    }
}

// No audio has run: the stop ends learning at once, and nothing was ever captured.
TEST (NoiseLearning, StoppedBeforeTheAudioThreadArmedItEndsSilent)
{
    ProcessorHarness h;
    h.processor.toggleNoiseLearning();
    EXPECT_EQ (stateOf (h.processor), NoiseCaptureState::Capturing);
    h.processor.toggleNoiseLearning();
    EXPECT_EQ (stateOf (h.processor), NoiseCaptureState::Silent);
    EXPECT_FALSE (h.processor.noiseLearning.startRequested());
    EXPECT_FALSE (h.processor.noiseLearning.stopRequested());

    // The next blocks do not start a capture of their own.
    auto audio = TestSignals::toBuffer (noiseAtDbfs (-50.0, 48000), 2);
    h.process (audio);
    EXPECT_EQ (stateOf (h.processor), NoiseCaptureState::Silent);
    EXPECT_FALSE (h.processor.noiseLearning.hasProfile());
}

// Floor of a white noise equals its RMS level; the suggested depth is (floor + 78) / 55, limited to 0.22 .. 0.65.
TEST (NoiseLearning, SuggestsADepthFromTheLearnedFloor)
{
    for (const auto& [levelDb, depth] : { std::pair { -60.0, 18.0 / 55.0 }, std::pair { -40.0, 0.65 }, std::pair { -80.0, 0.22 } })
    {
        ProcessorHarness h;
        learn (h, noiseAtDbfs (levelDb, 3 * 48000));
        ASSERT_EQ (stateOf (h.processor), NoiseCaptureState::Ready) << levelDb;
        EXPECT_NEAR (h.processor.noiseLearning.profileFloorDb(), levelDb, 0.3) << levelDb;
        EXPECT_NEAR (h.processor.noiseLearning.suggestedDepth(), depth, 0.006) << levelDb;
        EXPECT_EQ (h.processor.getProfileForEditor().size(), (size_t) kBins);
    }
}

TEST (NoiseLearning, SwitchesTheDenoiserOnAsOneUndoStep)
{
    ProcessorHarness h;
    h.processor.undoManager.clearUndoHistory();
    learn (h, noiseAtDbfs (-60.0, 3 * 48000));
    h.processor.handleAsyncUpdate();    // what the message loop delivers after the audio thread's trigger
    h.processor.parameters.copyState(); // flushes the parameter values into the tree's undo history

    EXPECT_TRUE (h.processor.params.denoise.on.get());
    EXPECT_NEAR (h.processor.params.denoise.depth.get(), 0.33f, 0.005f); // the suggestion on the parameter's 0.01 grid
    EXPECT_EQ (h.processor.undoManager.getUndoDescription(), "Learn Noise Profile");

    EXPECT_TRUE (h.processor.undoManager.undo());
    EXPECT_FALSE (h.processor.params.denoise.on.get());
    EXPECT_NEAR (h.processor.params.denoise.depth.get(), 0.4f, 1.0e-6f);
    EXPECT_FALSE (h.processor.undoManager.canUndo());
}

// The host stops right after the user pressed stop: the editor's tick ends learning itself.
TEST (NoiseLearning, IdleFallbackEndsLearningWhenNoAudioRuns)
{
    ProcessorHarness h;
    h.processor.toggleNoiseLearning();
    auto audio = TestSignals::toBuffer (noiseAtDbfs (-60.0, 48000), 2);
    h.process (audio);
    h.processor.toggleNoiseLearning();
    ASSERT_EQ (stateOf (h.processor), NoiseCaptureState::Capturing); // left to the audio thread
    EXPECT_FALSE (h.processor.noiseLearningIdleFallbackDue());

    juce::Thread::sleep (160);
    ASSERT_TRUE (h.processor.noiseLearningIdleFallbackDue());
    h.processor.runNoiseLearningIdleFallback();
    EXPECT_EQ (stateOf (h.processor), NoiseCaptureState::Ready);
    EXPECT_TRUE (h.processor.params.denoise.on.get()); // applied at once on the message thread
    EXPECT_FALSE (h.processor.noiseLearningIdleFallbackDue());
}

TEST (NoiseLearning, SavedProfileLoadsBackBitExactly)
{
    TempFolder temp;
    ProcessorHarness source;
    learn (source, noiseAtDbfs (-55.0, 2 * 48000));
    const auto saved = source.processor.getProfileForEditor();
    ASSERT_EQ (saved.size(), (size_t) kBins);

    const auto chosen = temp.dir.getChildFile ("room.txt");
    ASSERT_TRUE (source.processor.saveNoiseProfile (chosen));
    const auto written = temp.dir.getChildFile ("room.mrlnoise");
    EXPECT_FALSE (chosen.exists());
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (written.getSize(), 8192);

    ProcessorHarness target;
    ASSERT_EQ (target.processor.loadNoiseProfile (written), MarloProcessor::NoiseFileResult::loaded);
    EXPECT_TRUE (sameBits (target.processor.getProfileForEditor(), saved));
    EXPECT_EQ (target.processor.getProfilePreview(), source.processor.getProfilePreview());
    EXPECT_EQ (stateOf (target.processor), NoiseCaptureState::Ready);

    // The audio thread installs the same values: nothing changes on the editor's side.
    auto audio = TestSignals::toBuffer (noiseAtDbfs (-55.0, 4096), 2);
    target.process (audio);
    EXPECT_TRUE (sameBits (target.processor.getProfileForEditor(), saved));
    EXPECT_EQ (target.processor.getProfilePreview(), source.processor.getProfilePreview());
    EXPECT_FLOAT_EQ (target.processor.noiseLearning.profileFloorDb(), source.processor.noiseLearning.profileFloorDb());

    // Nothing is written without a profile.
    ProcessorHarness empty;
    EXPECT_FALSE (empty.processor.saveNoiseProfile (temp.dir.getChildFile ("none")));
    EXPECT_FALSE (temp.dir.getChildFile ("none.mrlnoise").exists());
}

// A file that is not a usable profile leaves the current one in place, and the audio stays finite.
TEST (NoiseLearning, RejectsBadProfileFiles)
{
    TempFolder temp;
    auto writeFloats = [&] (const char* name, std::vector<float> values) {
        const auto f = temp.dir.getChildFile (name);
        if (values.empty())
            f.create();
        else
            f.replaceWithData (values.data(), values.size() * sizeof (float));
        return f;
    };
    auto poisoned = [] (float value) {
        auto v = slopedProfile();
        v[512] = value;
        return v;
    };
    struct Case
    {
        const char* name;
        juce::File file;
        MarloProcessor::NoiseFileResult expected;
    };
    const Case cases[] = {
        { "missing", temp.dir.getChildFile ("missing.mrlnoise"), MarloProcessor::NoiseFileResult::unreadable },
        { "directory", temp.dir, MarloProcessor::NoiseFileResult::unreadable },
        { "empty", writeFloats ("empty.mrlnoise", {}), MarloProcessor::NoiseFileResult::wrongSize },
        { "one float short", writeFloats ("short.mrlnoise", std::vector<float> (kBins - 1, 1.0f)), MarloProcessor::NoiseFileResult::wrongSize },
        { "one float long", writeFloats ("long.mrlnoise", std::vector<float> (kBins + 1, 1.0f)), MarloProcessor::NoiseFileResult::wrongSize },
        { "NaN", writeFloats ("nan.mrlnoise", poisoned (std::nanf (""))), MarloProcessor::NoiseFileResult::badValues },
        { "infinite", writeFloats ("inf.mrlnoise", poisoned (INFINITY)), MarloProcessor::NoiseFileResult::badValues },
        { "negative", writeFloats ("neg.mrlnoise", poisoned (-1.0e-3f)), MarloProcessor::NoiseFileResult::badValues },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.setParameter ("denoiseOn", 1.0f);
        ASSERT_TRUE (h.processor.installNoiseProfile (slopedProfile()));
        EXPECT_EQ (h.processor.loadNoiseProfile (c.file), c.expected) << c.name;
        EXPECT_TRUE (sameBits (h.processor.getProfileForEditor(), slopedProfile())) << c.name;

        auto audio = TestSignals::toBuffer (noiseAtDbfs (-30.0, 16384), 2);
        h.process (audio);
        EXPECT_TRUE (TestSignals::allFinite (audio)) << c.name;
        EXPECT_GT (TestSignals::rms (audio.getReadPointer (0) + 12000, 4000), 0.0) << c.name;
        EXPECT_TRUE (sameBits (h.processor.getProfileForEditor(), slopedProfile())) << c.name;
    }
}

// A profile survives prepareToPlay and reset.
TEST (NoiseLearning, ProfileSurvivesPrepareAndReset)
{
    ProcessorHarness h;
    learn (h, noiseAtDbfs (-60.0, 48000));
    const auto learned = h.processor.getProfileForEditor();
    h.processor.reset();
    h.processor.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (h.processor.noiseLearning.hasProfile());
    EXPECT_EQ (stateOf (h.processor), NoiseCaptureState::Ready);
    EXPECT_TRUE (sameBits (h.processor.getProfileForEditor(), learned));
    EXPECT_NEAR (h.processor.noiseLearning.profileFloorDb(), -60.0, 0.3);
}

// The audio thread flushes denormals: a subnormal power is kept as 0 from the start, so
// the profile shown and saved before and after the audio thread took it over is one.
TEST (NoiseLearning, SubnormalPowersAreStoredAsZero)
{
    ProcessorHarness h;
    auto loaded = slopedProfile();
    loaded[3] = 1.0e-42f;
    loaded[kBins - 3] = 1.0e-42f;
    ASSERT_TRUE (h.processor.installNoiseProfile (loaded));

    auto expected = loaded;
    expected[3] = expected[kBins - 3] = 0.0f;
    EXPECT_TRUE (sameBits (h.processor.getProfileForEditor(), expected));
    auto audio = TestSignals::toBuffer (noiseAtDbfs (-30.0, 4096), 2);
    h.process (audio);
    EXPECT_TRUE (sameBits (h.processor.getProfileForEditor(), expected));
}

TEST (NoiseLearning, TheChainAfterTheDenoiserStandsAsideWhileLearning)
{
    // Learning hears the room as it is: tone EQ, levelling, pause reducer, de-esser
    // and output stage fade out, so the output is the input delayed by the latency.
    ProcessorHarness h (48000.0, 2);
    h.setParameter ("declickOn", 0.0f);
    h.setParameter ("deessOn", 1.0f);
    h.setParameter ("outputTrim", -6.0f);
    const auto latency = h.processor.getLatencySamples();
    h.processor.toggleNoiseLearning();

    const auto noise = NoiseLearningDriver::noiseAtDbfs (-40.0, 48000 * 2);
    auto audio = TestSignals::toBuffer (noise, 2);
    h.process (audio);
    ASSERT_EQ (NoiseLearningDriver::stateOf (h.processor), NoiseCaptureState::Capturing);

    double worst = 0.0;
    for (int i = 48000; i < (int) noise.size(); ++i)
        worst = std::max (worst, (double) std::abs (audio.getSample (0, i) - noise[(size_t) (i - latency)]));
    EXPECT_LT (worst, 1.0e-4);
}

// The renderer's way: learning on the calling thread ends at once, applies the suggested
// depth and leaves every unit where a fresh start puts it, so
// what follows sounds as on a processor that was handed the same profile. Clips that end
// on the 512-sample control grid and off it alike.
TEST (NoiseLearning, LearningOnTheCallingThreadLeavesTheProcessorAsAFreshStart)
{
    const char* modules[] = { "declickOn", "denoiseOn", "eqOn", "eqDeMud", "eqPresence", "eqAir", "auto", "gateOn", "deessOn", "outputOn" };
    const auto voice = TestSignals::sine (48000.0, 220.0, 0.3, 48000);
    for (const int clipSamples : { 94 * 512, 48000 })
    {
        SCOPED_TRACE (clipSamples);
        ProcessorHarness learner (48000.0, 2);
        for (auto* id : modules)
            learner.setParameter (id, 1.0f);
        auto roomTone = TestSignals::toBuffer (noiseAtDbfs (-50.0, clipSamples), 2);
        ASSERT_EQ (learner.processor.learnNoiseFrom (roomTone), NoiseCaptureState::Ready);
        EXPECT_FALSE (learner.processor.noiseLearning.depthToApplyPending());
        EXPECT_TRUE (learner.processor.params.denoise.on.get());
        const auto depth = learner.processor.params.denoise.depth.get();
        EXPECT_NEAR (depth, learner.processor.noiseLearning.suggestedDepth(), 0.005f); // the parameter's 0.01 steps

        ProcessorHarness handed (48000.0, 2);
        for (auto* id : modules)
            handed.setParameter (id, 1.0f);
        handed.setParameter ("denoiseDepth", depth);
        ASSERT_TRUE (handed.processor.installNoiseProfile (learner.processor.getProfileForEditor()));
        juce::AudioBuffer<float> handOver (2, handed.block); // the audio thread takes the profile
        handOver.clear();
        handed.process (handOver);
        handed.processor.prepareToPlay (48000.0, handed.block); // starts every unit at these settings
        handed.playHead.samplePosition = 0;

        auto learnedOut = TestSignals::toBuffer (voice, 2);
        auto handedOut = TestSignals::toBuffer (voice, 2);
        learner.process (learnedOut);
        handed.process (handedOut);
        int firstDifference = -1;
        for (int i = 0; i < learnedOut.getNumSamples() && firstDifference < 0; ++i)
            if (learnedOut.getSample (0, i) != handedOut.getSample (0, i) || learnedOut.getSample (1, i) != handedOut.getSample (1, i))
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1);
    }
}
