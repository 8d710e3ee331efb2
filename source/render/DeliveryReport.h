#pragma once

#include "render/AcxChecklist.h"
#include "render/DeliveryCheck.h"
#include "render/ExactLoudnessResult.h"
#include "render/ModuleMeters.h"
#include "render/RoomToneFinder.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What happened to one file: its delivery figures, or why it failed.
struct FileReport
{
    juce::File input, output;
    bool ok = false;
    juce::String error; // one line, when !ok
    bool analyzeOnly = false;

    double durationSeconds = 0.0;
    double sampleRate = 0.0;      // the output's (and the chain's)
    double resampledFromHz = 0.0; // the input's, when it was resampled
    juce::String resampledWith;   // the resampler and its quality, then
    int channels = 0;
    int latencySamples = 0;
    juce::String outputFormat;       // e.g. "24-bit", "16-bit TPDF-dithered", "32-bit float", "MP3 128 kbit/s CBR"
    juce::String outputMeasuredFrom; // e.g. "the decoded MP3"; empty: the samples written
    double ceilingDb = 0.0;          // the ceiling asked for, set with outputMeasuredFrom
    double limiterCeilingDb = 0.0;   // lowered from it by the codec's margin
    bool decodedPeakOverCeiling() const;
    bool missesAimedTarget() const; // the verdict of the target the level mode aimed at is a fail

    SignalSummary in, out; // `out` is unset with analyzeOnly
    int aimedLevelMode = 0;
    std::vector<DeliveryCheck::Verdict> verdicts; // of the output (of the input with analyzeOnly)
    std::optional<float> learnedNoiseFloorDb;
    AutoNoiseOutcome autoNoise;                       // with --learn-noise auto
    juce::StringArray warnings;                       // one line each, for stderr after the input's name
    std::optional<ExactLoudnessResult> exactLoudness; // with --exact-loudness
    std::optional<AcxChecklist> acx;                  // with --deliver acx
    ModuleStatistics modules;

    // The output as written (bytes, modification time in UTC), so that a later run can tell
    // it is the same file; unset (-1) until it is in place.
    juce::int64 outputBytes = -1;
    juce::String outputModified;

    // With --skip-existing: the output existed, so nothing was rendered. `earlier` is the
    // record of the run that wrote that very file, when one was found; else void.
    bool skipped = false;
    juce::var earlier;

    double wallSeconds = 0.0;
    double speed() const { return wallSeconds > 0.0 ? durationSeconds / wallSeconds : 0.0; }

    juce::var toJson() const;
    juce::String toSummary() const; // a few lines for people

private:
    juce::var skippedJson() const;
};

// The whole batch as one JSON document: `header`'s properties (what made it), then
// {"files": [...], "failed": n, "skipped": n}, and "set" when given.
juce::String batchReportJson (const std::vector<FileReport>& reports, const juce::var& header = {},
                              const juce::var& set = {});
