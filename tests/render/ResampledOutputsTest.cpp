// Outputs at another rate than their input (--rate, and Opus's 48 kHz from a 44.1 kHz
// master): the right length, and in line with the input as an independent resampler
// (sox's very high quality rate) puts it at the new rate, rendered there.
#include "render/FfmpegTool.h"
#include "render/LossyTestFiles.h"
#include "render/RunMarloRender.h"
#include "render/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
// The lag in [-range, range] at which b best matches a (normalised correlation over the middle half).
int bestLag (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int range)
{
    const auto n = std::min (a.getNumSamples(), b.getNumSamples());
    int best = 0;
    double bestScore = -2.0;
    for (int lag = -range; lag <= range; ++lag)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int i = n / 4; i < n * 3 / 4; ++i)
        {
            const double x = a.getSample (0, i), y = b.getSample (0, i + lag);
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (const auto score = ab / std::sqrt (aa * bb + 1e-30); score > bestScore)
            std::tie (bestScore, best) = std::pair (score, lag);
    }
    return best;
}

struct ResampledOutputs : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-resampled");
        ASSERT_TRUE (folder.createDirectory());
        master = folder.getChildFile ("master.wav");
        ASSERT_TRUE (VoiceFixtures::writeRecordedTake (master, 4.0, 44100)) << "the recorded voice is missing";
    }
    void TearDown() override { folder.deleteRecursively(); }

    // The oracle of where each sample belongs: the master resampled by sox, then rendered at
    // that rate (the chain's own phase shifts the voice, by the same at the same rate).
    juce::AudioBuffer<float> soxThenRenderedAt (int rate)
    {
        const auto resampled = folder.getChildFile ("sox" + juce::String (rate) + ".wav");
        const auto rendered = folder.getChildFile ("sox" + juce::String (rate) + "-rendered.wav");
        EXPECT_EQ (FfmpegTool::run ({ "sox", master.getFullPathName(), "-b", "32", "-e", "floating-point",
                                      resampled.getFullPathName(), "rate", "-v", juce::String (rate) }),
                   0);
        EXPECT_EQ (RunMarloRender::run ({ resampled.getFullPathName(), "-o", rendered.getFullPathName(), "-q", "--force" }, folder)
                       .exitCode,
                   0);
        return LossyTestFiles::read (rendered).audio;
    }

    juce::var render (const juce::StringArray& args, RunMarloRender::ChildResult& r)
    {
        auto all = args;
        all.addArray ({ "--report", folder.getChildFile ("r.json").getFullPathName(), "-q", "--force" });
        r = RunMarloRender::run (all, folder);
        return juce::JSON::parse (folder.getChildFile ("r.json"))["files"][0];
    }

    juce::File folder, master;
};
} // namespace

// The README's "-o master.opus" from a 44.1 kHz master: Opus at 48 kHz, 4 s long, each
// sample where sox puts the master's; the chain ran at 48 kHz (the PCM render at --rate
// 48000 lines up the same way).
TEST_F (ResampledOutputs, OpusFromA44kMasterIsAt48kAndInLine)
{
    const auto sox48 = soxThenRenderedAt (48000);
    for (const auto* name : { "master.opus", "master48.wav" })
    {
        SCOPED_TRACE (name);
        const auto output = folder.getChildFile (name);
        juce::StringArray args { master.getFullPathName(), "-o", output.getFullPathName() };
        if (output.hasFileExtension ("wav"))
            args.addArray ({ "--rate", "48000", "--bits", "32f" });
        RunMarloRender::ChildResult r;
        const auto report = render (args, r);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        EXPECT_EQ ((double) report["sampleRate"], 48000.0);
        EXPECT_EQ ((double) report["resampledFromHz"], 44100.0);
        EXPECT_TRUE (report["resampledWith"].toString().startsWith ("soxr very high quality")) << report["resampledWith"].toString();

        // Decoded by ffmpeg, as players decode it: libsndfile's Opus reader puts the files
        // libsndfile writes two samples early (measured against ffmpeg and the PCM render).
        const auto decodedFile = folder.getChildFile ("decoded.wav");
        ASSERT_TRUE (FfmpegTool::convert (output, decodedFile, { "-c:a", "pcm_f32le" }));
        const auto decoded = LossyTestFiles::read (decodedFile);
        EXPECT_EQ (decoded.rate, 48000);
        EXPECT_EQ (decoded.audio.getNumSamples(), 4 * 48000);
        EXPECT_EQ (bestLag (sox48, decoded.audio, 48), 0);
    }
}

TEST_F (ResampledOutputs, AnyOutputTakesARateAndRatesACodecCannotHoldAreRefused)
{
    const auto output = folder.getChildFile ("phone.wav");
    RunMarloRender::ChildResult r;
    const auto report = render ({ master.getFullPathName(), "-o", output.getFullPathName(), "--rate", "32000" }, r);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto written = LossyTestFiles::read (output);
    EXPECT_EQ (written.rate, 32000);
    EXPECT_EQ (written.audio.getNumSamples(), 4 * 32000);
    EXPECT_EQ (bestLag (soxThenRenderedAt (32000), written.audio, 32), 0);
    EXPECT_EQ ((double) report["outputLevels"]["truePeakDbtp"] <= -1.0 + 0.05, true) << "the ceiling holds on the written file";

    const auto opus = folder.getChildFile ("out.opus");
    const auto refused = RunMarloRender::run ({ master.getFullPathName(), "-o", opus.getFullPathName(), "--rate", "44100" }, folder);
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (juce::StringArray::fromLines (refused.err.trim()).size(), 1) << refused.err;
    EXPECT_TRUE (refused.err.contains ("cannot write 44100 Hz audio (Opus holds 12, 16, 24 or 48 kHz")) << refused.err;
    EXPECT_FALSE (opus.exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left";

    for (const auto* bad : { "8000", "44.1k", "800000" })
    {
        const auto badRate = RunMarloRender::run ({ master.getFullPathName(), "--rate", bad }, folder);
        EXPECT_EQ (badRate.exitCode, 2) << bad;
        EXPECT_TRUE (badRate.err.startsWith ("marlo-render: --rate needs a sample rate in Hz")) << badRate.err;
    }
}
