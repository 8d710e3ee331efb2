/*
 * Tests the merging of shard reports into one, first through merge and then through run with its
 * exit status and messages. The fixture writes small reports to a temporary folder, each a header
 * plus records for chosen list positions. A record's duration is its position plus one, so reading
 * the durations back from the merged JSON shows which records arrived and in what order.
 */
#include "render/ReportMerger.h"

#include "render/ReportHeader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Seven does not divide by three, so the shards differ in size: shard 0 holds positions 0, 3 and
// 6, shard 1 holds 1 and 4, shard 2 holds 2 and 5.
constexpr int kListed = 7, kShards = 3;

struct ReportMergerFixture : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-merge");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Headers made here agree in version, list and shard count, so a test that changes one field
    // knows which difference the merger met.
    static ReportHeader headerOf (std::vector<int> included, const char* settings = R"({"parameters": {"deessAmount": 0.45}})")
    {
        ReportHeader h;
        h.version = "3.9.3";
        h.settings = juce::JSON::parse (settings);
        h.shardCount = kShards;
        h.listed = kListed;
        h.listDigest = "00112233aabbccdd";
        h.included = std::move (included);
        return h;
    }

    // A file's record as a render writes it, its figures telling it apart.
    static juce::var record (int position)
    {
        // The returned var takes shared ownership of the object, so the bare new needs no delete.
        auto* o = new juce::DynamicObject();
        o->setProperty ("input", "/in/take " + juce::String (position) + ".wav");
        o->setProperty ("ok", true);
        o->setProperty ("output", "/out/take " + juce::String (position) + "-marlo.wav");
        o->setProperty ("durationSeconds", 1.0 + position);
        return o;
    }

    juce::File write (const juce::String& name, const ReportHeader& header, const std::vector<int>& positions)
    {
        auto report = header.toJson();
        juce::Array<juce::var> files;
        for (const auto p : positions)
            files.add (record (p));
        // A var holds its object by reference, so setting the property through the pointer changes
        // the report itself.
        report.getDynamicObject()->setProperty ("files", files);
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (report)));
        return file;
    }

    // Shard k's report: the list's positions k, k + 3, ...
    juce::File shard (int k)
    {
        std::vector<int> positions;
        // For k = 1 this gives 1 and 4; the next step, 7, is past the last position, 6.
        for (int p = k; p < kListed; p += kShards)
            positions.push_back (p);
        return write ("shard-" + juce::String (k) + ".json", headerOf ({ k }), positions);
    }

    juce::File folder;
};

// Text that does not parse, or has no files array, gives an empty list, so the caller's comparison
// fails instead of the test crashing.
std::vector<double> durations (const juce::String& json)
{
    std::vector<double> found;
    const auto files = juce::JSON::parse (json)["files"];
    if (auto* list = files.getArray())
        for (const auto& f : *list)
            found.push_back (f["durationSeconds"]);
    return found;
}
} // namespace

TEST_F (ReportMergerFixture, ShardsComeBackInListOrderAndAMissingOneIsNamed)
{
    // Shard 2 comes first on purpose: the result must follow the input list, not the order of the
    // arguments.
    const auto whole = ReportMerger::merge ({ shard (2), shard (0), shard (1) });
    ASSERT_TRUE (whole.ok()) << whole.error;
    EXPECT_EQ (durations (whole.json), (std::vector<double> { 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_TRUE (whole.missingShards.isEmpty());
    const auto merged = juce::JSON::parse (whole.json);
    EXPECT_EQ (juce::JSON::toString (merged["shards"]["included"], true), "[0, 1, 2]");
    EXPECT_EQ ((int) merged["failed"], 0);

    // A merged report merges again with the shard it lacked.
    const auto part = ReportMerger::merge ({ shard (0), shard (2) });
    ASSERT_TRUE (part.ok()) << part.error;
    // Shard 1's positions 1 and 4 are absent, which takes out the durations 2 and 5.
    EXPECT_EQ (durations (part.json), (std::vector<double> { 1, 3, 4, 6, 7 }));
    EXPECT_EQ (part.missingShards, juce::StringArray { "1/3" });
    const auto partFile = folder.getChildFile ("part.json");
    ASSERT_TRUE (partFile.replaceWithText (part.json));
    // The partial report holds shards 0 and 2 at once, so shard 1's records have to go in between
    // its own, not before or after them.
    const auto again = ReportMerger::merge ({ shard (1), partFile });
    ASSERT_TRUE (again.ok()) << again.error;
    EXPECT_EQ (durations (again.json), (std::vector<double> { 1, 2, 3, 4, 5, 6, 7 }));
}

TEST_F (ReportMergerFixture, RefusesReportsThatAreNotOfOneBatchInOneLine)
{
    const auto notJson = folder.getChildFile ("notes.json");
    ASSERT_TRUE (notJson.replaceWithText ("{ files: "));
    const auto old = folder.getChildFile ("old.json");
    // This parses as JSON but lacks the header fields, so it must fail for another reason than the
    // file above.
    ASSERT_TRUE (old.replaceWithText (R"({"files": [], "failed": 0})"));
    auto olderVersion = headerOf ({ 1 });
    olderVersion.version = "3.9.2";
    auto otherList = headerOf ({ 1 });
    otherList.listDigest = "ffffffffffffffff";
    auto whole = headerOf ({ 0 });
    // A shard count of 0 marks a run over the whole list, whatever the included field says.
    whole.shardCount = 0;

    struct Case
    {
        juce::Array<juce::File> reports;
        // A part of the expected message, not all of it, because the full text can include
        // temporary paths.
        juce::String error;
    };
    // The reports are written while this table is built, in order from the top, so shard-0.json
    // already exists when the duplicate case names it by path. The short case claims shard 1 of 3,
    // which should hold positions 1 and 4, but has only 1. The last case has two whole runs that
    // both contain position 2, so they clash on that output.
    const Case cases[] = {
        { { shard (0), folder.getChildFile ("absent.json") }, folder.getChildFile ("absent.json").getFullPathName() + ": no such report" },
        { { notJson }, notJson.getFullPathName() + ": not a JSON report" },
        { { old }, old.getFullPathName() + ": not a report of this marlo-render" },
        { { shard (0), write ("v.json", olderVersion, { 1, 4 }) }, "(marlo-render 3.9.2, not 3.9.3)" },
        { { shard (0), write ("s.json", headerOf ({ 1 }, R"({"parameters": {"deessAmount": 0.3}})"), { 1, 4 }) },
          "(settings: parameters.deessAmount 0.3, not 0.45)" },
        { { shard (0), write ("l.json", otherList, { 1, 4 }) }, "(another list of inputs (as many, other names))" },
        { { shard (0), write ("w.json", whole, { 1, 4 }) }, "(a whole run, not a shard)" },
        { { shard (0), shard (1), folder.getChildFile ("shard-0.json") }, "both hold shard 0/3" },
        { { write ("short.json", headerOf ({ 1 }), { 1 }) }, "holds 1 files, but its shards of 7 inputs hold 2" },
        { { write ("a.json", whole, { 1, 2 }), write ("b.json", whole, { 2, 3 }) }, "the output /out/take 2-marlo.wav is in" },
    };
    for (const auto& c : cases)
    {
        const auto merged = ReportMerger::merge (c.reports);
        EXPECT_FALSE (merged.ok()) << c.error;
        EXPECT_TRUE (merged.error.contains (c.error)) << merged.error;
        // The error has to stay on one line even where it names two reports or a difference in
        // settings.
        EXPECT_FALSE (merged.error.containsChar ('\n'));
        EXPECT_TRUE (merged.json.isEmpty());
    }
}

TEST_F (ReportMergerFixture, TheExitStatusSaysWhetherTheBatchIsWhole)
{
    RenderOptions options;
    options.quiet = true;
    options.inputs = { shard (0), shard (1), shard (2) };
    options.reportPath = folder.getChildFile ("all.json").getFullPathName();
    // Both streams gather text over all the runs below, so the later checks look for a phrase
    // instead of comparing the whole.
    std::ostringstream out, err;
    EXPECT_EQ (ReportMerger::run (options, out, err), 0) << err.str();
    EXPECT_EQ (durations (juce::File (options.reportPath).loadFileAsString()), (std::vector<double> { 1, 2, 3, 4, 5, 6, 7 }));

    // Index 1 is shard 1, with two inputs, which leaves 5 of 7 and a status of 1 instead of 0.
    options.inputs.remove (1);
    EXPECT_EQ (ReportMerger::run (options, out, err), 1);
    EXPECT_TRUE (juce::String (err.str()).contains ("no report holds shard 1/3: the merged report has 5 of 7 inputs"));

    // The report path now names one of the inputs; status 2 marks this refusal apart from the
    // incomplete merge's 1.
    options.reportPath = options.inputs[0].getFullPathName();
    // Read before the run, so the last check can show that the refusal left the shard's report as
    // it was.
    const auto before = options.inputs[0].loadFileAsString();
    EXPECT_EQ (ReportMerger::run (options, out, err), 2);
    EXPECT_TRUE (juce::String (err.str()).contains ("would be written over"));
    EXPECT_EQ (options.inputs[0].loadFileAsString(), before);
}
