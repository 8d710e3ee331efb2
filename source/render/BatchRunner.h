#pragma once

#include "render/CommandLine.h"
#include "render/DeliveryReport.h"

#include <atomic>
#include <ostream>

// Renders (or analyses) every input of the command line, in parallel, and
// reports each; a failed file is reported and the batch goes on.
class BatchRunner
{
public:
    BatchRunner (const RenderOptions& options, std::ostream& out, std::ostream& err, bool stderrIsTerminal);

    // Returns the exit status: 0 when every file succeeded, 1 otherwise.
    int run();

    // Where the output of `input` goes under these options.
    static juce::File outputFor (const juce::File& input, const RenderOptions& options);
    static juce::File plotFor (const juce::File& input, const RenderOptions& options);

    // Raised by the interrupt handler: running renders stop, the rest are skipped.
    static std::atomic<bool>& interrupted();
    static constexpr int kInterruptedStatus = 130;

private:
    // Refuses outputs that would overwrite an input, an existing file (without
    // --force) or another job's output; empty when the job may run.
    juce::String checkOutput (const juce::File& input, const juce::File& output, const juce::Array<juce::File>& claimed) const;

    const RenderOptions& options;
    std::ostream& out;
    std::ostream& err;
    bool showProgress;
};
