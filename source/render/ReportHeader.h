#pragma once

#include "render/CommandLine.h"

#include <optional>
#include <vector>

// What a JSON report says about the run that made it, beside its files: marlo-render's
// version, the settings that decide the figures, and with --shard which slices of which list
// of inputs it holds. Reports merge, and a rerun takes figures from an earlier run, only when
// these agree.
struct ReportHeader
{
    juce::String version;
    juce::var settings;

    // With --shard: the slices held (one for a shard's own report, more once merged) of
    // `shardCount` slices of a list of `listed` inputs, which `listDigest` identifies.
    int shardCount = 0; // 0: not sharded
    int listed = 0;
    juce::String listDigest;
    std::vector<int> included;

    // The header of this run: every parameter after --preset, --mode and --set, and the options
    // that change what is written or measured (not paths, -j or --block, which change neither).
    static ReportHeader of (const RenderOptions& options, juce::AudioProcessor& parameters);

    // Read from a report (or a journal's first line); empty, saying why in `why`, when it has none.
    static std::optional<ReportHeader> from (const juce::var& report, juce::String& why);

    // Adds "marloRender", "settings" and (when sharded) "shards" to a report's top level.
    void addTo (juce::DynamicObject& report) const;
    juce::var toJson() const; // those alone

    // Empty when both come from the same version, settings and list of inputs (the slices may
    // differ); else what differs, for a message ("settings: deessAmount 0.3, not 0.5").
    juce::String differenceFrom (const ReportHeader& other) const;

    bool sameRunAs (const ReportHeader& other) const { return differenceFrom (other).isEmpty() && included == other.included; }

    // The positions in the list (counted from 0) of the inputs held, in list order; all of
    // them, 0 to `count` - 1, when not sharded.
    std::vector<int> positions (int count) const;

    // A short fingerprint of bytes (64-bit FNV-1a, in hex): enough to tell lists and profiles apart.
    static juce::String digestOf (const void* data, size_t size);
};
