// ACX's submission list for one file, the book as a set, the MP3 frame reader that the
// format item trusts, and the command line of --deliver acx.
#include "render/AcxChecklist.h"
#include "processor/PluginProcessor.h"
#include "render/AudiobookSet.h"
#include "render/CommandLine.h"
#include "render/FfmpegTool.h"
#include "render/RenderTestFiles.h"

#include <gtest/gtest.h>

namespace
{
// Sample rate of the invented measurements; every position in samples below is seconds times this.
constexpr double kRate = 44100.0;

// A file that meets every item: 10 minutes, 0.75 s head, 3 s tail, levels inside, 192 kbit/s CBR mono.
AcxMeasurements passing()
{
    // The baseline for the tests: each case takes a fresh copy and spoils one property, so a
    // failing item can be traced to that change.
    AcxMeasurements m;
    m.sampleRate = kRate;
    m.length = (juce::int64) (600.0 * kRate);
    m.edges.speechFound = true;
    m.edges.length = m.length;
    m.edges.onset = (juce::int64) (0.75 * kRate);
    // The end of speech is counted back from the file's end, so a case that changes the length has
    // to move it too.
    m.edges.offset = m.length - (juce::int64) (3.0 * kRate);
    m.edges.tailToneEnd = m.length;
    m.rmsDb = -20.0;
    m.truePeakDb = -3.5;
    m.noiseFloorDb = -70.0;
    m.mp3.isMp3 = true;
    m.mp3.sampleRate = 44100;
    m.mp3.channels = 1;
    m.mp3.lowestKbps = m.mp3.highestKbps = 192;
    m.mp3.audioFrames = 1000;
    return m;
}
} // namespace

TEST (AcxChecklist, NamesTheItemAFileMissesWithWhatWasMeasured)
{
    // An empty failing list means that the whole checklist passes. noteContains is looked up only
    // in the notes of items expected to fail, so it stays empty for passing cases.
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change) (AcxMeasurements&);
        juce::StringArray failing; // the items that fail
        const char* noteContains;  // in their notes
    };
    // Most numeric cases sit just past a limit, such as -17.9 against -18 dB or -2.9 against -3
    // dB, so that a shifted limit shows up. Missing speech is the one case that fails two items,
    // since neither head nor tail can be measured without it.
    const Case cases[] = {
        { "all in range", [] (AcxMeasurements&) {}, {}, "" },
        { "two hours and a minute",
          [] (AcxMeasurements& m) {
              // Both lengths change together, and the next line keeps the tail at 3 s. With the
              // old offset the tail would grow by 111 minutes and tailRoomTone would fail as well.
              m.length = m.edges.length = (juce::int64) (121.0 * 60.0 * kRate);
              m.edges.offset = m.length - (juce::int64) (3.0 * kRate);
          },
          { "length" },
          "121:00.00 is over the 120 minutes" },
        { "exactly two hours",
          [] (AcxMeasurements& m) {
              // The limit itself still passes: only more than 120 minutes is too long.
              m.length = m.edges.length = (juce::int64) (120.0 * 60.0 * kRate);
              m.edges.offset = m.length - (juce::int64) (3.0 * kRate);
          },
          {},
          "" },
        { "head too short", [] (AcxMeasurements& m) { m.edges.onset = (juce::int64) (0.4 * kRate); }, { "headRoomTone" }, "0.40 s is outside 0.5 to 1 s" },
        { "head silent", [] (AcxMeasurements& m) { m.edges.headSilent = (juce::int64) (0.2 * kRate); }, { "headRoomTone" }, "digital silence" },
        { "tail too long", [] (AcxMeasurements& m) { m.edges.offset = m.length - (juce::int64) (5.5 * kRate); }, { "tailRoomTone" }, "5.50 s" },
        { "too loud", [] (AcxMeasurements& m) { m.rmsDb = -17.9; }, { "rms" }, "-17.9 dB is outside -23 to -18 dB" },
        { "too quiet", [] (AcxMeasurements& m) { m.rmsDb = -23.1; }, { "rms" }, "outside" },
        { "peak over", [] (AcxMeasurements& m) { m.truePeakDb = -2.9; }, { "peak" }, "-2.9 dBTP is above -3 dB" },
        { "noisy", [] (AcxMeasurements& m) { m.noiseFloorDb = -59.0; }, { "noiseFloor" }, "-59.0 dB is above -60 dB" },
        { "128 kbit/s", [] (AcxMeasurements& m) { m.mp3.lowestKbps = m.mp3.highestKbps = 128; }, { "mp3" }, "128 kbit/s is below 192" },
        { "variable rate", [] (AcxMeasurements& m) { m.mp3.highestKbps = 256; }, { "mp3" }, "variable bit rate" },
        { "48 kHz", [] (AcxMeasurements& m) { m.mp3.sampleRate = 48000; }, { "mp3" }, "48000 Hz, not 44100" },
        { "a WAV", [] (AcxMeasurements& m) { m.mp3 = {}; m.mp3.problem = "not an MP3 file"; }, { "mp3" }, "not an MP3 file" },
        { "no speech", [] (AcxMeasurements& m) { m.edges.speechFound = false; }, { "headRoomTone", "tailRoomTone" }, "no speech found" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto m = passing();
        c.change (m);
        // The two empty optionals stand for a file judged without a room tone edit and without a
        // source of room tone.
        const auto list = AcxChecklist::judge (m, "the test", std::nullopt, std::nullopt);
        EXPECT_EQ (list.passes(), c.failing.isEmpty());
        for (const auto& item : list.items)
        {
            const auto expectFail = c.failing.contains (item.id);
            if (juce::String (item.id) == "oneChapterPerFile")
            {
                // This item keeps the narrator's verdict in every case and does not stop the list
                // from passing, as the case with everything in range shows.
                EXPECT_EQ (item.verdict, AcxChecklist::Verdict::narrators);
            }
            else
            {
                // Compared in both directions, so an item that fails without being listed is
                // caught as well as one that wrongly passes.
                EXPECT_EQ (item.verdict == AcxChecklist::Verdict::fail, expectFail) << item.id << ": " << item.note;
            }
            if (expectFail)
            {
                EXPECT_TRUE (item.note.contains (c.noteContains)) << item.note;
            }
        }
    }
}

TEST (AcxChecklist, ReportsWhatTheEditDidAndTheShiftInJson)
{
    // The numbers agree with each other: a head of 3.2 s trimmed to 0.75 s cuts 2.45 s, and a tail
    // of 0.4 s extended to 3.0 s adds 2.6 s.
    RoomToneEditPlan plan;
    plan.rate = kRate;
    plan.head = { 3.2, 0.75, 0.0, RoomToneEditPlan::Action::trimmed, 0 };
    plan.tail = { 0.4, 3.0, 0.0, RoomToneEditPlan::Action::extended, (juce::int64) (2.6 * kRate) };
    plan.cut = (juce::int64) (2.45 * kRate);
    const RoomTone from { 12.0, 15.0, -71.0 };
    const auto list = AcxChecklist::judge (passing(), "the written MP3, decoded", plan, from);
    const auto json = list.toJson();
    EXPECT_EQ (json["roomToneEdit"]["head"]["action"].toString(), "trimmed");
    EXPECT_DOUBLE_EQ ((double) json["roomToneEdit"]["head"]["beforeSeconds"], 3.2);
    EXPECT_DOUBLE_EQ ((double) json["roomToneEdit"]["tail"]["roomToneAddedSeconds"], 2.6);
    // Cutting the head moves the speech earlier, so the shift is the negative of the cut. Both
    // sides truncate the same product to whole samples, which lets them be compared exactly.
    EXPECT_EQ ((juce::int64) json["roomToneEdit"]["timelineShiftSamples"], -(juce::int64) (2.45 * kRate));
    EXPECT_DOUBLE_EQ ((double) json["roomToneEdit"]["roomToneFrom"]["start"], 12.0);
    // Void rather than false, so that a reader of the JSON can tell an open question from a
    // failure. The index relies on the narrator's item coming first.
    EXPECT_TRUE (json["items"][0]["pass"].isVoid()) << "the narrator's item has no verdict";
    const auto summary = list.toSummary();
    EXPECT_TRUE (summary.contains ("was 3.20 s: trimmed")) << summary;
    EXPECT_TRUE (summary.contains ("was 0.40 s: extended with the file's room tone from 12.00-15.00 s")) << summary;
    EXPECT_TRUE (summary.contains ("earlier by 2.450 s")) << summary;
}

TEST (AudiobookSet, NamesTheChaptersThatStandOut)
{
    using Chapter = AudiobookSet::Chapter;
    // Takes the levels first because most cases vary only those; the initialiser puts them back in
    // the order of Chapter's fields, with channels and rate before the levels.
    auto chapter = [] (const char* name, double rms, double floor, int channels = 1, double rate = 44100.0) {
        return Chapter { name, channels, rate, rms, floor };
    };
    struct Case
    {
        const char* name;
        std::vector<Chapter> chapters;
        int notRendered;
        // An empty string differs from nullptr: the set has to fail, yet no check has that id, so
        // every single check must pass. The case with a chapter that was not rendered uses this.
        const char* failing; // the check that fails, nullptr for none
        const char* outlier;
    };
    // The two noise floor cases belong together. Floors of -78, -91 and -84 dB lie 13 dB apart and
    // still pass, while -62 dB among -85 and -90 dB is an outlier.
    const Case cases[] = {
        { "consistent", { chapter ("1", -20.0, -68.0), chapter ("2", -20.4, -69.5), chapter ("3", -19.6, -66.5) }, 0, nullptr, "" },
        { "one stereo", { chapter ("1", -20.0, -68.0), chapter ("2", -20.0, -68.0, 2), chapter ("3", -20.0, -68.0) }, 0, "channels", "2" },
        { "one at 48 kHz", { chapter ("1", -20.0, -68.0), chapter ("2", -20.0, -68.0, 1, 48000.0), chapter ("3", -20.0, -68.0) }, 0, "sampleRate", "2" },
        { "one 3 dB hotter", { chapter ("1", -20.0, -68.0), chapter ("2", -17.0, -68.0), chapter ("3", -20.2, -68.0), chapter ("4", -19.9, -68.0) }, 0, "rms", "2" },
        { "one heard noisier", { chapter ("1", -20.0, -85.0), chapter ("2", -20.0, -62.0), chapter ("3", -20.0, -90.0) }, 0, "noiseFloor", "2" },
        { "floors apart but all unheard", { chapter ("1", -20.0, -78.0), chapter ("2", -20.0, -91.0), chapter ("3", -20.0, -84.0) }, 0, nullptr, "" },
        { "a chapter failed", { chapter ("1", -20.0, -68.0), chapter ("2", -20.0, -68.0) }, 1, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto set = AudiobookSet::judge (c.chapters, c.notRendered);
        EXPECT_EQ (set.passes(), c.failing == nullptr);
        for (const auto& check : set.checks)
        {
            const auto expectFail = c.failing != nullptr && juce::String (check.id) == c.failing;
            EXPECT_EQ (! check.pass, expectFail) << check.id;
            if (expectFail)
            {
                // An assertion, because the next line indexes the list and must not run when it is
                // empty.
                ASSERT_EQ (check.outliers.size(), 1u);
                EXPECT_EQ (check.outliers[0].name, c.outlier);
            }
        }
    }
    // Picks the chapter that is 3 dB hotter by its position in the table, so a case inserted
    // before it would break the lines below. Index 2 of the checks has to be rms as well.
    const auto hot = AudiobookSet::judge (cases[3].chapters, 0);
    // With four chapters the median is the mean of the middle two, -20.0 and -19.9, which is
    // -19.95; -17.0 lies 2.95 dB above it.
    EXPECT_NEAR (hot.checks[2].outliers[0].fromMedianDb, 2.95, 1.0e-9) << "from the median of -20.0, -17.0, -20.2, -19.9";
    EXPECT_TRUE (hot.toSummary().contains ("outside: 2 -17.0 dB (+")) << hot.toSummary();
}

// Gives each test its own folder with a two-second stereo WAV at 48000 Hz. Mono or 44100 Hz in a
// scan can therefore only come from the encoder's arguments, not from the source.
struct Mp3FrameScanFixture : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-mp3-frames");
        ASSERT_TRUE (folder.createDirectory());
        wav = folder.getChildFile ("source.wav");
        const auto noise = RenderTestFiles::pinkNoise (48000 * 2, 0.3, 9);
        ASSERT_TRUE (RenderTestFiles::writeWav (wav, RenderTestFiles::toBuffer ({ noise, noise }), 48000.0));
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File encode (const char* name, const juce::StringArray& arguments)
    {
        const auto file = folder.getChildFile (name);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. When the conversion fails the file is still returned, and the scans
        // that follow fail too.
        EXPECT_TRUE (FfmpegTool::convert (wav, file, arguments)) << "ffmpeg with LAME is missing";
        return file;
    }

    juce::File folder, wav;
};

TEST_F (Mp3FrameScanFixture, ReadsTheRateModeAndBitRateOfEveryFrame)
{
    // ffmpeg's LAME as the independent encoder, told what to write.
    const auto cbr = Mp3FrameScan::scan (encode ("cbr.mp3", { "-ac", "1", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "192k" }));
    EXPECT_TRUE (cbr.constantRate());
    EXPECT_EQ (cbr.lowestKbps, 192);
    EXPECT_EQ (cbr.sampleRate, 44100);
    EXPECT_EQ (cbr.channels, 1);
    EXPECT_EQ (cbr.description(), "MP3 192 kbit/s CBR, 44100 Hz, mono");

    // Neither channels nor rate are given, so the MP3 takes over the source's two channels and
    // 48000 Hz.
    const auto stereo = Mp3FrameScan::scan (encode ("stereo.mp3", { "-c:a", "libmp3lame", "-b:a", "128k" }));
    EXPECT_TRUE (stereo.constantRate());
    EXPECT_EQ (stereo.lowestKbps, 128);
    EXPECT_EQ (stereo.sampleRate, 48000);
    EXPECT_EQ (stereo.channels, 2);

    // -q:a asks LAME for a quality instead of a bit rate, which makes the rate vary from frame to
    // frame.
    const auto vbr = Mp3FrameScan::scan (encode ("vbr.mp3", { "-ar", "44100", "-c:a", "libmp3lame", "-q:a", "2" }));
    EXPECT_TRUE (vbr.isMp3);
    EXPECT_FALSE (vbr.constantRate());
    EXPECT_TRUE (vbr.xingTag);

    EXPECT_FALSE (Mp3FrameScan::scan (wav).isMp3);
    EXPECT_EQ (Mp3FrameScan::scan (wav).problem, "not an MP3 file");

    // Reuses cbr.mp3 from the top of this test. A frame of 192 kbit/s at 44100 Hz takes about 627
    // bytes (144 * 192000 / 44100), so dropping 100 bytes damages only the last one.
    const auto cut = folder.getChildFile ("cut.mp3");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.getChildFile ("cbr.mp3").loadFileAsData (bytes));
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() - 100));
    // One incomplete frame is enough for the scan to refuse the whole file, and the problem text
    // tells this apart from a file that was never an MP3.
    EXPECT_FALSE (Mp3FrameScan::scan (cut).isMp3);
    EXPECT_EQ (Mp3FrameScan::scan (cut).problem, "the last frame is cut short");
}

TEST (DeliverAcxOption, ImpliesTheAcxFormatAndRefusesWhatContradictsIt)
{
    MarloProcessor processor;
    const juce::File cwd ("/tmp/work");
    // Splits the line at spaces but keeps quoted parts together, so that the cases can be written
    // as they would be typed.
    auto parse = [&] (const char* line) { return CommandLine::parse (juce::StringArray::fromTokens (line, " ", "\""), cwd, processor); };

    const auto ok = parse ("a.wav b.wav --deliver acx --out-dir up");
    ASSERT_TRUE (ok.ok()) << ok.error;
    EXPECT_TRUE (ok.options.deliverAcx);
    // Mode, rate and bit rate are not on the command line; all three follow from --deliver acx.
    EXPECT_EQ (ok.options.setup.mode, "acx");
    EXPECT_EQ (ok.options.outputRate, 44100);
    EXPECT_EQ (ok.options.encoding.mp3Kbps, 192);
    // 192 is only the default: a higher constant rate given explicitly is kept.
    EXPECT_EQ (parse ("a.wav --deliver acx --mp3-bitrate 320").options.encoding.mp3Kbps, 320);
    // Naming the implied mode again is no contradiction; the table below shows that a different
    // one is refused.
    EXPECT_TRUE (parse ("a.wav --deliver acx --mode acx -o a.mp3").ok());
    EXPECT_TRUE (parse ("a.wav --deliver acx --analyze").ok());

    struct Case
    {
        const char* args;
        const char* errorContains;
    };
    // The mode can be contradicted in two ways, by --mode and by --set levelMode, and each has its
    // own message. The variable rate v0 is refused with the same message as 128.
    const Case cases[] = {
        { "a.wav --deliver acm", "--deliver takes acx" },
        { "a.wav --deliver acx --mode podcast", "leave out --mode podcast" },
        { "a.wav --deliver acx --set levelMode=PODCAST", "leave out --set levelMode" },
        { "a.wav --deliver acx -o a.wav", "name the output .mp3" },
        { "a.wav --deliver acx --bits 16", "--bits does not apply" },
        { "a.wav --deliver acx --rate 48000", "leave out --rate" },
        { "a.wav --deliver acx --mp3-bitrate 128", "192 kbit/s or more" },
        { "a.wav --deliver acx --mp3-bitrate v0", "192 kbit/s or more" },
    };
    for (const auto& c : cases)
    {
        const auto r = parse (c.args);
        EXPECT_FALSE (r.ok()) << c.args;
        // Matching part of the message makes sure that the line was refused for the intended
        // reason and not for some other parse error.
        EXPECT_TRUE (r.error.contains (c.errorContains)) << c.args << ": " << r.error;
    }
}
