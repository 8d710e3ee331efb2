/*
 * Turns one parsed command line into a batch of renders and an exit status. Two vectors run in
 * step: requests say what to do and reports what came of it, and the positions from ownPositions
 * lead back to the full input list. Outputs are claimed first, then the journal is opened, folders
 * are made, leftovers removed and finished files marked, all on one thread. Worker threads then
 * draw indices from an atomic counter, and each writes only the report at its index. After the
 * join the reports are counted, judged as a book if asked, and written out.
 */
#include "render/BatchRunner.h"

#include "render/AcxDelivery.h"

#include "render/ExactLoudness.h"
#include "render/OfflineRenderer.h"
#include "render/OutputGuard.h"
#include "render/ProgressBoard.h"
#include "render/ReportJournal.h"
#include "render/TemporaryOutput.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

namespace
{
// Makes a folder and its missing parents; a folder that another process makes at the same
// moment (shards of one list start together) counts as made.
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    // A folder that is its own parent is the root, where the recursion has to end. Parents are
    // made first because mkdir makes one level only.
    if (folder.getParentDirectory() == folder || ! makeFolder (folder.getParentDirectory()))
        return false;
    // EEXIST alone is not enough: a plain file of that name gives it too, and then no output could
    // be put inside.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory());
}
} // namespace

// The options and both streams are held by reference, so they must outlive the runner; only the
// header is its own copy.
BatchRunner::BatchRunner (const RenderOptions& o, std::ostream& stdOut, std::ostream& stdErr, bool stderrIsTerminal, ReportHeader h)
    : options (o), header (std::move (h)), out (stdOut), err (stdErr), showProgress (stderrIsTerminal && ! o.quiet)
{
}

// One flag for the whole process, made on first use. Each request carries its address, so raising
// it reaches renders that are already running.
std::atomic<bool>& BatchRunner::interrupted()
{
    static std::atomic<bool> flag { false };
    return flag;
}

std::atomic<int>& BatchRunner::stoppingSignal()
{
    static std::atomic<int> number { 0 };
    return number;
}

juce::File BatchRunner::outputFor (const juce::File& input, const RenderOptions& o)
{
    if (o.output != juce::File())
        return o.output;
    const auto folder = o.outDir != juce::File() ? o.outDir : input.getParentDirectory();
    const auto extension = o.deliverAcx ? juce::String (".mp3") : input.getFileExtension();
    return folder.getChildFile (input.getFileNameWithoutExtension() + "-marlo" + extension);
}

juce::File BatchRunner::outputFor (int position, const RenderOptions& o)
{
    // Without a manifest the list of outputs is empty, and a juce::Array gives a default element
    // for an index it does not hold, so the derived name below is used.
    if (const auto& named = o.spread.outputs[position]; named != juce::File())
        return named;
    return outputFor (o.inputs[position], o);
}

// An empty file means that no picture is wanted. The name comes from the input alone, even when a
// manifest names the output.
juce::File BatchRunner::plotFor (const juce::File& input, const RenderOptions& o)
{
    if (o.plot != juce::File())
        return o.plot;
    if (o.plotDir == juce::File())
        return {};
    return o.plotDir.getChildFile (input.getFileNameWithoutExtension() + "-marlo.png");
}

// Takes this process's requests only, so the audio files and plots of another shard, which may be
// rendering now, are not among the targets. It runs before the workers start, when no render of
// this run has a temporary yet.
void BatchRunner::removeStaleTemporaries (const std::vector<RenderRequest>& requests) const
{
    juce::Array<juce::File> targets;
    for (const auto& r : requests)
        targets.addArray ({ r.output, r.plot });
    // An ACX delivery has a lossless render beside each output, which a dead run can leave behind
    // as well. Analysis has no output to derive its name from.
    if (options.deliverAcx)
        for (const auto& r : requests)
            if (r.output != juce::File())
                targets.add (AcxDelivery::losslessRenderFor (r.output));
    if (options.reportPath.isNotEmpty() && options.reportPath != "-")
        targets.add (juce::File (options.reportPath));
    if (options.setup.saveNoiseProfile != juce::File())
        targets.add (MarloProcessor::noiseProfileFileFor (options.setup.saveNoiseProfile));
    for (const auto& file : TemporaryOutput::removeStale (targets))
        if (! options.quiet)
            err << "marlo-render: removed " << file.getFullPathName() << ", left by an earlier run that did not finish"
                << std::endl;
}

// The positions come out in rising order, which the claiming loop in run relies on. Shard 1 of 3
// over seven inputs gives 1 and 4.
std::vector<int> BatchRunner::ownPositions() const
{
    std::vector<int> own;
    for (int p = 0; p < options.inputs.size(); ++p)
        if (! options.spread.shard.has_value() || options.spread.shard->holds (p))
            own.push_back (p);
    return own;
}

void BatchRunner::sayWhatIsSkipped (const std::vector<FileReport>& reports, bool reportHasThem) const
{
    int skipped = 0, withoutFigures = 0;
    for (const auto& r : reports)
    {
        skipped += r.skipped ? 1 : 0;
        // A void earlier record means that the journal had nothing on this output, or that there
        // was no journal, as with a report to stdout.
        withoutFigures += r.skipped && r.earlier.isVoid() ? 1 : 0;
    }
    if (skipped == 0 || options.quiet)
        return;
    err << "marlo-render: " << skipped << " of " << reports.size() << " files skipped, their outputs exist (--skip-existing)";
    if (reportHasThem && withoutFigures > 0)
        err << "; " << withoutFigures << " of them without figures in the report: no record of the run that wrote "
            << (withoutFigures == 1 ? "it" : "them") << " was found";
    err << std::endl;
}

bool BatchRunner::writeReport (const std::vector<FileReport>& reports, const juce::var& set) const
{
    const juce::File reportFile (options.reportPath);
    const auto json = batchReportJson (reports, header.toJson(), set).toStdString();
    // The report is written beside its place and then moved, so a failed write does not leave half
    // a report under the final name.
    TemporaryOutput temp (reportFile);
    if (temp.write (json.data(), json.size()) && temp.moveIntoPlace())
        return true;
    err << "marlo-render: " << options.reportPath << ": cannot write the report" << std::endl;
    return false;
}

int BatchRunner::run()
{
    const auto own = ownPositions();
    const auto count = (int) own.size();
    // Both vectors get their full size here and are never resized, so the workers can hold
    // references into them without a lock. A shard may hold no input at all; count is then 0 and
    // the run goes through with empty reports.
    std::vector<FileReport> reports ((size_t) count);
    std::vector<RenderRequest> requests ((size_t) count);
    OutputGuard guard (options);
    if (const auto problem = guard.batchProblem(); problem.isNotEmpty())
    {
        err << "marlo-render: " << problem << std::endl;
        return 2;
    }

    // Every output of the list is claimed in list order, whichever shard renders it, so that
    // no two inputs of one list share an output even when two processes would write them.
    for (int p = 0, i = 0; p < options.inputs.size(); ++p)
    {
        const auto input = options.inputs[p];
        const auto output = options.analyzeOnly ? juce::File() : outputFor (p, options);
        const auto plot = plotFor (input, options);
        // Called for inputs of other shards too, for the claim it makes; their problem is dropped
        // here, as the process that owns the input meets it as well.
        const auto problem = guard.fileProblem (output, plot);
        // Testing i against count first keeps own from being read past its end. With own holding 1
        // and 4, position 0 is only claimed, 1 fills request 0 and 4 fills request 1.
        if (i == count || own[(size_t) i] != p)
            continue;
        auto& r = requests[(size_t) i];
        r.input = input;
        r.output = output;
        r.setup = options.setup;
        r.blockSize = options.blockSize;
        r.bits = options.bits;
        r.encoding = options.encoding;
        r.outputRate = options.outputRate;
        r.exactLoudness = options.exactLoudness;
        r.analyzeOnly = options.analyzeOnly;
        r.plot = plot;
        r.plotWidth = options.plotWidth;
        r.plotHeight = options.plotHeight;
        r.cancel = &interrupted();
        reports[(size_t) i].input = input;
        reports[(size_t) i].output = output;
        // A problem with one file does not stop the batch: the worker finds the error already set,
        // leaves out the render and prints it.
        reports[(size_t) i].error = problem;
        ++i;
    }
    if (options.spread.shard.has_value() && ! options.quiet)
        err << "marlo-render: shard " << options.spread.shard->name() << ": " << count << " of " << options.inputs.size()
            << " inputs" << std::endl;

    // The journal keeps what is done through a crash; it is opened before anything is made
    // when its folder exists, since another run holding it stops this one.
    const auto reportFile = options.reportPath.isNotEmpty() && options.reportPath != "-" ? juce::File (options.reportPath) : juce::File();
    std::unique_ptr<ReportJournal> journal;
    // Called twice, before and after the folders are made, as the report may lie in a folder that
    // does not exist yet. It returns true at once when there is no report file or the journal is
    // already open.
    auto openJournal = [&] {
        if (reportFile == juce::File() || journal != nullptr)
            return true;
        journal = std::make_unique<ReportJournal> (reportFile, header);
        juce::String problem;
        if (journal->open (options.spread.skipExisting, problem))
            return true;
        err << "marlo-render: " << problem << std::endl;
        return false;
    };
    if (reportFile.getParentDirectory().isDirectory() && ! openJournal())
        return 2;
    for (const auto& folder : { options.outDir, options.plotDir })
        if (folder != juce::File() && ! makeFolder (folder))
        {
            err << "marlo-render: " << folder.getFullPathName() << ": cannot create the folder" << std::endl;
            return 2;
        }
    if (! openJournal())
        return 2;
    removeStaleTemporaries (requests);

    // An output that exists is complete (outputs are moved into place whole), so its input is done.
    if (options.spread.skipExisting)
        for (auto& report : reports)
            if (report.error.isEmpty() && report.output.existsAsFile())
            {
                // A skipped file counts as ok, so it adds nothing to the failures and its worker
                // only prints the summary.
                report.ok = report.skipped = true;
                const auto stamp = OutputStamp::of (report.output);
                report.outputBytes = stamp.bytes;
                report.outputModified = stamp.modified;
                if (journal != nullptr)
                    report.earlier = journal->earlierRecordOf (report.input, report.output);
            }

    // hardware_concurrency may return 0 when the number is unknown, hence the floor of one.
    const auto hardwareThreads = (int) std::max (1u, std::thread::hardware_concurrency());
    const auto workers = std::min (count, options.jobs > 0 ? options.jobs : hardwareThreads);
    ProgressBoard board (err, showProgress);
    const auto humanSummary = ! options.quiet && options.reportPath != "-";
    std::atomic<int> next { 0 };
    std::atomic<bool> journalFailureSaid { false };

    auto work = [&] {
        // The atomic increment hands out each index once, so a slow file holds up one worker while
        // the others go on.
        for (int i = next++; i < count; i = next++)
        {
            auto& report = reports[(size_t) i];
            // Tested before the interruption, so files that were already done are not turned into
            // failures by a signal.
            if (report.skipped)
            {
                if (humanSummary)
                    board.printAbove (out, report.toSummary());
                continue;
            }
            // After a signal the workers still run through the remaining indices, so that each
            // report says why its file is absent.
            if (interrupted().load())
            {
                report.error = report.input.getFullPathName() + ": not rendered (interrupted)";
                continue;
            }
            // A manifest may place outputs in folders of their own (book/chapter), made as needed.
            if (const auto folder = report.output.getParentDirectory();
                report.error.isEmpty() && options.spread.outputs[own[(size_t) i]] != juce::File() && ! makeFolder (folder))
                report.error = folder.getFullPathName() + ": cannot create the folder";
            if (report.error.isEmpty())
            {
                // A copy, since the callbacks set below refer to this render's own slot and to
                // objects local to run.
                auto request = requests[(size_t) i];
                int slot = -1;
                if (showProgress)
                {
                    // The rate is only known once the file is open; seconds are estimated from it then.
                    // Progress counts samples at the rate the chain runs at, the output's.
                    double rate = 48000.0;
                    juce::String ignored;
                    // Opened here only to learn the rate. If that fails the default stays, and the
                    // error is left to the render itself.
                    if (auto reader = OfflineRenderer::openInput (request.input, ignored))
                        rate = OfflineRenderer::renderRate (*reader, request);
                    slot = board.start (request.input.getFileName(), rate);
                    request.progress = [&board, slot] (juce::int64 done, juce::int64 total) { board.update (slot, done, total); };
                }
                // The figures go to the journal before the output takes its final name, so that a
                // rerun which finds the output can find its record too. A failed write does not
                // fail the render, and exchange lets just one worker say so.
                if (journal != nullptr)
                    request.beforeOutputPlaced = [&] (const FileReport& finished, const juce::File& written) {
                        if (! journal->add (finished, written) && ! journalFailureSaid.exchange (true))
                            board.printAbove (err, "marlo-render: " + ReportJournal::journalFor (reportFile).getFullPathName()
                                                       + ": cannot write the report's journal; were this run to crash, "
                                                         "a rerun would not have the figures of the files it finished\n");
                    };
                // This replaces the whole report, including the input and output set earlier, so
                // render has to return them filled in.
                report = render (request);
                if (report.ok && ! options.analyzeOnly)
                {
                    const auto stamp = OutputStamp::of (report.output);
                    report.outputBytes = stamp.bytes;
                    report.outputModified = stamp.modified;
                }
                if (slot >= 0)
                    board.finish (slot);
            }
            if (report.ok && report.autoNoise.searched && ! report.autoNoise.learnedFrom && ! options.quiet)
                board.printAbove (err, "marlo-render: " + report.input.getFullPathName() + ": "
                                           + report.autoNoise.notLearnedBecause + "; rendered without a learned noise profile\n");
            if (report.ok && ! options.quiet)
                for (const auto& warning : report.warnings)
                    board.printAbove (err, "marlo-render: " + report.input.getFullPathName() + ": " + warning + "\n");
            if (! report.ok)
                board.printAbove (err, "marlo-render: " + report.error + "\n");
            else if (humanSummary)
                board.printAbove (out, report.toSummary());
        }
    };

    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is a worker too: four workers mean three new threads.
    for (int w = 1; w < workers; ++w)
        pool.emplace_back (work);
    work();
    // The reports are read without a lock from here on, which is only right once every worker has
    // ended.
    for (auto& t : pool)
        t.join();

    int failed = 0, offTarget = 0;
    for (const auto& r : reports)
    {
        failed += r.ok ? 0 : 1;
        // Only files that rendered can be off target, and one that misses both its loudness and an
        // ACX item counts once.
        offTarget += r.ok && (r.missesAimedTarget() || (r.acx && ! r.acx->passes())) ? 1 : 0;
    }
    std::optional<AudiobookSet> book;
    // An interrupted run has files without figures, so the book is not judged then.
    if (options.deliverAcx && ! interrupted().load())
    {
        juce::Array<juce::var> records;
        for (const auto& r : reports)
            records.add (r.toJson());
        book = AcxDelivery::judgeBook (records);
    }
    if (book && humanSummary)
        out << book->toSummary() << std::flush;

    const auto setJson = book ? book->toJson() : juce::var();
    if (options.reportPath == "-")
        out << batchReportJson (reports, header.toJson(), setJson) << std::flush;
    else if (reportFile != juce::File())
    {
        if (! writeReport (reports, setJson))
            return 1;
        // Comes after the report is in place: until then the journal is the lasting record of the
        // finished files. It is not null here, as a report file without an open journal has ended
        // the run above.
        journal->finish();
    }
    sayWhatIsSkipped (reports, options.reportPath.isNotEmpty());
    if (failed > 0 && count > 1 && ! options.quiet)
        err << "marlo-render: " << failed << " of " << count << " files failed" << std::endl;
    if (options.strict && offTarget > 0 && ! options.quiet)
        err << "marlo-render: " << offTarget << " of " << count << (count == 1 ? " file misses" : " files miss")
            << " the delivery target (--strict)" << std::endl;
    const auto bookFails = book && ! book->passes();
    if (options.strict && bookFails && ! options.quiet)
        err << "marlo-render: the book fails as a set (--strict)" << std::endl;
    // The order sets which status wins: a signal before failed files, and those before a strict
    // miss. SIGINT, number 2, gives 130.
    if (interrupted().load())
        return 128 + stoppingSignal().load();
    if (failed > 0)
        return 1;
    return options.strict && (offTarget > 0 || bookFails) ? kStrictMissStatus : 0;
}

FileReport BatchRunner::render (const RenderRequest& request) const
{
    if (options.deliverAcx)
        return request.analyzeOnly ? AcxDelivery::analyze (request) : AcxDelivery::render (request, options.exactLoudness);
    return ExactLoudness::render (request); // a file off target is rendered again
}
