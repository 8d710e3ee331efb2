// --deliver acx end to end: chapters of recorded speech over room tone, with heads and tails
// too long, too short, missing and digitally silent, rendered as one book. Each MP3 is read
// back by ffmpeg and ffprobe, not by the renderer: its format, its head and tail as
// silencedetect finds them, and the room tone that was made up (never digital silence, no
// transient, the room's spectrum). The book's odd chapters are named.
#include "dsp/Biquad.h"
#include "render/FfmpegTool.h"
#include "render/RunMarloRender.h"
#include "render/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
struct Chapter
{
    const char* name;
    double headSeconds; // room tone before the first word
    bool silentHead;    // the head is digital silence but for its last 0.1 s
    double tailSeconds;
    int channels, rate;
    bool fan; // a fan with mains hum for a room, else pink noise
};

// A paragraph break of 2.5 s sits in the middle of every chapter: the room as the chain leaves it.
constexpr double kVoiceSeconds = 5.0, kBreakSeconds = 2.5;

const Chapter kChapters[] = {
    { "long-ends", 3.0, false, 8.0, 1, 48000, false },
    { "short-ends", 0.2, false, 0.3, 1, 48000, true },
    { "no-head", 0.0, false, 6.0, 2, 44100, false },
    { "silent-head", 1.6, true, 2.0, 1, 48000, true },
};

// The first and last sample of `voice` that are not digital silence.
std::pair<size_t, size_t> spoken (const std::vector<float>& voice)
{
    size_t first = 0, last = voice.size();
    while (first < last && voice[first] == 0.0f)
        ++first;
    while (last > first && voice[last - 1] == 0.0f)
        --last;
    return { first, last };
}

// Writes the chapter; returns where its paragraph break starts (seconds), or a negative number.
double writeChapter (const juce::File& file, const Chapter& c)
{
    const auto all = RecordedVoices::load ("june", c.rate, 2.0 * kVoiceSeconds + 2.0);
    if (all.empty())
        return -1.0;
    const auto r = (double) c.rate;
    const auto [from, to] = spoken (std::vector<float> (all.begin(), all.begin() + (std::ptrdiff_t) (2.0 * kVoiceSeconds * r)));
    const auto half = from + (to - from) / 2;
    std::vector<float> voice ((size_t) (c.headSeconds * r), 0.0f);
    voice.insert (voice.end(), all.begin() + (std::ptrdiff_t) from, all.begin() + (std::ptrdiff_t) half);
    voice.insert (voice.end(), (size_t) (kBreakSeconds * r), 0.0f);
    voice.insert (voice.end(), all.begin() + (std::ptrdiff_t) half, all.begin() + (std::ptrdiff_t) to);
    voice.insert (voice.end(), (size_t) (c.tailSeconds * r), 0.0f);

    const auto room = c.fan ? VoiceFixtures::fanRoom ((int) voice.size(), -62.0, true) : VoiceFixtures::pinkRoom ((int) voice.size(), -62.0);
    const auto silentUntil = c.silentHead ? (size_t) ((c.headSeconds - 0.1) * r) : 0;
    for (size_t i = silentUntil; i < voice.size(); ++i)
        voice[i] += room[i];
    std::vector<std::vector<float>> parts { voice };
    if (c.channels == 2)
    {
        parts.push_back (voice);
        for (auto& x : parts[1])
            x *= 0.8f;
    }
    if (! VoiceFixtures::writeWav (file, parts, 24, r))
        return -1.0;
    return c.headSeconds + (double) (half - from) / r;
}

// What ffmpeg decodes from a file: channel 0 and the rate.
struct Decoded
{
    std::vector<float> samples;
    double rate = 44100.0;
    double seconds() const { return (double) samples.size() / rate; }
};

Decoded decode (const juce::File& file)
{
    Decoded d;
    const auto raw = file.getSiblingFile (file.getFileNameWithoutExtension() + ".f32");
    if (! FfmpegTool::convert (file, raw, { "-map_channel", "0.0.0", "-ar", "44100", "-f", "f32le" }))
        return d;
    juce::MemoryBlock bytes;
    raw.loadFileAsData (bytes);
    raw.deleteFile();
    d.samples.resize (bytes.getSize() / sizeof (float));
    std::memcpy (d.samples.data(), bytes.getData(), d.samples.size() * sizeof (float));
    return d;
}

double meanSquareDb (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 && sum > 0.0 ? 10.0 * std::log10 (sum / (double) n) : -300.0;
}

// The quietest 500 ms, in 50 ms steps: the noise floor as audiobook checks take it.
double noiseFloorDb (const Decoded& d)
{
    const auto window = (size_t) (0.5 * d.rate), hop = (size_t) (0.05 * d.rate);
    auto lowest = 0.0;
    for (size_t i = 0; i + window <= d.samples.size(); i += hop)
        lowest = std::min (lowest, meanSquareDb (d.samples.data() + i, window));
    return lowest;
}

// Head and tail as silencedetect finds them, 30 dB above the file's noise floor (between -60
// and -45 dBFS: under any word, over the room tone's peaks).
std::pair<double, double> silentEnds (const juce::File& file, double floorDb, double seconds)
{
    const auto noiseDb = juce::jlimit (-60.0, -45.0, floorDb + 30.0);
    juce::String log;
    FfmpegTool::run ({ "ffmpeg", "-nostdin", "-hide_banner", "-i", file.getFullPathName(), "-af",
                       "silencedetect=noise=" + juce::String (noiseDb, 1) + "dB:d=0.25", "-f", "null", "-" },
                     &log);
    double head = 0.0, tail = 0.0, start = -1.0;
    for (const auto& line : juce::StringArray::fromLines (log))
    {
        if (line.contains ("silence_start: "))
            start = line.fromFirstOccurrenceOf ("silence_start: ", false, false).getDoubleValue();
        if (line.contains ("silence_end: "))
        {
            const auto end = line.fromFirstOccurrenceOf ("silence_end: ", false, false).getDoubleValue();
            if (start <= 0.01)
                head = end;
            if (end >= seconds - 0.01)
                tail = end - start;
            start = -1.0;
        }
    }
    if (start >= 0.0) // a silence that runs to the end has no end line
        tail = seconds - start;
    return { head, tail };
}

// Octave band levels from 125 Hz to 8 kHz relative to the broadband level: the spectrum's shape.
std::array<double, 7> bandShape (const float* x, size_t n, double rate)
{
    std::array<double, 7> bands {};
    const auto broadband = meanSquareDb (x, n);
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto coeffs = BiquadCoefficients::bandPass (rate, 125.0 * std::pow (2.0, (double) b), 1.41421356);
        Biquad::State first, second;
        std::vector<float> y (n);
        for (size_t i = 0; i < n; ++i)
            y[i] = Biquad::processSample (coeffs, second, Biquad::processSample (coeffs, first, x[i]));
        const auto settle = std::min (n / 4, (size_t) (0.02 * rate));
        bands[b] = meanSquareDb (y.data() + settle, n - settle) - broadband;
    }
    return bands;
}

// The largest peak over RMS of the 10 ms frames of x: a click or a breath stands out of room tone.
double largestCrestDb (const float* x, size_t n, double rate)
{
    const auto frame = (size_t) (0.01 * rate);
    double largest = 0.0;
    for (size_t i = 0; i + frame <= n; i += frame)
    {
        double peak = 0.0;
        for (size_t k = 0; k < frame; ++k)
            peak = std::max (peak, (double) std::abs (x[i + k]));
        largest = std::max (largest, 20.0 * std::log10 (peak + 1.0e-30) - meanSquareDb (x + i, frame));
    }
    return largest;
}

double quietestFrameDb (const float* x, size_t n, double rate)
{
    const auto frame = (size_t) (0.01 * rate);
    double lowest = 0.0;
    for (size_t i = 0; i + frame <= n; i += frame)
        lowest = std::min (lowest, meanSquareDb (x + i, frame));
    return lowest;
}

juce::var itemOf (const juce::var& acx, const juce::String& id)
{
    if (const auto* items = acx["items"].getArray())
        for (const auto& item : *items)
            if (item["item"].toString() == id)
                return item;
    return {};
}

struct AcxDelivery : ::testing::Test
{
    static void SetUpTestSuite()
    {
        folder = juce::File::createTempFile ("marlo-acx");
        ASSERT_TRUE (folder.createDirectory());
        juce::StringArray args;
        for (const auto& c : kChapters)
        {
            const auto file = folder.getChildFile (juce::String (c.name) + ".wav");
            breakStarts.push_back (writeChapter (file, c));
            ASSERT_GT (breakStarts.back(), 0.0) << "the recorded voice is missing";
            args.add (file.getFullPathName());
        }
        args.addArray ({ "--deliver", "acx", "--learn-noise", "auto", "--out-dir", folder.getChildFile ("upload").getFullPathName(),
                         "-j", "4", "--report", folder.getChildFile ("report.json").getFullPathName(), "-q" });
        run = RunMarloRender::run (args, folder);
        report = juce::JSON::parse (folder.getChildFile ("report.json"));
    }
    static void TearDownTestSuite() { folder.deleteRecursively(); }

    static juce::var fileReport (const Chapter& c)
    {
        if (const auto* files = report["files"].getArray())
            for (const auto& f : *files)
                if (f["input"].toString().endsWith (juce::String ("/") + c.name + ".wav"))
                    return f;
        return {};
    }

    static inline juce::File folder;
    static inline RunMarloRender::ChildResult run;
    static inline juce::var report;
    static inline std::vector<double> breakStarts;
};
} // namespace

TEST_F (AcxDelivery, EveryChapterPassesEveryItemAsAnotherDecoderReadsIt)
{
    ASSERT_EQ (run.exitCode, 0) << run.err;
    for (const auto& c : kChapters)
    {
        SCOPED_TRACE (c.name);
        const auto f = fileReport (c);
        ASSERT_TRUE ((bool) f["ok"]) << f["error"].toString();
        const auto& acx = f["acx"];
        EXPECT_TRUE ((bool) acx["pass"]) << juce::JSON::toString (acx);
        for (const auto* id : { "length", "headRoomTone", "tailRoomTone", "rms", "peak", "noiseFloor", "mp3" })
            EXPECT_TRUE ((bool) itemOf (acx, id)["pass"]) << id << ": " << itemOf (acx, id)["note"].toString();
        EXPECT_TRUE (itemOf (acx, "oneChapterPerFile")["pass"].isVoid()) << "the narrator's to confirm";

        const juce::File mp3 (f["output"].toString());
        juce::String probe;
        ASSERT_EQ (FfmpegTool::run ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=codec_name,sample_rate,channels,bit_rate", "-of", "json", mp3.getFullPathName() },
                                    &probe),
                   0);
        const auto stream = juce::JSON::parse (probe)["streams"][0];
        EXPECT_EQ (stream["codec_name"].toString(), "mp3");
        EXPECT_EQ (stream["sample_rate"].toString(), "44100");
        EXPECT_EQ ((int) stream["channels"], c.channels) << "mono stays mono";
        EXPECT_EQ (stream["bit_rate"].toString(), "192000");

        const auto decoded = decode (mp3);
        ASSERT_GT (decoded.samples.size(), 44100u);
        const auto [head, tail] = silentEnds (mp3, noiseFloorDb (decoded), decoded.seconds());
        EXPECT_GE (head, 0.5);
        EXPECT_LE (head, 1.0);
        EXPECT_GE (tail, 1.0);
        EXPECT_LE (tail, 5.0);

        // The room as the chain left it: the last second of a tail that was not made up, else
        // the middle second of the paragraph break (moved by the head's edit).
        const auto edit = acx["roomToneEdit"];
        const auto breakStart = breakStarts[(size_t) (&c - kChapters)] + (double) edit["timelineShiftSeconds"];
        const auto roomFrom = (double) edit["tail"]["roomToneAddedSeconds"] > 0.0 ? breakStart + 0.75 : decoded.seconds() - 1.0;
        const auto room = bandShape (decoded.samples.data() + (size_t) (roomFrom * decoded.rate), (size_t) decoded.rate, decoded.rate);

        for (const auto* end : { "head", "tail" })
        {
            const auto added = (double) edit[end]["roomToneAddedSeconds"];
            if (added <= 0.0)
                continue;
            SCOPED_TRACE (end);
            const auto n = (size_t) (added * decoded.rate);
            const auto* x = juce::String (end) == "head" ? decoded.samples.data() : decoded.samples.data() + decoded.samples.size() - n;
            EXPECT_GT (quietestFrameDb (x, n, decoded.rate), -100.0) << "digital silence";
            EXPECT_LT (largestCrestDb (x, n, decoded.rate), 18.0) << "a transient in the room tone";
            const auto made = bandShape (x, n, decoded.rate);

            for (size_t b = 0; b < made.size(); ++b)
                EXPECT_NEAR (made[b], room[b], 3.0) << "octave band " << 125 * (1 << b) << " Hz";
        }
    }
}

TEST_F (AcxDelivery, TheSpeechKeepsItsTimingMovedOnlyByTheHeadsEdit)
{
    // The same chapter rendered as a plain WAV with the same settings (which lines up with its
    // input sample for sample) and the MP3 meet at the reported shift, to the sample.
    const auto& c = kChapters[2];
    const auto f = fileReport (c);
    ASSERT_TRUE ((bool) f["ok"]);
    const auto shift = (int) f["acx"]["roomToneEdit"]["timelineShiftSamples"];
    const auto plain = folder.getChildFile ("plain.wav");
    const auto rendered = RunMarloRender::run ({ folder.getChildFile (juce::String (c.name) + ".wav").getFullPathName(), "--mode", "acx",
                                                 "--learn-noise", "auto", "--set", "ceiling=-3.5", "--rate", "44100", "--bits", "32f",
                                                 "-o", plain.getFullPathName(), "-q" },
                                               folder);
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;
    const auto decoded = decode (juce::File (f["output"].toString()));
    const auto reference = decode (plain);

    const auto from = (size_t) (0.5 * 44100), n = (size_t) (3.0 * 44100);
    auto correlationAt = [&] (int lag) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (auto i = from; i < from + n; ++i)
        {
            const double x = reference.samples[i], y = decoded.samples[(size_t) ((int) i + lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        return ab / std::sqrt (aa * bb + 1.0e-30);
    };
    int best = shift - 50;
    for (int lag = shift - 50; lag <= shift + 50; ++lag)
        if (correlationAt (lag) > correlationAt (best))
            best = lag;
    EXPECT_EQ (best, shift);
    EXPECT_GT (correlationAt (shift), 0.99);
}

TEST_F (AcxDelivery, TheBookNamesItsStereoChapterAndAHotterOne)
{
    // The rendered book: one stereo chapter among mono ones.
    const auto& set = report["set"];
    EXPECT_FALSE ((bool) set["pass"]);
    EXPECT_EQ ((int) set["chapters"], 4);
    EXPECT_EQ (set["channels"]["value"].toString(), "mono");
    ASSERT_EQ (set["channels"]["outliers"].size(), 1);
    EXPECT_EQ (set["channels"]["outliers"][0]["file"].toString(), "no-head-marlo.mp3");
    EXPECT_TRUE ((bool) set["rms"]["pass"]) << juce::JSON::toString (set["rms"]);
    EXPECT_TRUE ((bool) set["sampleRate"]["pass"]);

    // The mono chapters as delivered, and one of them 3 dB hotter, re-encoded by ffmpeg's LAME.
    const auto book = folder.getChildFile ("book");
    ASSERT_TRUE (book.createDirectory());
    juce::StringArray args { "--analyze", "--deliver", "acx", "--strict", "--report", "-" };
    for (const auto* name : { "long-ends", "short-ends", "silent-head" })
    {
        const auto copy = book.getChildFile (juce::String (name) + ".mp3");
        ASSERT_TRUE (folder.getChildFile ("upload").getChildFile (juce::String (name) + "-marlo.mp3").copyFileTo (copy));
        args.add (copy.getFullPathName());
    }
    const auto hot = book.getChildFile ("hot.mp3");
    ASSERT_TRUE (FfmpegTool::convert (folder.getChildFile ("upload/long-ends-marlo.mp3"), hot,
                                      { "-af", "volume=3dB", "-c:a", "libmp3lame", "-b:a", "192k" }));
    args.add (hot.getFullPathName());
    const auto analysed = RunMarloRender::run (args, folder);
    EXPECT_EQ (analysed.exitCode, 3) << "--strict fails a book that fails as a set\n"
                                     << analysed.err;
    const auto rms = juce::JSON::parse (analysed.out)["set"]["rms"];
    ASSERT_EQ (rms["outliers"].size(), 1) << juce::JSON::toString (rms);
    EXPECT_EQ (rms["outliers"][0]["file"].toString(), "hot.mp3");
    EXPECT_NEAR ((double) rms["outliers"][0]["fromMedianDb"], 3.0, 0.4);
    EXPECT_TRUE ((bool) juce::JSON::parse (analysed.out)["set"]["channels"]["pass"]);
}

// A book spread over shards is judged as one book when their reports are merged: here each
// shard holds one chapter, which passes alone, and only the merge sees the stereo one.
TEST_F (AcxDelivery, MergedShardReportsJudgeTheWholeBook)
{
    const auto upload = folder.getChildFile ("upload");
    const juce::StringArray chapters { upload.getChildFile ("long-ends-marlo.mp3").getFullPathName(),
                                       upload.getChildFile ("no-head-marlo.mp3").getFullPathName() };
    juce::StringArray merge { "--merge-reports" };
    for (const auto* shard : { "0/2", "1/2" })
    {
        const auto shardReport = folder.getChildFile (juce::String ("shard-") + shard[0] + ".json");
        auto args = chapters;
        args.addArray ({ "--analyze", "--deliver", "acx", "--shard", shard, "--report", shardReport.getFullPathName(), "-q" });
        const auto r = RunMarloRender::run (args, folder);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        EXPECT_TRUE ((bool) juce::JSON::parse (shardReport)["set"]["pass"]) << "one chapter is a consistent book";
        merge.add (shardReport.getFullPathName());
    }
    const auto merged = folder.getChildFile ("merged.json");
    merge.addArray ({ "--report", merged.getFullPathName() });
    const auto r = RunMarloRender::run (merge, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto set = juce::JSON::parse (merged)["set"];
    EXPECT_EQ ((int) set["chapters"], 2) << juce::JSON::toString (set);
    EXPECT_FALSE ((bool) set["channels"]["pass"]);
}
