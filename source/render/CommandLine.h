#pragma once

#include "render/AudioFileFormats.h"
#include "render/ProcessorSetup.h"
#include "render/Shard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iosfwd>

// Spreading one list of inputs over processes and machines, and merging what they report.
struct SpreadOptions
{
    juce::String manifest;           // --manifest: a file, or "-" for stdin; read after parsing
    juce::Array<juce::File> outputs; // one per input, from the manifest; unset: the usual name
    std::optional<Shard> shard;      // --shard K/N: render only this slice of the inputs
    bool skipExisting = false;       // an output that exists is done: leave its input out
    bool mergeReports = false;       // --merge-reports: the INPUTs are reports to merge into --report
    juce::StringArray optionsGiven;  // every option named, for what --merge-reports does not take
};

// Everything marlo-render was asked to do.
struct RenderOptions
{
    juce::Array<juce::File> inputs;
    juce::File output; // -o, only with one input
    juce::File outDir; // --out-dir; unset: next to each input
    ProcessorSetup setup;
    int blockSize = 512;
    int bits = 0; // 0: the input's depth
    LossyEncoding encoding;
    int outputRate = 0; // --rate; 0: the input's (Opus and MP3 outputs: one they hold)
    int jobs = 0;       // 0: one per core
    bool analyzeOnly = false;
    bool exactLoudness = false; // measure, and render again with a corrected trim when off target
    bool listPresets = false;
    bool showParams = false;
    juce::String reportPath; // "-" for stdout
    juce::File plot, plotDir;
    int plotWidth = 1200, plotHeight = 600;
    bool force = false;
    bool strict = false;     // exit status 3 when a file misses its delivery target
    bool deliverAcx = false; // --deliver acx: ACX's whole submission list per file, and the book as a set
    bool quiet = false;
    bool help = false;
    bool version = false;
    SpreadOptions spread;
};

// Turns marlo-render's arguments into options, or into one line saying what is wrong.
namespace CommandLine
{
struct Result
{
    RenderOptions options;
    juce::String error; // empty when the arguments are good
    bool ok() const { return error.isEmpty(); }
};

// The program's arguments (argv[1] on) as strings; false, saying which in `error`, when
// one is not UTF-8 text, which no later step could handle safely.
bool argumentsFrom (int argc, const char* const* argv, juce::StringArray& args, juce::String& error);

// Relative paths are resolved against `workingDirectory`; --set values are checked
// against `parameterSource`'s parameters.
Result parse (const juce::StringArray& args, const juce::File& workingDirectory, juce::AudioProcessor& parameterSource);

// A note for "--set levelMode=NAME" without "--mode name": the parameter only picks
// how the level is measured, the mode also sets its target and ceiling. Empty when
// there is nothing to say.
juce::String levelModeNote (const RenderOptions& options, juce::AudioProcessor& parameterSource);

// Puts the manifest's inputs and outputs into `options` (after `parse`, which leaves them out
// so that parsing reads nothing); false, saying why in `error`, when it cannot be read.
bool readManifest (RenderOptions& options, const juce::File& workingDirectory, std::istream& standardInput, juce::String& error);

extern const char* const kUsage;
} // namespace CommandLine
