/*
 * Runs the command-line renderer from arguments to exit status. One processor instance,
 * `parameterSource`, serves argument parsing, the listings, the checks before a batch and the
 * report header. Help, version, report merging and preset or parameter listings each return early;
 * otherwise the settings are tried on that processor before BatchRunner takes over. Errors found
 * before the batch go to stderr and return 2, while merging and the batch supply their own status.
 */
#include "processor/PluginProcessor.h"
#include "render/BatchRunner.h"
#include "render/CommandLine.h"
#include "render/ExactLoudness.h"
#include "render/NoiseOptions.h"
#include "render/PresetOptions.h"
#include "render/ReportMerger.h"
#include "update/WebLinks.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
extern "C" void onInterrupt (int signalNumber)
{
    // Only lock-free atomic stores here: the renders notice them at their next block.
    BatchRunner::stoppingSignal().store (signalNumber);
    // Set after the signal number, so code that sees this flag finds the number already stored.
    BatchRunner::interrupted().store (true);
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared before the processor so that JUCE is up when it is constructed and, as locals are
    // destroyed in reverse, still up when it is destroyed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    MarloProcessor parameterSource;

    juce::StringArray args;
    if (juce::String error; ! CommandLine::argumentsFrom (argc, argv, args, error))
    {
        std::cerr << "marlo-render: " << error << std::endl;
        return 2;
    }

    auto parsed = CommandLine::parse (args, juce::File::getCurrentWorkingDirectory(), parameterSource);
    if (! parsed.ok())
    {
        std::cerr << "marlo-render: " << parsed.error << std::endl;
        return 2;
    }
    if (parsed.options.help)
    {
        std::cout << CommandLine::kUsage;
        return 0;
    }
    if (parsed.options.version)
    {
        std::cout << "marlo-render " << WebLinks::currentVersion() << std::endl;
        return 0;
    }
    // Comes after help and version, so neither waits on a manifest from stdin. It may still change
    // the options, which are read through a const reference from here on.
    if (juce::String error; ! CommandLine::readManifest (parsed.options, juce::File::getCurrentWorkingDirectory(), std::cin, error))
    {
        std::cerr << "marlo-render: " << error << std::endl;
        return 2;
    }
    const auto& options = parsed.options;

    if (options.spread.mergeReports)
        return ReportMerger::run (options, std::cout, std::cerr);

    // Written to stderr, which keeps the listings on stdout clean for a pipe.
    if (const auto note = CommandLine::levelModeNote (options, parameterSource); note.isNotEmpty() && ! options.quiet)
        std::cerr << "marlo-render: " << note << std::endl;

    if (options.listPresets || options.showParams)
    {
        juce::String error;
        if (! options.setup.applyParameters (parameterSource, error))
        {
            std::cerr << "marlo-render: " << error << std::endl;
            return 2;
        }
        if (options.listPresets)
            std::cout << PresetOptions::listPresets (parameterSource);
        if (options.showParams)
            std::cout << PresetOptions::showParams (parameterSource);
        return 0;
    }

    // A bad preset or mode is an argument error: say so once, not once per file.
    {
        juce::String error;
        if (! options.setup.applyParameters (parameterSource, error))
        {
            std::cerr << "marlo-render: " << error << std::endl;
            return 2;
        }
        if (options.exactLoudness)
            error = ExactLoudness::cannotCorrect (parameterSource);
        // Runs only while `error` is empty, so a refusal from the exact-loudness check is not
        // overwritten. The return value is not needed, as the text in `error` decides below.
        if (error.isEmpty() && options.setup.noiseProfile != juce::File())
            NoiseOptions::loadProfile (parameterSource, options.setup.noiseProfile, error);
        if (error.isNotEmpty())
        {
            std::cerr << "marlo-render: " << error << std::endl;
            return 2;
        }
    }

    // A closed terminal (SIGHUP) stops the batch as Ctrl-C and SIGTERM do, leaving no partial file;
    // a closed pipe on stdout or stderr then makes writes fail instead of killing the process.
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, onInterrupt);
    std::signal (SIGPIPE, SIG_IGN);
    // Built after the handlers are in place, so an early Ctrl-C already sets the flags instead of
    // ending the process. The isatty result tells it whether stderr is a terminal.
    BatchRunner batch (options, std::cout, std::cerr, isatty (STDERR_FILENO) != 0, ReportHeader::of (options, parameterSource));
    return batch.run();
}
