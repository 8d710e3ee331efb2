/*
 * Combines the reports of several runs or shards into one and refuses a set that does not fit
 * together. load reads and checks each file; merge compares headers, shards and outputs, puts the
 * records in order and counts them; run keeps the target apart from the sources, writes the result
 * and chooses the exit status. The first problem ends the merge with a message in `merged.error`,
 * before anything is written.
 */
#include "render/ReportMerger.h"

#include "render/AcxDelivery.h"
#include "render/OutputGuard.h"
#include "render/ReportHeader.h"
#include "render/TemporaryOutput.h"

#include <algorithm>
#include <map>

namespace ReportMerger
{
namespace
{
struct Loaded
{
    juce::File file;
    ReportHeader header;
    juce::Array<juce::var> files;
};

bool load (const juce::File& file, Loaded& loaded, juce::String& error)
{
    loaded.file = file;
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
    {
        error = name + ": no such report";
        return false;
    }
    juce::var document;
    if (const auto parsed = juce::JSON::parse (file.loadFileAsString(), document); parsed.failed() || ! document.isObject())
    {
        error = name + ": not a JSON report";
        return false;
    }
    juce::String why;
    const auto header = ReportHeader::from (document, why);
    auto* files = document["files"].getArray();
    if (! header.has_value() || files == nullptr)
    {
        error = name + ": " + (header.has_value() ? juce::String ("holds no \"files\"") : why);
        return false;
    }
    loaded.header = *header;
    loaded.files = *files;
    return true;
}

juce::String shardName (int index, int count) { return juce::String (index) + "/" + juce::String (count); }

// What names a file across reports: its output, or its input for --analyze reports; none for a failed one.
juce::String claimOf (const juce::var& record)
{
    // A missing "ok" reads as false and counts as failed. The empty claim exempts a failed file
    // from the duplicate check, so it may appear again in another report.
    if (! (bool) record["ok"])
        return {};
    // The prefixes keep an input and an output of the same path apart.
    return record.hasProperty ("output") ? "output " + record["output"].toString() : "input " + record["input"].toString();
}
} // namespace

Merged merge (const juce::Array<juce::File>& reportFiles)
{
    Merged merged;
    std::vector<Loaded> reports ((size_t) reportFiles.size());
    for (int i = 0; i < reportFiles.size(); ++i)
        if (! load (reportFiles[i], reports[(size_t) i], merged.error))
            return merged;

    // Needs at least one report, as the first one's header is what the others are measured
    // against.
    const auto& first = reports.front();
    auto header = first.header;
    header.included.clear();
    std::map<int, juce::File> shardHolders;
    std::map<juce::String, juce::File> claims;
    // One void slot per listed input; it stays void when no report holds its shard.
    std::vector<juce::var> slots ((size_t) (header.shardCount > 0 ? header.listed : 0));
    juce::Array<juce::var> inGivenOrder;

    for (const auto& r : reports)
    {
        const auto name = r.file.getFullPathName();
        // Comes before any use of the report's positions: equal shard counts and list lengths are
        // what keep them inside `slots`.
        if (const auto difference = r.header.differenceFrom (first.header); difference.isNotEmpty())
        {
            merged.error = name + " and " + first.file.getFullPathName() + " are not of one batch (" + difference
                         + "): refusing to merge them";
            return merged;
        }
        // emplace does not replace an existing entry, so `holder` names the report that took the
        // shard first. A shard listed twice in one report is refused too.
        for (const auto k : r.header.included)
            if (const auto [holder, isNew] = shardHolders.emplace (k, r.file); ! isNew)
            {
                merged.error = name + " and " + holder->second.getFullPathName() + " both hold shard "
                             + shardName (k, header.shardCount) + ": refusing to merge them";
                return merged;
            }
        const auto positions = r.header.positions (r.files.size());
        // Records are placed by their order alone, so their number must match exactly for record i
        // to belong to positions[i].
        if (header.shardCount > 0 && (int) positions.size() != r.files.size())
        {
            merged.error = name + ": holds " + juce::String (r.files.size()) + " files, but its shards of "
                         + juce::String (header.listed) + " inputs hold " + juce::String ((int) positions.size());
            return merged;
        }
        for (int i = 0; i < r.files.size(); ++i)
        {
            const auto& record = r.files.getReference (i);
            if (const auto claim = claimOf (record); claim.isNotEmpty())
                if (const auto [holder, isNew] = claims.emplace (claim, r.file); ! isNew)
                {
                    merged.error = "the " + claim + " is in " + name + " and in " + holder->second.getFullPathName()
                                 + ": refusing to merge them";
                    return merged;
                }
            // With 5 inputs in 2 shards, shard 1 holds positions 1 and 3, so its second record
            // goes to slot 3.
            if (header.shardCount > 0)
                slots[(size_t) positions[(size_t) i]] = record;
            else
                inGivenOrder.add (record);
        }
    }

    juce::Array<juce::var> files;
    if (header.shardCount > 0)
    {
        for (const auto& record : slots)
            if (! record.isVoid())
                files.add (record);
        // If only shard 0 of 2 was given, `included` becomes just 0 and "1/2" is listed as
        // missing. The header still describes the records held, so the result can itself be merged
        // with the rest later.
        for (int k = 0; k < header.shardCount; ++k)
            if (shardHolders.count (k) != 0)
                header.included.push_back (k);
            else
                merged.missingShards.add (shardName (k, header.shardCount));
        merged.listed = header.listed;
    }
    else
        files = inGivenOrder;

    for (const auto& record : files)
    {
        // Counted afresh from the records, not added up from the reports' own totals.
        merged.failed += (bool) record["ok"] ? 0 : 1;
        merged.skipped += (bool) record["skipped"] ? 1 : 0;
    }
    merged.files = files.size();
    auto* o = new juce::DynamicObject();
    header.addTo (*o);
    o->setProperty ("files", files);
    o->setProperty ("failed", merged.failed);
    o->setProperty ("skipped", merged.skipped);
    // An audiobook spread over shards is judged as one book here, as one process would have.
    if (header.settings["deliver"].toString() == "acx")
        o->setProperty ("set", AcxDelivery::judgeBook (files).toJson());
    merged.json = juce::JSON::toString (juce::var (o)) + "\n";
    return merged;
}

int run (const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    // A path of "-" stands for standard output; `target` is then an empty File and is not used.
    const auto toStdout = options.reportPath == "-";
    const juce::File target (toStdout ? juce::String() : options.reportPath);
    if (! toStdout)
    {
        // Checked before merging, as the merged report would otherwise replace one of its own
        // sources.
        const auto identity = FileIdentity::of (target);
        for (const auto& report : options.inputs)
            if (identity.clashesWith (FileIdentity::of (report)))
            {
                err << "marlo-render: " << target.getFullPathName() << ": the merged report would be written over "
                    << report.getFullPathName() << ", one of the reports merged" << std::endl;
                return 2;
            }
    }

    const auto merged = merge (options.inputs);
    if (! merged.ok())
    {
        err << "marlo-render: " << merged.error << std::endl;
        return 2;
    }

    // In this mode only the JSON goes to `out`, so that it can be piped; messages go to `err`.
    if (toStdout)
        out << merged.json << std::flush;
    else
    {
        // Reached only with a complete merge, so a refused one leaves an existing report as it
        // was.
        TemporaryOutput::removeStale ({ target });
        TemporaryOutput temp (target);
        const auto bytes = merged.json.toStdString();
        if (! temp.write (bytes.data(), bytes.size()) || ! temp.moveIntoPlace())
        {
            err << "marlo-render: " << target.getFullPathName() << ": cannot write the report" << std::endl;
            return 2;
        }
        if (! options.quiet)
            out << "merged " << options.inputs.size() << (options.inputs.size() == 1 ? " report" : " reports") << " into "
                << target.getFullPathName() << ": " << merged.files << " files, " << merged.failed << " failed, "
                << merged.skipped << " skipped" << std::endl;
    }
    // Missing shards are reported even with `quiet`, unlike failed files.
    if (! merged.missingShards.isEmpty())
        err << "marlo-render: no report holds shard" << (merged.missingShards.size() == 1 ? " " : "s ")
            << merged.missingShards.joinIntoString (", ") << ": the merged report has " << merged.files << " of "
            << merged.listed << " inputs" << std::endl;
    if (merged.failed > 0 && ! options.quiet)
        err << "marlo-render: " << merged.failed << " of " << merged.files << " files failed" << std::endl;
    // The status is 2 when no report could be delivered, 1 when one was but shards are missing or
    // files failed, and 0 otherwise. A full set of shards with one failed file therefore gives 1.
    return merged.missingShards.isEmpty() && merged.failed == 0 ? 0 : 1;
}
} // namespace ReportMerger
