/*
 * Checks noise learning on a generated take whose first second is silent and whose rest is noise
 * at a known level, so the learned floor can be compared with a number. One test drives the calls
 * directly: refused ranges, a good range, then a save and a load into a second processor. The
 * other goes through ProcessorSetup, where an explicitly assigned depth has to survive learning.
 */
#include "render/NoiseOptions.h"
#include "render/ProcessorSetup.h"
#include "support/NoiseLearningDriver.h"

#include <gtest/gtest.h>

namespace
{
// Both tests declare this before the reader, so the reader is destroyed first and its file is
// closed before the folder is deleted.
struct TempFolder
{
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File dir = juce::File::createTempFile ("marlo-noise-options");
};

// A mono WAV: `seconds` of silence, then noise at -50 dBFS RMS to the end.
std::unique_ptr<juce::AudioFormatReader> takeWithRoomTone (const juce::File& file, double silentSeconds, double seconds)
{
    constexpr double rate = 48000.0;
    const auto total = (int) (seconds * rate);
    auto audio = NoiseLearningDriver::noiseAtDbfs (-50.0, total);
    // With 1.0 s silent out of 4.0 s, samples 0 to 47999 of 192000 become zero and the noise
    // starts at exactly 1.0 s.
    std::fill (audio.begin(), audio.begin() + (int) (silentSeconds * rate), 0.0f);
    juce::WavAudioFormat format;
    {
        // The inner scope destroys the writer, which completes the WAV header and closes the file
        // before the reader below opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
        const float* channels[] = { audio.data() };
        writer->writeFromFloatArrays (channels, 1, total);
    }
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (NoiseOptions, LearnSaveAndLoadThroughTheRendererHooks)
{
    TempFolder temp;
    auto reader = takeWithRoomTone (temp.dir.getChildFile ("take.wav"), 1.0, 4.0);
    ASSERT_NE (reader, nullptr);

    ProcessorHarness h (48000.0, 1);
    float floorDb = 0.0f;
    juce::String error;
    EXPECT_FALSE (NoiseOptions::saveProfile (h.processor, temp.dir.getChildFile ("none.mrlnoise"), error));
    EXPECT_TRUE (error.contains ("no noise profile"));

    struct Range
    {
        double start, end;
        const char* errorWord;
    };
    // The take lasts 4 s, so 5:6 lies wholly beyond it; 0:1 covers just the zeroed second, and
    // 2:2.05 holds only 50 ms of noise.
    for (const auto& r : { Range { 2.0, 1.0, "START:END" }, Range { 5.0, 6.0, "starts past the end of the input" }, Range { -1.0, 1.0, "START:END" },
                           Range { 0.0, 1.0, "no audible noise" }, Range { 2.0, 2.05, "too short" } })
    {
        // Cleared each time so that a message left by the previous range can't satisfy the check.
        error.clear();
        EXPECT_FALSE (NoiseOptions::learnFromRange (h.processor, *reader, r.start, r.end, floorDb, error)) << r.start;
        EXPECT_TRUE (error.contains (r.errorWord)) << error;
        EXPECT_FALSE (h.processor.noiseLearning.hasProfile());
    }

    ASSERT_TRUE (NoiseOptions::learnFromRange (h.processor, *reader, 1.0, 4.0, floorDb, error)) << error;
    EXPECT_NEAR (floorDb, -50.0, 0.3);
    EXPECT_TRUE (h.processor.params.denoise.on.get());
    EXPECT_FALSE (h.processor.noiseLearning.depthToApplyPending());

    const auto file = temp.dir.getChildFile ("room.mrlnoise");
    ASSERT_TRUE (NoiseOptions::saveProfile (h.processor, file, error)) << error;

    ProcessorHarness other (48000.0, 1);
    ASSERT_TRUE (NoiseOptions::loadProfile (other.processor, file, error)) << error;
    EXPECT_EQ (other.processor.getProfileForEditor(), h.processor.getProfileForEditor());

    const auto wrong = temp.dir.getChildFile ("wrong.mrlnoise");
    wrong.replaceWithText ("not a profile");
    EXPECT_FALSE (NoiseOptions::loadProfile (other.processor, wrong, error));
    EXPECT_TRUE (error.contains ("8192"));
    // A refused file must leave the profile loaded before it untouched.
    EXPECT_EQ (other.processor.getProfileForEditor(), h.processor.getProfileForEditor());
}

TEST (NoiseOptions, ExplicitSettingsWinOverTheLearnedDepth)
{
    TempFolder temp;
    auto reader = takeWithRoomTone (temp.dir.getChildFile ("take.wav"), 1.0, 4.0);
    ASSERT_NE (reader, nullptr);

    ProcessorHarness h (48000.0, 1);
    ProcessorSetup setup;
    ParameterAssignment depth;
    juce::String error;
    ASSERT_TRUE (ParameterAssignment::parse ("denoiseDepth=0.4", h.processor, depth, error)) << error;
    setup.assignments.push_back (depth);
    setup.learnNoise = true;
    setup.learnStartSeconds = 1.0;
    setup.learnEndSeconds = 4.0;

    // Parameters go in before the noise is learned, so the assigned 0.4 is already set when
    // learning could replace it.
    ASSERT_TRUE (setup.applyParameters (h.processor, error)) << error;
    std::optional<float> floorDb;
    ASSERT_TRUE (setup.applyNoise (h.processor, *reader, floorDb, error)) << error;
    ASSERT_TRUE (floorDb.has_value());
    EXPECT_TRUE (h.processor.params.denoise.on.get());
    EXPECT_NEAR (h.processor.params.denoise.depth.get(), 0.4f, 1e-6f); // the -50 dB room alone would suggest about 0.51
}
