// --learn-noise auto: the room-tone search on voices whose room tone the fixture knows.
#include "render/RoomToneFinder.h"
#include "render/RenderTestFiles.h"
#include "render/RunMarloRender.h"
#include "render/VoiceFixtures.h"

#include <gtest/gtest.h>

namespace
{
using VoiceFixtures::kRate;

// The background noise mixed under a voice. Pink noise is made at -60 dB and both fan variants at
// -58 dB, the levels that the search result is later compared with.
enum class Room
{
    pink,
    fan,
    humAndFan
};

struct Case
{
    const char* name;
    std::vector<double> layout; // > 0: seconds of pause; <= 0: phrase number -x
    Room room;
    bool silentPauses;           // the pauses are digital silence (the phrases keep their noise)
    const char* whyNoneContains; // nullptr when room tone must be found
};

const std::vector<Case>& cases()
{
    // The layouts write phrase 0 as -0, which is simply zero, and the test for a positive number
    // sends it to the phrase branch. Rows with a reason text must yield no room tone. Keep such a
    // row last, because the batch test uses the final fixture for its auto-or-fail run.
    static const std::vector<Case> table {
        { "start", { 3.0, -0, 0.3, -1, 0.3, -0 }, Room::pink, false, nullptr },
        { "between", { -0, 0.3, -1, 2.5, -0, 0.3, -1 }, Room::fan, false, nullptr },
        { "end", { -0, 0.3, -1, 0.3, -0, 3.0 }, Room::humAndFan, false, nullptr },
        { "silence", { -0, 2.0, -1, 2.0, -0 }, Room::pink, true, "digital silence" },
        { "continuous", { -0, 0.25, -1, 0.25, -0, 0.25, -1 }, Room::fan, false, "no steady stretch" },
    };
    return table;
}

struct Fixture
{
    juce::File file;
    // This stays empty when the layout has just short gaps, as in "continuous" with its 0.25 s
    // pauses.
    std::vector<std::pair<double, double>> roomTone; // the pauses of 1.5 s and more, in seconds
};

struct RoomToneSearch : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-room-tone");
        ASSERT_TRUE (folder.createDirectory());
        phrases = { VoiceFixtures::phrase (folder, "The quiet room hums along while we talk."),
                    VoiceFixtures::phrase (folder, "Now the voice returns, clear and steady.") };
        // The phrases come from a speech synthesiser that may not be installed. Skipping here
        // keeps the test body from running, and this applies to each test that uses the fixture.
        if (phrases[0].empty() || phrases[1].empty())
            GTEST_SKIP() << "espeak-ng is not available";
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Builds a take from its layout and notes where the long pauses are. Voice and mask grow side
    // by side, one mask value per sample, and the room noise is then added through the mask. For
    // "start", the leading 3.0 gives a true room tone of 0 to 3 s before the first phrase is
    // appended.
    Fixture make (const Case& c)
    {
        Fixture f;
        std::vector<float> voice, mask;
        for (const auto piece : c.layout)
        {
            // The start time must be taken before the piece is appended, while the length still
            // marks the end of the previous piece.
            const auto start = (double) voice.size() / kRate;
            if (piece > 0.0)
            {
                voice.resize (voice.size() + (size_t) (piece * kRate), 0.0f);
                // Resizing fills just the new samples, so the mask of earlier pieces is kept. A
                // zero here makes the pause exact digital silence, since neither voice nor room
                // noise reaches it.
                mask.resize (voice.size(), c.silentPauses ? 0.0f : 1.0f);
                if (piece >= 1.5)
                    f.roomTone.emplace_back (start, start + piece);
            }
            else
            {
                // The layout stores the phrase number negated, so -1 selects phrases[1].
                const auto& p = phrases[(size_t) -piece];
                voice.insert (voice.end(), p.begin(), p.end());
                mask.resize (voice.size(), 1.0f);
            }
        }
        const auto n = (int) voice.size();
        // The noise is generated for the whole take at once, so it runs on without a break from
        // pauses into phrases.
        auto room = c.room == Room::pink ? VoiceFixtures::pinkRoom (n, -60.0)
                                         : VoiceFixtures::fanRoom (n, -58.0, c.room == Room::humAndFan);
        for (int i = 0; i < n; ++i)
            voice[(size_t) i] += room[(size_t) i] * mask[(size_t) i];
        f.file = folder.getChildFile (juce::String (c.name) + ".wav");
        EXPECT_TRUE (VoiceFixtures::writeWav (f.file, { voice }));
        return f;
    }

    // The range must lie within a single pause. With a pause of 0 to 3 s, 0.5 to 2.9 passes and
    // 2.5 to 3.2 does not, because it reaches into the voice. With no pauses the answer is false.
    static bool inside (const std::pair<double, double>& range, const std::vector<std::pair<double, double>>& truth)
    {
        for (const auto& t : truth)
            if (range.first >= t.first && range.second <= t.second)
                return true;
        return false;
    }

    juce::File folder;
    std::vector<std::vector<float>> phrases;
};

// RMS of `file` over [start, end) seconds, dBFS.
double levelDb (const juce::File& file, double start, double end)
{
    const auto audio = RenderTestFiles::readAudio (file);
    // The end is cut to the file's length so that the loop stays inside the buffer.
    const auto first = (int) (start * kRate), last = std::min ((int) (end * kRate), audio.getNumSamples());
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = first; i < last; ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    // The sum holds squares, so 10 * log10 of their mean already gives the RMS level. The divisor
    // is at least 1 for an empty range, and the floor of 1e-30 turns silence into -300 dB instead
    // of minus infinity.
    return 10.0 * std::log10 (std::max (1.0e-30, sum / std::max (1, (last - first) * audio.getNumChannels())));
}
} // namespace

TEST_F (RoomToneSearch, ChoosesAStretchInsideTheRoomToneOrSaysWhyThereIsNone)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const auto fixture = make (c);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (fixture.file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        const auto result = RoomToneFinder::search (*reader);
        if (c.whyNoneContains != nullptr)
        {
            // The streamed text is evaluated just when the expectation fails, which is when a
            // stretch was found, so reading it through the pointer is valid there.
            EXPECT_FALSE (result.found.has_value()) << result.found->startSeconds << "-" << result.found->endSeconds;
            EXPECT_TRUE (result.whyNone.contains (c.whyNoneContains)) << result.whyNone;
            continue;
        }
        ASSERT_TRUE (result.found.has_value()) << result.whyNone;
        const auto& tone = *result.found;
        EXPECT_TRUE (inside ({ tone.startSeconds, tone.endSeconds }, fixture.roomTone))
            << tone.startSeconds << "-" << tone.endSeconds << " s";
        EXPECT_GE (tone.endSeconds - tone.startSeconds, RoomToneFinder::kMinimumSeconds);
        // The small allowance absorbs rounding when two times in seconds are subtracted.
        EXPECT_LE (tone.endSeconds - tone.startSeconds, RoomToneFinder::kLongestSeconds + 1.0e-9);
        // The level has to match the room noise alone; a stretch that took in some of the voice
        // would read louder.
        EXPECT_NEAR (tone.levelDb, c.room == Room::pink ? -60.0 : -58.0, 1.5);
    }
}

TEST_F (RoomToneSearch, TooShortAFileHasNoRoomTone)
{
    const auto file = folder.getChildFile ("short.wav");
    // The noise is the same steady kind that the other test accepts, so its 0.8 s length is the
    // reason left for refusing it.
    ASSERT_TRUE (VoiceFixtures::writeWav (file, { VoiceFixtures::pinkRoom ((int) (0.8 * kRate), -60.0) }));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto result = RoomToneFinder::search (*reader);
    EXPECT_FALSE (result.found.has_value());
    EXPECT_TRUE (result.whyNone.contains ("shorter than")) << result.whyNone;
}

// A batch as a user runs it: each file finds its own room tone, in parallel; the
// render's pause noise matches a render learned from the true room tone; files without
// room tone are rendered without a profile and say why, or fail with auto-or-fail.
TEST_F (RoomToneSearch, BatchLearnsEachFilesOwnRoomTone)
{
    std::vector<Fixture> fixtures;
    juce::StringArray args { "--learn-noise", "auto", "-j", "2", "--out-dir", folder.getChildFile ("auto").getFullPathName(),
                             "--report", folder.getChildFile ("auto.json").getFullPathName() };
    for (const auto& c : cases())
    {
        // Fixtures are stored in the order of cases(), and their files are passed in that order,
        // so one index serves the case, the fixture and the report entry. The report must
        // therefore keep the argument order even though two jobs run at once.
        fixtures.push_back (make (c));
        args.add (fixtures.back().file.getFullPathName());
    }
    const auto run = RunMarloRender::run (args, folder);
    // Files without room tone do not make the batch fail in this mode.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto errLines = juce::StringArray::fromLines (run.err.trim());
    // The two lines belong to "silence" and "continuous".
    EXPECT_EQ (errLines.size(), 2) << run.err; // one line for each file without room tone

    const auto report = juce::JSON::parse (folder.getChildFile ("auto.json"));
    for (size_t i = 0; i < cases().size(); ++i)
    {
        const auto& c = cases()[i];
        SCOPED_TRACE (c.name);
        const auto file = report["files"][(int) i];
        ASSERT_TRUE ((bool) file["ok"]) << file["error"].toString();
        EXPECT_TRUE (run.out.contains (fixtures[i].file.getFileName() + " ->")) << run.out; // every file's summary
        const auto output = juce::File (file["output"].toString());
        if (c.whyNoneContains != nullptr)
        {
            // A missing JSON property reads as a void value, so this accepts an entry that was
            // left out.
            EXPECT_TRUE (file["noiseLearnedFrom"].isVoid() || file["noiseLearnedFrom"].isUndefined());
            EXPECT_TRUE (file["noiseNotLearned"].toString().contains (c.whyNoneContains)) << file["noiseNotLearned"].toString();
            EXPECT_FALSE (file.hasProperty ("learnedNoiseFloorDb"));
            EXPECT_TRUE (errLines.joinIntoString ("\n").contains (fixtures[i].file.getFileName() + ": no room tone found"));
            continue;
        }
        const auto range = file["noiseLearnedFrom"];
        ASSERT_TRUE (range.isObject()) << juce::JSON::toString (file);
        EXPECT_TRUE (inside ({ (double) range["start"], (double) range["end"] }, fixtures[i].roomTone));
        EXPECT_TRUE (file.hasProperty ("learnedNoiseFloorDb"));

        // The same file learned from the whole of its true room tone.
        const auto truth = fixtures[i].roomTone.front();
        const auto reference = folder.getChildFile (juce::String (c.name) + "-truth.wav");
        // Times are passed as START:END with three decimals, for example 0.000:3.000 for "start".
        // This second render is the yardstick for the automatic choice.
        const auto explicitRun = RunMarloRender::run (
            { fixtures[i].file.getFullPathName(), "-o", reference.getFullPathName(), "--learn-noise",
              juce::String (truth.first, 3) + ":" + juce::String (truth.second, 3), "-q" },
            folder);
        ASSERT_EQ (explicitRun.exitCode, 0) << explicitRun.err;

        // Pause noise: the room tone away from the voice on either side.
        const auto autoDb = levelDb (output, truth.first + 0.3, truth.second - 0.3);
        const auto truthDb = levelDb (reference, truth.first + 0.3, truth.second - 0.3);
        EXPECT_NEAR (autoDb, truthDb, 1.0);
        // The measured level is stored with the test results, where a slow drift inside the 1 dB
        // tolerance can still be seen.
        RecordProperty (std::string (c.name) + "PauseNoiseDb", juce::String (autoDb, 2).toStdString());
    }

    // The last fixture is "continuous", which has no room tone, so the strict mode must turn the
    // earlier notice into a failure with one line of error text and no output file.
    const auto strict = RunMarloRender::run ({ fixtures.back().file.getFullPathName(), "-o",
                                               folder.getChildFile ("never.wav").getFullPathName(), "--learn-noise",
                                               "auto-or-fail" },
                                             folder);
    EXPECT_EQ (strict.exitCode, 1);
    EXPECT_EQ (juce::StringArray::fromLines (strict.err.trim()).size(), 1) << strict.err;
    EXPECT_TRUE (strict.err.startsWith ("marlo-render: ") && strict.err.contains ("no room tone found")) << strict.err;
    EXPECT_FALSE (folder.getChildFile ("never.wav").exists());
}
