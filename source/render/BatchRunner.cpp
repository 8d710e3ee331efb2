#include "render/BatchRunner.h"

#include "render/AcxDelivery.h"

#include "render/ExactLoudness.h"
#include "render/OfflineRenderer.h"
#include "render/OutputGuard.h"
#include "render/ProgressBoard.h"
#include "render/TemporaryOutput.h"

#include <atomic>
#include <thread>

BatchRunner::BatchRunner (const RenderOptions& o, std::ostream& stdOut, std::ostream& stdErr, bool stderrIsTerminal)
    : options (o), out (stdOut), err (stdErr), showProgress (stderrIsTerminal && ! o.quiet)
{
}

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

juce::File BatchRunner::plotFor (const juce::File& input, const RenderOptions& o)
{
    if (o.plot != juce::File())
        return o.plot;
    if (o.plotDir == juce::File())
        return {};
    return o.plotDir.getChildFile (input.getFileNameWithoutExtension() + "-marlo.png");
}

void BatchRunner::removeStaleTemporaries (const std::vector<RenderRequest>& requests) const
{
    juce::Array<juce::File> targets;
    for (const auto& r : requests)
        targets.addArray ({ r.output, r.plot });
    if (options.deliverAcx)
        for (const auto& r : requests)
            if (r.output != juce::File())
                targets.add (AcxDelivery::losslessRenderFor (r.output));
    if (options.reportPath.isNotEmpty() && options.reportPath != "-")
        targets.add (juce::File (options.reportPath));
    for (const auto& file : TemporaryOutput::removeStale (targets))
        if (! options.quiet)
            err << "marlo-render: removed " << file.getFullPathName() << ", left by an earlier run that did not finish"
                << std::endl;
}

bool BatchRunner::writeReport (const std::vector<FileReport>& reports, const juce::var& set) const
{
    const juce::File reportFile (options.reportPath);
    const auto json = batchReportJson (reports, set).toStdString();
    TemporaryOutput temp (reportFile);
    if (temp.write (json.data(), json.size()) && temp.moveIntoPlace())
        return true;
    err << "marlo-render: " << options.reportPath << ": cannot write the report" << std::endl;
    return false;
}

int BatchRunner::run()
{
    const auto count = options.inputs.size();
    std::vector<FileReport> reports ((size_t) count);
    std::vector<RenderRequest> requests ((size_t) count);
    OutputGuard guard (options);
    if (const auto problem = guard.batchProblem(); problem.isNotEmpty())
    {
        err << "marlo-render: " << problem << std::endl;
        return 2;
    }

    for (int i = 0; i < count; ++i)
    {
        auto& r = requests[(size_t) i];
        r.input = options.inputs[i];
        r.setup = options.setup;
        r.blockSize = options.blockSize;
        r.bits = options.bits;
        r.encoding = options.encoding;
        r.outputRate = options.outputRate;
        r.analyzeOnly = options.analyzeOnly;
        r.plot = plotFor (r.input, options);
        r.plotWidth = options.plotWidth;
        r.plotHeight = options.plotHeight;
        r.cancel = &interrupted();
        reports[(size_t) i].input = r.input;
        if (! r.analyzeOnly)
            r.output = outputFor (r.input, options);
        reports[(size_t) i].error = guard.fileProblem (r.output, r.plot);
    }
    for (const auto& folder : { options.outDir, options.plotDir })
        if (folder != juce::File() && ! folder.isDirectory() && ! folder.createDirectory())
        {
            err << "marlo-render: " << folder.getFullPathName() << ": cannot create the folder" << std::endl;
            return 2;
        }
    removeStaleTemporaries (requests);

    const auto hardwareThreads = (int) std::max (1u, std::thread::hardware_concurrency());
    const auto workers = std::min (count, options.jobs > 0 ? options.jobs : hardwareThreads);
    ProgressBoard board (err, showProgress);
    const auto humanSummary = ! options.quiet && options.reportPath != "-";
    std::atomic<int> next { 0 };

    auto work = [&] {
        for (int i = next++; i < count; i = next++)
        {
            auto& report = reports[(size_t) i];
            if (interrupted().load())
            {
                report.error = report.input.getFullPathName() + ": not rendered (interrupted)";
                continue;
            }
            if (report.error.isEmpty())
            {
                auto request = requests[(size_t) i];
                int slot = -1;
                if (showProgress)
                {
                    // The rate is only known once the file is open; seconds are estimated from it then.
                    double rate = 48000.0;
                    juce::String ignored;
                    if (auto reader = OfflineRenderer::openInput (request.input, ignored))
                        rate = reader->sampleRate;
                    slot = board.start (request.input.getFileName(), rate);
                    request.progress = [&board, slot] (juce::int64 done, juce::int64 total) { board.update (slot, done, total); };
                }
                report = render (request);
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
    for (int w = 1; w < workers; ++w)
        pool.emplace_back (work);
    work();
    for (auto& t : pool)
        t.join();

    int failed = 0, offTarget = 0;
    for (const auto& r : reports)
    {
        failed += r.ok ? 0 : 1;
        offTarget += r.ok && (r.missesAimedTarget() || (r.acx && ! r.acx->passes())) ? 1 : 0;
    }
    std::optional<AudiobookSet> book;
    if (options.deliverAcx && ! interrupted().load())
        book = AcxDelivery::judgeBook (reports);
    if (book && humanSummary)
        out << book->toSummary() << std::flush;

    const auto setJson = book ? book->toJson() : juce::var();
    if (options.reportPath == "-")
        out << batchReportJson (reports, setJson) << std::flush;
    else if (options.reportPath.isNotEmpty() && ! writeReport (reports, setJson))
        return 1;
    if (failed > 0 && count > 1 && ! options.quiet)
        err << "marlo-render: " << failed << " of " << count << " files failed" << std::endl;
    if (options.strict && offTarget > 0 && ! options.quiet)
        err << "marlo-render: " << offTarget << " of " << count << (count == 1 ? " file misses" : " files miss")
            << " the delivery target (--strict)" << std::endl;
    const auto bookFails = book && ! book->passes();
    if (options.strict && bookFails && ! options.quiet)
        err << "marlo-render: the book fails as a set (--strict)" << std::endl;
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
    return options.exactLoudness ? ExactLoudness::render (request) : OfflineRenderer::render (request);
}
