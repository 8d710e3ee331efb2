#include "processor/PluginProcessor.h"
#include "render/BatchRunner.h"
#include "render/CommandLine.h"
#include "render/ExactLoudness.h"
#include "render/PresetOptions.h"
#include "update/WebLinks.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
extern "C" void onInterrupt (int)
{
    // Only a lock-free atomic store here: the renders notice it at their next block.
    BatchRunner::interrupted().store (true);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    MarloProcessor parameterSource;

    juce::StringArray args;
    if (juce::String error; ! CommandLine::argumentsFrom (argc, argv, args, error))
    {
        std::cerr << "marlo-render: " << error << std::endl;
        return 2;
    }

    const auto parsed = CommandLine::parse (args, juce::File::getCurrentWorkingDirectory(), parameterSource);
    if (! parsed.ok())
    {
        std::cerr << "marlo-render: " << parsed.error << std::endl;
        return 2;
    }
    const auto& options = parsed.options;
    if (options.help)
    {
        std::cout << CommandLine::kUsage;
        return 0;
    }
    if (options.version)
    {
        std::cout << "marlo-render " << WebLinks::currentVersion() << std::endl;
        return 0;
    }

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
        if (error.isNotEmpty())
        {
            std::cerr << "marlo-render: " << error << std::endl;
            return 2;
        }
    }

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);
    BatchRunner batch (options, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
    return batch.run();
}
