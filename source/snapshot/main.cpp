#include "processor/PluginProcessor.h"
#include "snapshot/SnapshotMaker.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    MarloProcessor parameterSource;
    const auto parsed = SnapshotOptions::parse (args, juce::File::getCurrentWorkingDirectory(), parameterSource);
    if (! parsed.ok())
    {
        std::cerr << "marlo-snapshot: " << parsed.error << std::endl;
        return 2;
    }
    if (parsed.options.help)
    {
        std::cout << SnapshotOptions::usage;
        return 0;
    }
    // A preset that does not exist is a wrong option too: checked here, before any drawing.
    if (juce::String error; ! parsed.options.setup.applyParameters (parameterSource, error))
    {
        std::cerr << "marlo-snapshot: " << error << std::endl;
        return 2;
    }
    if (const auto error = SnapshotMaker::run (parsed.options); error.isNotEmpty())
    {
        std::cerr << "marlo-snapshot: " << error << std::endl;
        return 1;
    }
    return 0;
}
