// --exact-loudness: the forecast of a trim change, the aims, and renders of quiet, loud
// and dynamic voices in every level mode, judged by libebur128.
#include "render/ExactLoudness.h"
#include "render/RenderTestFiles.h"
#include "render/RunMarloRender.h"
#include "render/TrimForecast.h"
#include "render/VoiceFixtures.h"

#include <ebur128.h>
#include <gtest/gtest.h>

namespace
{
using VoiceFixtures::kRate;

// Averages the power over all samples of all channels, so stereo is not summed. If the right
// channel is 0.9 times the left, the mean power is (1 + 0.81) / 2 = 0.905 of the left, which is
// 0.43 dB lower.
double rmsDb (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    return 10.0 * std::log10 (sum / ((double) audio.getNumSamples() * audio.getNumChannels()));
}

// -200 is the lowest peak that can be reported: a silent channel works out at -240 dB below and
// loses against it.
struct Ebur128Figures
{
    double integratedLufs = 0.0, truePeakDb = -200.0;
};

// Measures loudness and true peak with a library separate from the renderer, so the renderer's own
// figures are not taken as proof. The audio must be at kRate, because that rate is what the
// library is told.
Ebur128Figures ebur128Figures (const juce::AudioBuffer<float>& audio)
{
    const auto channels = audio.getNumChannels(), frames = audio.getNumSamples();
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    // The library wants the channels interleaved: in stereo, frame 5 has its left sample at index
    // 10 and its right one at 11.
    std::vector<float> interleaved ((size_t) (channels * frames));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) frames);
    Ebur128Figures f;
    ebur128_loudness_global (state, &f.integratedLufs);
    for (int c = 0; c < channels; ++c)
    {
        // The peak comes back per channel as a linear amplitude. The lower bound keeps the
        // logarithm finite on silence, and the loudest channel counts.
        double peak = 0.0;
        ebur128_true_peak (state, (unsigned) c, &peak);
        f.truePeakDb = std::max (f.truePeakDb, 20.0 * std::log10 (std::max (peak, 1.0e-12)));
    }
    ebur128_destroy (&state);
    return f;
}

// Runs the audio through the forecast once and returns one level for each candidate gain, in the
// order of the gains. The levels are read after the last block, when the whole signal has been
// seen.
std::vector<double> forecastLevels (const juce::AudioBuffer<float>& audio, double ceilingDb, std::vector<double> gains,
                                    bool rmsStyle)
{
    TrimForecast forecast;
    forecast.prepare (kRate, audio.getNumChannels(), ceilingDb, 0, gains);
    for (int start = 0; start < audio.getNumSamples(); start += 4096) // fed in blocks, as a file is read
        forecast.process (audio, start, std::min (4096, audio.getNumSamples() - start));
    return forecast.levelsDb (rmsStyle);
}
} // namespace

// With --exact-loudness every mode is redone beyond 0.1 dB and landed within 0.2 (ACX on its
// RMS, which used to be allowed 0.5); a lossy render without it is held to 0.5.
TEST (ExactLoudness, AimsFollowTheLevelModesMeasuringStyle)
{
    for (const auto mode : { 0, 1, 2, 3 })
        for (const bool exact : { true, false })
        {
            // Target and ceiling are the same for every mode, so any difference in the aim comes
            // from the mode number or the exact flag.
            const auto a = ExactLoudness::aimFor (mode, -14.0, -1.0, exact);
            EXPECT_EQ (a.rmsStyle, mode == 0) << mode;
            EXPECT_EQ (a.redoBeyondDb, exact ? 0.1 : 0.5);
            EXPECT_EQ (a.landWithinDb, exact ? 0.2 : 0.5);
            EXPECT_EQ (a.targetDb, -14.0);
            EXPECT_EQ (a.ceilingDb, -1.0);
        }
}

// Far below the ceiling a gain of G dB raises loudness and RMS by exactly G; a square
// wave standing at the ceiling cannot rise at all, whatever the gain.
TEST (ExactLoudness, ForecastRisesByTheGainExceptWhereTheCeilingHolds)
{
    const auto n = (int) (4.0 * kRate);
    const auto quiet = RenderTestFiles::toBuffer ({ RenderTestFiles::pinkNoise (n, 0.05, 3), RenderTestFiles::pinkNoise (n, 0.05, 4) });
    std::vector<float> square ((size_t) n);
    // -1 dB as an amplitude, about 0.891. The square wave has this size in every sample, so no
    // part of it has room to rise.
    const auto ceiling = std::pow (10.0, -1.0 / 20.0);
    for (int i = 0; i < n; ++i)
        square[(size_t) i] = (float) ((i / 120) % 2 == 0 ? ceiling : -ceiling); // 200 Hz
    const auto atCeiling = RenderTestFiles::toBuffer ({ square });

    // The first gain is 0, so its level is the reference for the others. At 6 dB the free signal
    // must read 6 dB higher, while the held one may move by 0.1 dB at most.
    const std::vector<double> gains { 0.0, 1.0, 3.0, 6.0 };
    for (const auto rmsStyle : { false, true })
    {
        SCOPED_TRACE (rmsStyle ? "RMS" : "LUFS");
        const auto freeLevels = forecastLevels (quiet, -1.0, gains, rmsStyle);
        const auto heldLevels = forecastLevels (atCeiling, -1.0, gains, rmsStyle);
        for (size_t i = 1; i < gains.size(); ++i)
        {
            EXPECT_NEAR (freeLevels[i] - freeLevels[0], gains[i], 0.01) << gains[i];
            EXPECT_NEAR (heldLevels[i], heldLevels[0], 0.1) << gains[i];
        }
    }
}

TEST (ExactLoudness, ForecastGainIsInterpolatedBetweenCandidates)
{
    struct Case
    {
        std::vector<double> levels;
        double aim, gain;
    };
    // The steps are uneven, so the answer has to be weighted by the gains themselves and not by
    // their position in the list.
    const std::vector<double> gains { 1.0, 2.0, 3.5, 6.0 };
    // Each level belongs to the gain at the same index. An aim of -14.25 lies midway between -14.5
    // and -14.0, so the result is 2 + 0.5 * 1.5 = 2.75. An aim outside the levels is held at the
    // first or last gain, not extrapolated.
    const Case cases[] = {
        { { -15.0, -14.5, -14.0, -13.0 }, -15.2, 1.0 },   // reached by the plain correction
        { { -15.0, -14.5, -14.0, -13.0 }, -14.25, 2.75 }, // half way from 2 to 3.5
        { { -15.0, -14.5, -14.0, -13.0 }, -12.0, 6.0 },   // out of reach: the largest
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TrimForecast::gainFor (gains, c.levels, c.aim), c.gain, 1.0e-9) << c.aim;
}

// Quiet, loud and dynamic voices, mono and stereo, through every level mode: each lands
// on its target with the true peak under the ceiling, in one pass or two.
TEST (ExactLoudness, VoicesLandOnEveryLevelModesTarget)
{
    const auto folder = juce::File::createTempFile ("marlo-exact");
    // createTempFile picks a name without creating anything, so the folder has to be made before
    // files go into it.
    ASSERT_TRUE (folder.createDirectory());
    const auto p0 = VoiceFixtures::phrase (folder, "The quiet room hums along while we talk.", 0.0);
    const auto p1 = VoiceFixtures::phrase (folder, "Now the voice returns, clear and steady, then it stops.", 0.0);
    // Without the speech program there are no phrases to render. GTEST_SKIP returns from the test,
    // so the folder is removed first.
    if (p0.empty() || p1.empty())
    {
        folder.deleteRecursively();
        GTEST_SKIP() << "espeak-ng is not available";
    }

    // The values double as row numbers of phraseDb below, so the order of the two must match.
    enum Voice
    {
        quiet,
        loud,
        dynamic
    };
    // Builds a voice from four phrases, alternating the two texts, each scaled to its own level
    // and followed by a 0.4 s pause. Room noise is then laid over everything and the result is
    // written as a WAV file. The name must be unique within the folder.
    auto makeVoice = [&] (Voice voice, int channels, const juce::String& name) {
        std::vector<float> x;
        // Quiet and loud keep one level throughout; dynamic jumps by 15 to 18 dB from phrase to
        // phrase.
        const double phraseDb[3][4] = { { -38, -38, -38, -38 }, { -13, -13, -13, -13 }, { -15, -33, -18, -36 } };
        for (int k = 0; k < 4; ++k)
        {
            const auto& p = k % 2 == 0 ? p0 : p1;
            const auto gain = std::pow (10.0, phraseDb[voice][k] / 20.0); // the phrases speak at 0 dBFS RMS
            for (const auto s : p)
                x.push_back ((float) (s * gain));
            x.resize (x.size() + (size_t) (0.4 * kRate), 0.0f);
        }
        // Made once the full length is known, so the pauses carry room noise too instead of
        // digital zero.
        const auto room = VoiceFixtures::pinkRoom ((int) x.size(), -66.0);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += room[i];
        std::vector<std::vector<float>> audio { x };
        if (channels == 2)
        {
            // The right channel is copied after the noise was mixed in and is then lowered by
            // about 0.9 dB, so the two sides differ in level but not in content.
            audio.push_back (x);
            for (auto& v : audio[1])
                v *= 0.9f;
        }
        const auto file = folder.getChildFile (name + ".wav");
        // ASSERT can't be used in a lambda that returns a value, because it returns nothing when
        // it fails.
        EXPECT_TRUE (VoiceFixtures::writeWav (file, audio, 32));
        return file;
    };

    // The expected target and ceiling are written out here, so the test doesn't depend on the
    // values the program reports.
    struct ModeCase
    {
        const char* mode;
        double target, ceiling;
        int quietChannels, loudChannels, dynamicChannels;
    };
    // Each voice mono and stereo somewhere, each mode with both layouts.
    const ModeCase modes[] = {
        { "acx", -20.0, -3.0, 1, 2, 1 },
        { "podcast", -16.0, -1.0, 2, 1, 2 },
        { "commercial", -14.0, -1.0, 1, 2, 1 },
        { "promo", -12.0, -0.8, 1, 2, 2 },
    };
    int twoPassFiles = 0;
    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.mode);
        const juce::String mode (m.mode);
        const juce::Array<juce::File> inputs { makeVoice (quiet, m.quietChannels, mode + "-quiet"),
                                               makeVoice (loud, m.loudChannels, mode + "-loud"),
                                               makeVoice (dynamic, m.dynamicChannels, mode + "-dynamic") };
        juce::StringArray args { "--mode", mode, "--exact-loudness", "-j", "2", "--bits", "24", "--out-dir",
                                 folder.getChildFile ("out").getFullPathName(), "--report",
                                 folder.getChildFile (mode + ".json").getFullPathName(), "-q", "--force" };
        for (const auto& f : inputs)
            args.add (f.getFullPathName());
        const auto run = RunMarloRender::run (args, folder);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto report = juce::JSON::parse (folder.getChildFile (mode + ".json"));
        for (int i = 0; i < inputs.size(); ++i)
        {
            // Report entries are matched to inputs by index, so they must follow the order of the
            // arguments even though two jobs render at once.
            const auto file = report["files"][i];
            SCOPED_TRACE (inputs[i].getFileName());
            ASSERT_TRUE ((bool) file["ok"]) << file["error"].toString();
            const auto exact = file["exactLoudness"];
            const auto passes = exact["passes"];
            ASSERT_TRUE (passes.isArray());
            // The first pass decides how many there must be. For acx, a first reading of -20.3
            // misses by 0.3 dB, more than the 0.1 allowed, so a second pass is due and a third may
            // follow. A first reading of -20.05 has to be kept as it is.
            const auto firstMissDb = std::abs ((double) passes[0]["measuredDb"] - m.target);
            if (firstMissDb > (double) exact["redoBeyondDb"])
            {
                EXPECT_GE (passes.size(), 2) << juce::JSON::toString (exact);
                EXPECT_LE (passes.size(), 3) << juce::JSON::toString (exact);
            }
            else
            {
                EXPECT_EQ (passes.size(), 1) << juce::JSON::toString (exact);
            }
            twoPassFiles += passes.size() >= 2 ? 1 : 0;
            EXPECT_TRUE ((bool) exact["landed"]) << juce::JSON::toString (exact);

            const auto output = RenderTestFiles::readAudio (juce::File (file["output"].toString()));
            // The passes may change the level but not the length, so the output has to match its
            // input sample for sample in count.
            ASSERT_EQ (output.getNumSamples(), RenderTestFiles::readAudio (inputs[i]).getNumSamples());
            // The finished file is read back and measured, so the landing is judged on what was
            // written to disk.
            const auto figures = ebur128Figures (output);
            if (mode == "acx")
                EXPECT_NEAR (rmsDb (output), m.target, 0.2) << juce::JSON::toString (exact);
            else
                EXPECT_NEAR (figures.integratedLufs, m.target, 0.2) << juce::JSON::toString (exact);
            // 0.1 dB above the ceiling is tolerated, so an acx file may read up to -2.9 dBTP.
            EXPECT_LE (figures.truePeakDb, m.ceiling + 0.1);
            // Stores the pass figures in the test results under the input's name, where they can
            // be looked up even if everything passes.
            RecordProperty (inputs[i].getFileNameWithoutExtension().toStdString(),
                            juce::JSON::toString (passes, true).toStdString());
        }
    }
    EXPECT_GT (twoPassFiles, 0); // the second pass must have been exercised

    // A ceiling 6 dB under -12 LUFS leaves speech no room: the report says the limiter was
    // pushed hard and the target missed, and the ceiling still holds.
    const auto out = folder.getChildFile ("out/no-room.wav");
    // The --set value takes the place of promo's usual ceiling of -0.8. The report goes to
    // standard output, which is why run.out is parsed below.
    const auto run = RunMarloRender::run ({ makeVoice (loud, 1, "no-room").getFullPathName(), "-o", out.getFullPathName(),
                                            "--mode", "promo", "--set", "ceiling=-6", "--exact-loudness", "--report", "-" },
                                          folder);
    // Missing the target is something to report, not an error, so the exit code must still be 0.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto exact = juce::JSON::parse (run.out)["files"][0]["exactLoudness"];
    EXPECT_GE (exact["passes"].size(), 2);
    EXPECT_FALSE ((bool) exact["landed"]);
    EXPECT_TRUE ((bool) exact["limiterPushedHard"]);
    EXPECT_TRUE (exact["note"].toString().contains ("pushed the limiter hard")) << exact["note"].toString();
    EXPECT_LE (ebur128Figures (RenderTestFiles::readAudio (out)).truePeakDb, -6.0 + 0.1);
    EXPECT_TRUE (folder.getChildFile ("out").findChildFiles (juce::File::findFiles, false, ".*").isEmpty()); // no hidden first pass left
    folder.deleteRecursively();
}

TEST (ExactLoudness, NeedsTheOutputStageThatSetsTheLevel)
{
    const auto folder = juce::File::createTempFile ("marlo-exact-args");
    ASSERT_TRUE (folder.createDirectory());
    const auto input = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (VoiceFixtures::writeWav (input, { TestSignals::sine (kRate, 440.0, 0.1, (int) kRate) }));
    // Each stage is switched off on its own, so either one alone must be enough for the refusal.
    for (const auto* set : { "outputOn=off", "masterActive=off" })
    {
        const auto run = RunMarloRender::run ({ input.getFullPathName(), "--exact-loudness", "--set", set }, folder);
        // Bad usage ends with code 2 and a single line on the error output.
        EXPECT_EQ (run.exitCode, 2) << set;
        EXPECT_EQ (juce::StringArray::fromLines (run.err.trim()).size(), 1) << run.err;
        EXPECT_TRUE (run.err.startsWith ("marlo-render: --exact-loudness needs")) << run.err;
    }
    // The refusal has to come before any rendering, so no output may appear beside the input.
    EXPECT_FALSE (folder.getChildFile ("tone-marlo.wav").exists());
    folder.deleteRecursively();
}

// Both passes, the forecast between them and the room-tone search read block by block:
// five minutes need no more memory than one.
TEST (ExactLoudness, TwoPassesAndTheSearchStreamInFixedMemory)
{
    const auto folder = juce::File::createTempFile ("marlo-exact-memory");
    ASSERT_TRUE (folder.createDirectory());
    // Writes the same 20 s piece repeatedly, so the length should be a multiple of 20: 60 s makes
    // 3 pieces and 300 s makes 15. The WAV file is complete once the writer is destroyed at the
    // end of the lambda, before the render opens it.
    auto makeFile = [&] (const juce::String& name, double seconds) {
        // Room noise with a tone every 20 s, 11.025 kHz mono, written in pieces.
        constexpr double rate = 11025.0;
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        // The writer takes over the stream and deletes it, so the pointer has to be released here.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        auto piece = RenderTestFiles::pinkNoise ((int) (20.0 * rate), 0.003, 11);
        // The tone fills the first 2 s of each piece and leaves 18 s of plain noise for the
        // room-tone search.
        const auto tone = TestSignals::sine (rate, 440.0, 0.3, (int) (2.0 * rate));
        for (size_t i = 0; i < tone.size(); ++i)
            piece[i] += tone[i];
        const float* channels[] = { piece.data() };
        for (int done = 0; done < (int) (seconds / 20.0); ++done)
            writer->writeFromFloatArrays (channels, 1, (int) piece.size());
        return file;
    };
    // One job and one block size for both runs leave the duration as the difference that can
    // affect memory.
    const juce::StringArray options { "--learn-noise", "auto", "--exact-loudness", "--set", "outputTrim=-3", "--block",
                                      "65536", "-j", "1", "--report", "-" };
    std::vector<RunMarloRender::ChildResult> runs;
    for (const auto& [name, seconds] : { std::pair { "minute.wav", 60.0 }, std::pair { "five.wav", 300.0 } })
    {
        // A fresh copy for each run, so the first input file doesn't stay in the arguments of the
        // second.
        auto args = options;
        args.insert (0, makeFile (name, seconds).getFullPathName());
        runs.push_back (RunMarloRender::run (args, folder));
        ASSERT_EQ (runs.back().exitCode, 0) << runs.back().err;
        const auto file = juce::JSON::parse (runs.back().out)["files"][0];
        EXPECT_EQ (file["exactLoudness"]["passes"].size(), 2) << runs.back().out; // the trim of -3 dB made the first miss
        // Shows that the room-tone search did run and found a stretch, so its memory is part of
        // the measurement.
        EXPECT_TRUE (file["noiseLearnedFrom"].isObject()) << runs.back().out;
    }
    RecordProperty ("minuteMaxRssKb", (int) runs[0].maxRssKb);
    RecordProperty ("fiveMinutesMaxRssKb", (int) runs[1].maxRssKb);
    // Comparing two runs cancels what the program needs anyway. The extra 240 s are 2,646,000
    // samples, about 10 MiB as floats, so holding a whole file in memory would break the limit of
    // 4 MiB.
    EXPECT_LT (runs[1].maxRssKb - runs[0].maxRssKb, 4 * 1024) << runs[0].maxRssKb << " KiB, " << runs[1].maxRssKb << " KiB";
    folder.deleteRecursively();
}
