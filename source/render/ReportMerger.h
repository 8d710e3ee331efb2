#pragma once

#include "render/CommandLine.h"

#include <ostream>

// marlo-render --merge-reports: the JSON reports of the shards of one list (or of separate
// runs over other files) as one report, as if one process had rendered them all.
namespace ReportMerger
{
struct Merged
{
    juce::String json;  // the merged report; empty when refused
    juce::String error; // one line, when refused
    int files = 0, failed = 0, skipped = 0;
    int listed = 0;                  // the inputs of the list, when sharded
    juce::StringArray missingShards; // "K/N" of the shards no report held
    bool ok() const { return error.isEmpty(); }
};

// Refuses reports that are not marlo-render's, of another version or other settings, of
// another list of inputs, holding a shard twice or one file twice, or a shard's files but
// not as many as its slice has. Shards' files come out in list order, others in the order given.
Merged merge (const juce::Array<juce::File>& reports);

// Merges options.inputs into options.reportPath; returns the exit status: 0 when every shard
// is there and no file failed, 1 when the merged report lacks a shard or holds a failed file,
// 2 when the reports were refused (nothing written).
int run (const RenderOptions& options, std::ostream& out, std::ostream& err);
} // namespace ReportMerger
