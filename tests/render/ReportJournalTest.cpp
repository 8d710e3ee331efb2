#include "render/ReportJournal.h"

#include <gtest/gtest.h>

namespace
{
struct ReportJournalFixture : ::testing::Test
{
    void SetUp() override
    {
        // createTempFile only picks an unused name; nothing exists on disk until createDirectory
        // makes it a folder.
        folder = juce::File::createTempFile ("marlo-journal");
        ASSERT_TRUE (folder.createDirectory());
        header.version = "3.9.3";
        header.settings = juce::JSON::parse (R"({"parameters": {"deessAmount": 0.45}, "bits": "input"})");
    }
    void TearDown() override { folder.deleteRecursively(); }

    // A finished file and its report, as a render leaves them just before the move into place.
    FileReport finished (const juce::String& name, double seconds)
    {
        FileReport r;
        r.input = folder.getChildFile (name + ".wav");
        r.output = folder.getChildFile (name + "-marlo.wav");
        r.ok = true;
        r.durationSeconds = seconds;
        // An EXPECT because gtest's ASSERT macros return without a value, which a function
        // returning a FileReport cannot do.
        EXPECT_TRUE (r.output.replaceWithText ("audio of " + name));
        return r;
    }

    juce::File folder;
    juce::File report() const { return folder.getChildFile ("report.json"); }
    ReportHeader header;
};
} // namespace

TEST_F (ReportJournalFixture, ARerunTakesARecordOnlyForTheVeryFileItDescribes)
{
    const auto a = finished ("a", 1.5), b = finished ("b", 2.5), c = finished ("c", 3.5);
    {
        // The inner scope matters: a journal still open on this report would make the rerun's open
        // fail.
        ReportJournal journal (report(), header);
        juce::String error;
        ASSERT_TRUE (journal.open (false, error)) << error;
        for (const auto* r : { &a, &b, &c })
            ASSERT_TRUE (journal.add (*r, r->output));
    } // the run dies here: the journal stays
    ASSERT_TRUE (ReportJournal::journalFor (report()).existsAsFile());
    ASSERT_TRUE (ReportJournal::journalFor (report()).appendText ("{\"input\": \"torn")); // a power loss mid-line

    // The new text is 42 bytes where the old was 10, so the change shows even if both writes get
    // the same modification time.
    ASSERT_TRUE (b.output.replaceWithText ("audio of b, rendered again by someone else"));
    ReportJournal rerun (report(), header);
    juce::String error;
    ASSERT_TRUE (rerun.open (true, error)) << error;
    const auto recordOfA = rerun.earlierRecordOf (a.input, a.output);
    ASSERT_TRUE (recordOfA.isObject());
    EXPECT_DOUBLE_EQ ((double) recordOfA["durationSeconds"], 1.5);
    EXPECT_EQ ((juce::int64) recordOfA["outputBytes"], a.output.getSize());
    EXPECT_TRUE (rerun.earlierRecordOf (b.input, b.output).isVoid()) << "b's output is another file now";
    // The output is c's own and unchanged, so the input path alone must rule the record out; the
    // next check finds it with the right pair.
    EXPECT_TRUE (rerun.earlierRecordOf (folder.getChildFile ("other.wav"), c.output).isVoid()) << "not c's input";
    EXPECT_TRUE (rerun.earlierRecordOf (c.input, c.output).isObject());

    // Finished: the report holds it all, the journal goes.
    rerun.finish();
    EXPECT_FALSE (ReportJournal::journalFor (report()).exists());
}

TEST_F (ReportJournalFixture, OtherSettingsOrAFreshStartForgetTheEarlierRun)
{
    const auto a = finished ("a", 1.5);
    {
        ReportJournal journal (report(), header);
        juce::String error;
        ASSERT_TRUE (journal.open (false, error)) << error;
        ASSERT_TRUE (journal.add (a, a.output));
    }
    auto other = header;
    other.settings = juce::JSON::parse (R"({"parameters": {"deessAmount": 0.3}, "bits": "input"})");
    auto otherShard = header;
    // The settings stay equal here, so only the shard fields can make this header differ from the
    // first run's.
    otherShard.shardCount = 4;
    otherShard.listed = 10;
    otherShard.included = { 1 };
    for (const auto& h : { other, otherShard })
    {
        ReportJournal rerun (report(), h);
        juce::String error;
        ASSERT_TRUE (rerun.open (true, error)) << error;
        EXPECT_TRUE (rerun.earlierRecordOf (a.input, a.output).isVoid());
    }
    // ...and the journal now belongs to the last of them: the first run's record is gone for good.
    ReportJournal back (report(), header);
    juce::String error;
    // This header equals the first run's, so a record would be found if the reruns had kept the
    // old journal's contents.
    ASSERT_TRUE (back.open (true, error)) << error;
    EXPECT_TRUE (back.earlierRecordOf (a.input, a.output).isVoid());
}

TEST_F (ReportJournalFixture, TheReportOfAFinishedRunCountsAsWellAndTwoRunsCannotShareOne)
{
    auto a = finished ("a", 1.5);
    const auto stamp = OutputStamp::of (a.output);
    a.outputBytes = stamp.bytes;
    a.outputModified = stamp.modified;
    // No journal was ever opened in this test, so the record found below can only come from the
    // report.
    ASSERT_TRUE (report().replaceWithText (batchReportJson ({ a }, header.toJson())));

    ReportJournal rerun (report(), header);
    juce::String error;
    ASSERT_TRUE (rerun.open (true, error)) << error;
    EXPECT_DOUBLE_EQ ((double) rerun.earlierRecordOf (a.input, a.output)["durationSeconds"], 1.5);

    ReportJournal second (report(), header);
    // The first rerun must still be alive here, as its hold on the journal is what turns the
    // second away, even within one process.
    EXPECT_FALSE (second.open (true, error));
    EXPECT_EQ (error, report().getFullPathName() + ": another marlo-render is writing this report (it holds "
                          + ReportJournal::journalFor (report()).getFullPathName() + ")");
}
