#pragma once

#include "render/CommandLine.h"
#include "render/DeliveryReport.h"
#include "render/OfflineRenderer.h"
#include "render/ReportHeader.h"

#include <atomic>
#include <ostream>

// Renders (or analyses) every input of the command line, in parallel, and
// reports each; a failed file is reported and the batch goes on.
class BatchRunner
{
public:
    // `header` says in the JSON report what made it (version, settings, shard).
    BatchRunner (const RenderOptions& options, std::ostream& out, std::ostream& err, bool stderrIsTerminal, ReportHeader header);

    // Returns the exit status: 0 when every file succeeded, 1 when any failed, 2 when the batch
    // could not start (nothing written), 3 with --strict when all rendered but one misses its
    // delivery target, 128 + the signal's number when a signal stopped it.
    int run();

    // Where the output of `input` goes under these options.
    static juce::File outputFor (const juce::File& input, const RenderOptions& options);
    // The same for the input at `position` of the list, which a manifest may name the output of.
    static juce::File outputFor (int position, const RenderOptions& options);
    static juce::File plotFor (const juce::File& input, const RenderOptions& options);

    // Raised by the signal handler (SIGINT, SIGTERM, SIGHUP): running renders stop, the rest are
    // skipped; the signal's number is kept for the exit status.
    static std::atomic<bool>& interrupted();
    static std::atomic<int>& stoppingSignal();
    static constexpr int kStrictMissStatus = 3;

private:
    // Removes what runs that died left of this batch's files, saying so.
    void removeStaleTemporaries (const std::vector<RenderRequest>& requests) const;
    bool writeReport (const std::vector<FileReport>& reports, const juce::var& set) const;
    FileReport render (const RenderRequest& request) const; // one file, as the options ask
    // The positions in the list of the inputs this process renders: all, or its shard's.
    std::vector<int> ownPositions() const;
    void sayWhatIsSkipped (const std::vector<FileReport>& reports, bool reportHasThem) const;

    const RenderOptions& options;
    ReportHeader header;
    std::ostream& out;
    std::ostream& err;
    bool showProgress;
};
