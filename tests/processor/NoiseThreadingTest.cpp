/*
 * Runs one processor from two threads at once and checks that a noise profile is never seen half
 * old and half new. The audio thread loops over processBlock, while the test thread installs,
 * loads, learns, clears, saves and restores profiles. After each of these steps the profile is
 * read back twice, from the serialized state and from the editor's copy, and both readings go
 * through isWholeProfile. Three atomics connect the threads: a stop flag, a finite-output flag and
 * a block counter, which the closing phase uses to wait until the audio thread has made progress.
 */
#include "support/NoiseLearningDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
constexpr int kBins = SpectralDenoiser::fftSize;
// The values differ from each other, so a single bin is enough to tell which flat profile it came
// from.
const float kFlatValues[] = { 1.0e-3f, 2.0e-3f, 3.0e-3f };

std::vector<float> flatProfile (float value) { return std::vector<float> ((size_t) kBins, value); }

// A profile is whole when it is one of the flat profiles throughout, or a learned one
// (mirrored around the middle bin). A mix of two would be neither.
bool isWholeProfile (const std::vector<float>& v)
{
    // Empty means that no profile is present, which is valid after a clear, so it does not count
    // as torn.
    if (v.empty())
        return true;
    if (v.size() != (size_t) kBins)
        return false;
    // One bin holding a flat value commits all the others to it: a vector with 1.0e-3 in its first
    // half and 2.0e-3 in its second finds 1.0e-3 first and fails at the first 2.0e-3.
    for (const auto flat : kFlatValues)
        if (std::find (v.begin(), v.end(), flat) != v.end())
            return std::all_of (v.begin(), v.end(), [flat] (float x) { return x == flat; });
    // Bin k pairs with kBins - k. Bins 0 and kBins / 2 are their own mirror images, so the loop
    // leaves them out.
    for (int k = 1; k < kBins / 2; ++k)
        if (v[(size_t) k] != v[(size_t) (kBins - k)])
            return false;
    return true;
}

// Decodes the profile stored in a saved state. A state that cannot be parsed or decoded yields a
// single 1.0f, whose length fails the size test, so it counts as torn and is not mistaken for a
// state without a profile.
std::vector<float> profileInState (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    juce::MemoryBlock bytes;
    if (xml == nullptr || ! bytes.fromBase64Encoding (xml->getStringAttribute ("noiseProfile")))
        return { 1.0f }; // not whole: fails the check
    std::vector<float> v (bytes.getSize() / sizeof (float));
    if (! v.empty())
        std::memcpy (v.data(), bytes.getData(), v.size() * sizeof (float));
    return v;
}
} // namespace

// One thread plays audio while another learns, loads profiles and saves and restores the state.
TEST (NoiseThreading, ProfilesStayWholeWhileAudioRuns)
{
    ProcessorHarness h;
    // The audio thread calls processBlock directly and not through the harness, so the harness's
    // play head is detached.
    h.processor.setPlayHead (nullptr);
    h.setParameter ("denoiseOn", 1.0f);
    auto& p = h.processor;

    const auto tempDir = juce::File::createTempFile ("marlo-threads");
    tempDir.createDirectory();
    const auto file = tempDir.getChildFile ("flat.mrlnoise");
    {
        auto v = flatProfile (kFlatValues[2]);
        file.replaceWithData (v.data(), v.size() * sizeof (float));
    }

    // The test thread sets done, and the audio thread writes the other two. audioFinite only goes
    // from true to false, so one bad block is remembered to the end.
    std::atomic<bool> done { false };
    std::atomic<bool> audioFinite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        const auto noise = NoiseLearningDriver::noiseAtDbfs (-45.0, 256 * 64);
        for (int i = 0; ! done.load(); ++i)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise.data() + 256 * (i % 64), 256);
            p.processBlock (buffer, midi);
            if (! TestSignals::allFinite (buffer))
                audioFinite.store (false);
            blocks.fetch_add (1);
        }
    });

    juce::MemoryBlock withProfile, withoutProfile;
    int tornStates = 0, tornCopies = 0;
    for (int i = 0; i < 400; ++i)
    {
        // The order of the steps matters: step 3 fills withProfile before step 5 restores it, and
        // step 4 fills withoutProfile before step 7 does. The 400 passes make 50 rounds.
        switch (i % 8)
        {
            case 0: p.installNoiseProfile (flatProfile (kFlatValues[i % 2])); break;
            case 1: p.loadNoiseProfile (file); break;
            case 2: p.toggleNoiseLearning(); break;
            case 3: p.getStateInformation (withProfile); break;
            case 4:
                p.clearNoiseProfile();
                p.getStateInformation (withoutProfile);
                break;
            case 5: p.setStateInformation (withProfile.getData(), (int) withProfile.getSize()); break;
            case 6: p.toggleNoiseLearning(); break;
            case 7: p.setStateInformation (withoutProfile.getData(), (int) withoutProfile.getSize()); break;
        }
        // Stands in for the editor's tick, so learning can also be ended from this thread while
        // audio is running.
        if (p.noiseLearningIdleFallbackDue())
            p.runNoiseLearningIdleFallback();

        juce::MemoryBlock state;
        p.getStateInformation (state);
        tornStates += isWholeProfile (profileInState (state)) ? 0 : 1;
        tornCopies += isWholeProfile (p.getProfileForEditor()) ? 0 : 1;
        // A NaN fails both comparisons, so this also catches preview values that are not numbers.
        const auto preview = p.getProfilePreview();
        ASSERT_TRUE (std::all_of (preview.begin(), preview.end(), [] (float v) { return v >= -100.0f && v <= 0.0f; }));
        if (i % 16 == 0)
            std::this_thread::yield();
    }

    // End any learning, let the audio thread settle on a last profile, then stop it.
    auto waitBlocks = [&] (int count) {
        // A block already in progress when the counter is read counts as the first, so waiting for
        // 4 guarantees at least three blocks that began after the call.
        const auto from = blocks.load();
        while (blocks.load() < from + count)
            std::this_thread::yield();
    };
    // The toggle also starts learning when none is running, so it is used only while a capture is
    // on.
    if (p.noiseLearning.captureState() == NoiseCaptureState::Capturing)
        p.toggleNoiseLearning();
    waitBlocks (4);
    ASSERT_NE (p.noiseLearning.captureState(), NoiseCaptureState::Capturing);
    // Installed after learning has ended, so that no finishing capture can replace it before the
    // final comparisons.
    p.installNoiseProfile (flatProfile (kFlatValues[1]));
    waitBlocks (8);
    done.store (true);
    audio.join();
    tempDir.deleteRecursively();

    EXPECT_EQ (tornStates, 0);
    EXPECT_EQ (tornCopies, 0);
    EXPECT_TRUE (audioFinite.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (p.getProfileForEditor(), flatProfile (kFlatValues[1]));
    EXPECT_TRUE (p.noiseLearning.hasProfile());
    juce::MemoryBlock finalState;
    p.getStateInformation (finalState);
    EXPECT_EQ (profileInState (finalState), flatProfile (kFlatValues[1]));
}
