#include "processor/PluginProcessor.h"
#include "snapshot/SnapshotMaker.h"
#include "update/WebLinks.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main (int argc, char* argv[])
{
    // A picture never reaches the internet: the window's update check goes to a closed
    // local port unless the caller points it elsewhere.
    ::setenv ("MARLO_WEB_ROOT", "http://127.0.0.1:9", 0);
    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]) == "--dialog")
            SnapshotMaker::displayWithWindowManagerAtoms();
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
    if (parsed.options.version)
    {
        std::cout << "marlo-snapshot " << WebLinks::currentVersion() << std::endl;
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
