// marlo-render with MP3, Ogg Vorbis and Opus files: round trips judged on the decoded
// file with libsndfile and libebur128, tags carried over, bit-rate choices, batches
// that mix formats, and memory that does not grow with a compressed file's length.
#include "render/LossyTestFiles.h"
#include "render/RenderTestFiles.h"
#include "render/RunMarloRender.h"
#include "support/RecordedVoices.h"

#include <gtest/gtest.h>

#include <ebur128.h>

namespace
{
struct Levels
{
    double integratedLufs = 0.0, truePeakDb = 0.0;
};

Levels measure (const juce::AudioBuffer<float>& audio, int rate)
{
    const auto channels = audio.getNumChannels();
    auto* st = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (st, interleaved.data(), (size_t) audio.getNumSamples());
    Levels levels;
    ebur128_loudness_global (st, &levels.integratedLufs);
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double p = 0.0;
        ebur128_true_peak (st, (unsigned) c, &p);
        peak = std::max (peak, p);
    }
    levels.truePeakDb = 20.0 * std::log10 (peak);
    ebur128_destroy (&st);
    return levels;
}

// Normalised correlation of a and b over [from, from + n), b shifted by `lag`.
double correlation (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int n, int lag)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = from; i < from + n; ++i)
    {
        const double x = a.getSample (0, i), y = b.getSample (0, i + lag);
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return ab / std::sqrt (aa * bb + 1e-30);
}

struct LossyFormats : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-lossy");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Four seconds of uniform white noise from -amplitude to amplitude, mono at 48 kHz.
    juce::File noise (const juce::String& name, float amplitude)
    {
        juce::AudioBuffer<float> audio (1, 48000 * 4);
        juce::Random random (1);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (LossyTestFiles::write (file, audio, 48000));
        return file;
    }

    juce::File voice (const juce::String& name, int rate, int channels, double seconds, uint32_t seed = 5)
    {
        const auto n = (int) (seconds * rate);
        std::vector<std::vector<float>> parts;
        for (int c = 0; c < channels; ++c)
            parts.push_back (RenderTestFiles::speechLike (rate, n, seed + (uint32_t) c));
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (LossyTestFiles::write (file, RenderTestFiles::toBuffer (parts), rate));
        return file;
    }

    juce::var render (const juce::StringArray& args, RunMarloRender::ChildResult& r)
    {
        auto all = args;
        all.addArray ({ "--report", folder.getChildFile ("r.json").getFullPathName(), "-q", "--force" });
        r = RunMarloRender::run (all, folder);
        const auto files = juce::JSON::parse (folder.getChildFile ("r.json"))["files"];
        return files.isArray() && files.size() > 0 ? files[0] : juce::var();
    }

    juce::File folder;
};

struct RoundTrip
{
    const char* extension;
    int rate, channels;
};

const RoundTrip kRoundTrips[] = {
    { "mp3", 44100, 1 },
    { "mp3", 44100, 2 },
    { "mp3", 48000, 1 },
    { "mp3", 48000, 2 },
    { "ogg", 44100, 1 },
    { "ogg", 44100, 2 },
    { "ogg", 48000, 1 },
    { "ogg", 48000, 2 },
    { "opus", 48000, 1 },
    { "opus", 48000, 2 },
    { "opus", 24000, 1 },
    { "opus", 16000, 2 },
};
} // namespace

// Every format at the podcast rates: the decoded output is as long as the input, lines up
// with it sample for sample, and the report's figures are those of the decoded file.
TEST_F (LossyFormats, RoundTripsKeepLengthAlignmentAndReportTheDecodedLevels)
{
    for (const auto& c : kRoundTrips)
    {
        const auto label = juce::String (c.extension) + " " + juce::String (c.rate) + " Hz " + juce::String (c.channels) + " ch";
        SCOPED_TRACE (label);
        const auto seconds = 4.0;
        const auto input = voice ("in" + juce::String (c.rate) + "." + c.extension, c.rate, c.channels, seconds);
        const auto reference = folder.getChildFile ("reference.wav");
        const auto output = folder.getChildFile (juce::String ("out.") + c.extension);

        RunMarloRender::ChildResult r;
        const auto report = render ({ input.getFullPathName(), "-o", output.getFullPathName() }, r);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        ASSERT_EQ (render ({ input.getFullPathName(), "-o", reference.getFullPathName(), "--bits", "32f" }, r)["ok"],
                   juce::var (true))
            << r.err;

        const auto decoded = LossyTestFiles::read (output);
        const auto pcm = LossyTestFiles::read (reference);
        const auto n = (int) (seconds * c.rate);
        EXPECT_EQ (decoded.rate, c.rate);
        ASSERT_EQ (decoded.audio.getNumChannels(), c.channels);
        ASSERT_EQ (decoded.audio.getNumSamples(), n) << "encoder delay or padding left in the file";
        ASSERT_EQ (pcm.audio.getNumSamples(), n);

        // The best match of the decoded output with the uncompressed render is at lag 0.
        const auto from = n / 4, span = n / 2;
        const auto atZero = correlation (pcm.audio, decoded.audio, from, span, 0);
        EXPECT_GT (atZero, 0.7);
        for (const int lag : { -1105, -576, -312, -2, -1, 1, 2, 312, 576, 1105 })
            EXPECT_LT (correlation (pcm.audio, decoded.audio, from, span, lag), atZero) << "lag " << lag;

        const auto levels = measure (decoded.audio, c.rate);
        const auto& out = report["outputLevels"];
        // The renderer's K-weighting is designed at 44.1 and 48 kHz and drifts a little below.
        EXPECT_NEAR ((double) out["integratedLufs"], levels.integratedLufs, c.rate >= 44100 ? 0.1 : 0.2);
        EXPECT_NEAR ((double) out["truePeakDbtp"], levels.truePeakDb, 0.15);
        EXPECT_TRUE (report["outputMeasuredFrom"].toString().startsWith ("the decoded ")) << report["outputMeasuredFrom"].toString();
        // Judged unrounded: the report's two decimals can only hide a peak within 0.005 dB of the ceiling.
        if (std::abs ((double) out["truePeakDbtp"] - (double) report["ceilingDbtp"]) > 0.005)
        {
            EXPECT_EQ ((bool) report["decodedTruePeakOverCeiling"], (double) out["truePeakDbtp"] > (double) report["ceilingDbtp"]);
        }
    }
}

// Loud white noise, with the leveller off so that the level holds, keeps the limiter at its
// ceiling on thousands of peaks; LAME at 64 kbit/s cuts the noise above its low-pass and adds
// its own, and the highest of those many decoded peaks lands 2.1 to 3.3 dB over the ceiling
// (seeds 1 to 10). Such a file is rendered again with the limiter's ceiling lowered by what
// the decoded peaks went over, so the file delivered holds the ceiling.
TEST_F (LossyFormats, AFileWhoseDecodedPeaksWentOverTheCeilingIsRenderedAgainUnderIt)
{
    constexpr int rate = 48000;
    const auto input = noise ("noise.wav", 0.5f);
    const auto output = folder.getChildFile ("noise.mp3");
    RunMarloRender::ChildResult r;
    const auto report = render ({ input.getFullPathName(), "-o", output.getFullPathName(), "--mp3-bitrate", "64", "--set",
                                  "outputTrim=6", "--set", "auto=off", "--force" },
                                r);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto levels = measure (LossyTestFiles::read (output).audio, rate);
    const auto passes = report["exactLoudness"]["passes"];
    ASSERT_TRUE (passes.isArray()) << r.out;
    ASSERT_GE (passes.size(), 2);
    EXPECT_GT ((double) passes[0]["truePeakDbtp"], (double) report["ceilingDbtp"] + 1.0) << "the fixture no longer overshoots";
    EXPECT_LE (levels.truePeakDb, (double) report["ceilingDbtp"] + 0.05);
    EXPECT_LE ((double) report["outputLevels"]["truePeakDbtp"], (double) report["ceilingDbtp"]);
    EXPECT_FALSE ((bool) report["decodedTruePeakOverCeiling"]);
    EXPECT_FALSE (folder.getChildFile ("." + output.getFileName()).exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a pass was left behind";
}

// The report says plainly when the decoded file peaks above the ceiling: here the output
// stage, whose limiter holds the ceiling, is off and full-scale noise goes to the encoder as it is.
TEST_F (LossyFormats, TheReportSaysWhenTheDecodedTruePeakIsOverTheCeiling)
{
    constexpr int rate = 48000;
    const auto input = noise ("noise.wav", 1.0f);
    const auto output = folder.getChildFile ("noise.mp3");
    const juce::StringArray args { input.getFullPathName(), "-o", output.getFullPathName(), "--mp3-bitrate", "64",
                                   "--set", "outputOn=off", "--set", "auto=off", "--force" };
    RunMarloRender::ChildResult r;
    const auto report = render (args, r);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto levels = measure (LossyTestFiles::read (output).audio, rate);
    ASSERT_GT (levels.truePeakDb, (double) report["ceilingDbtp"] + 1.0) << "the fixture no longer overshoots";
    EXPECT_NEAR ((double) report["outputLevels"]["truePeakDbtp"], levels.truePeakDb, 0.15);
    EXPECT_TRUE ((bool) report["decodedTruePeakOverCeiling"]);
    EXPECT_NEAR ((double) report["limiterCeilingDbtp"], -1.5, 1e-6); // -1 dBTP lowered by MP3's 0.5 dB

    const auto summary = RunMarloRender::run (args, folder);
    EXPECT_TRUE (summary.out.contains ("output levels measured on the decoded MP3 file; limiter ceiling -1.5 dBTP"))
        << summary.out;
    EXPECT_TRUE (summary.out.contains ("WARNING: the decoded MP3's true peak")) << summary.out;
    EXPECT_TRUE (summary.out.contains ("is over the -1.0 dBTP ceiling")) << summary.out;
}

// The file as delivered, decoded: a recorded voice to PROMO (-12 LUFS, -0.8 dBTP, where the
// limiter takes most and the codecs' margins take more) lands within 0.5 LU of the target as
// MP3 and Opus, and within 0.2 LU with --exact-loudness; its decoded true peak
// stays under the ceiling.
TEST_F (LossyFormats, APromoVoiceLandsOnTargetAsDelivered)
{
    constexpr int rate = 48000;
    const auto recorded = RecordedVoices::load ("june", rate, 25.0);
    ASSERT_FALSE (recorded.empty()) << "no voice: run tools/make_test_voices.sh (the build does)";
    juce::AudioBuffer<float> audio (1, (int) recorded.size());
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, recorded[(size_t) i]);
    audio.applyGain ((float) std::pow (10.0, (-26.0 - measure (audio, rate).integratedLufs) / 20.0));
    const auto input = folder.getChildFile ("voice.wav");
    ASSERT_TRUE (LossyTestFiles::write (input, audio, rate));
    for (const auto* ext : { "mp3", "opus" }) // and Vorbis in bench/levelling_study.sh
        for (const bool exact : { false, true })
        {
            SCOPED_TRACE (std::string (ext) + (exact ? ", --exact-loudness" : ""));
            const auto output = folder.getChildFile (juce::String ("voice.") + ext);
            juce::StringArray args { input.getFullPathName(), "-o", output.getFullPathName(), "--mode", "promo" };
            if (exact)
                args.add ("--exact-loudness");
            RunMarloRender::ChildResult r;
            const auto report = render (args, r);
            ASSERT_EQ (r.exitCode, 0) << r.err;
            const auto decoded = measure (LossyTestFiles::read (output).audio, rate);
            EXPECT_NEAR (decoded.integratedLufs, -12.0, exact ? 0.2 : 0.5) << juce::JSON::toString (report["exactLoudness"]);
            EXPECT_LE ((double) report["outputLevels"]["truePeakDbtp"], -0.8);
            EXPECT_LE (decoded.truePeakDb, -0.8 + 0.1);
            EXPECT_TRUE ((bool) report["delivery"][3]["pass"]) << report["delivery"][3]["reason"].toString();
        }
}

// Title, artist, album and comment pass along a chain of formats that all carry them, as
// libsndfile reads them.
TEST_F (LossyFormats, TagsPassFromInputToOutput)
{
    const LossyTestFiles::Tags tags { { SF_STR_TITLE, "Episode 12: Rooms" },
                                      { SF_STR_ARTIST, "Ana Lúcia" },
                                      { SF_STR_ALBUM, "Small Rooms" },
                                      { SF_STR_COMMENT, "recorded at home" } };
    juce::AudioBuffer<float> audio (1, 48000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.2f * (float) std::sin (0.06 * i));
    auto previous = folder.getChildFile ("take.wav");
    ASSERT_TRUE (LossyTestFiles::write (previous, audio, 48000, tags));

    for (const auto* next : { "a.mp3", "b.opus", "c.ogg", "d.wav", "e.flac", "f.mp3" })
    {
        SCOPED_TRACE (juce::String (previous.getFileName()) + " -> " + next);
        const auto output = folder.getChildFile (next);
        RunMarloRender::ChildResult r;
        render ({ previous.getFullPathName(), "-o", output.getFullPathName() }, r);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        const auto got = LossyTestFiles::read (output).tags;
        for (const auto& [type, text] : tags)
            EXPECT_EQ (got.count (type) ? got.at (type) : std::string(), text) << "tag " << type;
        previous = output;
    }
}

TEST_F (LossyFormats, Mp3BitRateChoices)
{
    const auto seconds = 6.0;
    const auto input = voice ("in.wav", 44100, 1, seconds);
    const auto output = folder.getChildFile ("out.mp3");
    struct Case
    {
        const char* option; // nullptr: the default
        const char* format;
        double kbps; // expected average, 0: variable
    };
    const Case cases[] = {
        { nullptr, "MP3 128 kbit/s CBR", 128 },
        { "64", "MP3 64 kbit/s CBR", 64 },
        { "320", "MP3 320 kbit/s CBR", 320 },
        { "v2", "MP3 VBR quality V2", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        juce::StringArray args { input.getFullPathName(), "-o", output.getFullPathName() };
        if (c.option != nullptr)
            args.addArray ({ "--mp3-bitrate", c.option });
        RunMarloRender::ChildResult r;
        const auto report = render (args, r);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        EXPECT_EQ (report["outputFormat"].toString(), c.format);
        EXPECT_EQ (LossyTestFiles::read (output).audio.getNumSamples(), (int) (seconds * 44100));
        const auto kbps = (double) output.getSize() * 8.0 / seconds / 1000.0;
        if (c.kbps > 0)
            EXPECT_NEAR (kbps, c.kbps, c.kbps * 0.05);
        else
            EXPECT_TRUE (kbps > 64.0 && kbps < 320.0) << kbps;
    }

    // At 48 kbit/s LAME's 44.1 kHz frames cannot hold the info frame that makes the file
    // gapless: refused before the render, nothing left behind.
    {
        output.deleteFile();
        RunMarloRender::ChildResult r;
        render ({ input.getFullPathName(), "-o", output.getFullPathName(), "--mp3-bitrate", "48" }, r);
        EXPECT_EQ (r.exitCode, 1);
        EXPECT_EQ (juce::StringArray::fromLines (r.err.trim()).size(), 1) << r.err;
        EXPECT_TRUE (r.err.contains ("keeps no gapless length")) << r.err;
        EXPECT_FALSE (output.exists());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left";
    }

    for (const auto* bad : { "100", "0", "v10", "vbr", "128k" })
    {
        const auto r = RunMarloRender::run ({ input.getFullPathName(), "--mp3-bitrate", bad }, folder);
        EXPECT_EQ (r.exitCode, 2) << bad;
        EXPECT_TRUE (r.err.startsWith ("marlo-render: --mp3-bitrate takes")) << r.err;
    }
}

// Inputs of every format in one -j batch, each written in its own format next to the others.
TEST_F (LossyFormats, ABatchMixesFormatsFreely)
{
    juce::StringArray args { "-j", "4", "--out-dir", folder.getChildFile ("out").getFullPathName() };
    const char* const names[] = { "a.mp3", "b.ogg", "c.opus", "d.wav", "e.flac" };
    for (const auto* name : names)
        args.add (voice (name, 48000, 2, 2.0).getFullPathName());
    RunMarloRender::ChildResult r;
    const auto files = juce::JSON::parse ((render (args, r), folder.getChildFile ("r.json")))["files"];
    ASSERT_EQ (r.exitCode, 0) << r.err;
    ASSERT_EQ (files.size(), 5);
    for (const auto* name : names)
    {
        const juce::File in (name);
        const auto out = folder.getChildFile ("out").getChildFile (in.getFileNameWithoutExtension() + "-marlo" + in.getFileExtension());
        const auto decoded = LossyTestFiles::read (out);
        EXPECT_EQ (decoded.audio.getNumSamples(), 96000) << out.getFileName();
        EXPECT_EQ (decoded.audio.getNumChannels(), 2) << out.getFileName();
    }
}

// A valid Ogg Vorbis file of 30 s at 48 kHz (1440000 samples) renders: the length guard of
// PCM headers does not apply to compressed streams.
TEST_F (LossyFormats, AValidOggFileOfThirtySecondsRenders)
{
    const auto input = voice ("episode.ogg", 48000, 2, 30.0);
    const auto output = folder.getChildFile ("episode.wav");
    RunMarloRender::ChildResult r;
    const auto report = render ({ input.getFullPathName(), "-o", output.getFullPathName() }, r);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto decoded = LossyTestFiles::read (output);
    EXPECT_EQ (decoded.audio.getNumSamples(), 1440000);
    EXPECT_GT ((double) report["outputLevels"]["integratedLufs"], -30.0);
}

TEST_F (LossyFormats, MemoryDoesNotGrowWithACompressedFilesLength)
{
    auto makeFile = [&] (const juce::String& name, double seconds) {
        // Mostly silence, 16 kHz mono MP3, written in pieces.
        constexpr int rate = 16000;
        const auto file = folder.getChildFile (name);
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        EXPECT_NE (f, nullptr);
        std::vector<float> chunk ((size_t) rate, 0.0f);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = 0.3f * (float) std::sin (0.1 * (double) i);
        sf_writef_float (f, chunk.data(), rate);
        std::fill (chunk.begin(), chunk.end(), 0.0f);
        for (int second = 1; second < (int) seconds; ++second)
            sf_writef_float (f, chunk.data(), rate);
        sf_close (f);
        return file;
    };
    const auto shortFile = makeFile ("minute.mp3", 60.0);
    const auto longFile = makeFile ("long.mp3", 1200.0);
    const auto shortRun = RunMarloRender::run ({ shortFile.getFullPathName(), "--block", "65536", "-j", "1", "-q" }, folder);
    const auto longRun = RunMarloRender::run ({ longFile.getFullPathName(), "--block", "65536", "-j", "1", "-q" }, folder);
    ASSERT_EQ (shortRun.exitCode, 0) << shortRun.err;
    ASSERT_EQ (longRun.exitCode, 0) << longRun.err;
    EXPECT_EQ (LossyTestFiles::decodedFrames (folder.getChildFile ("long-marlo.mp3")), 1200 * 16000);
    RecordProperty ("minuteMaxRssKb", (int) shortRun.maxRssKb);
    RecordProperty ("twentyMinutesMaxRssKb", (int) longRun.maxRssKb);
    EXPECT_LT (longRun.maxRssKb - shortRun.maxRssKb, 4 * 1024) << "minute " << shortRun.maxRssKb << " KiB, 20 minutes "
                                                               << longRun.maxRssKb << " KiB";
}
