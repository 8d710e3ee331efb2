#include "processor/PluginProcessor.h"
#include "render/OfflineRenderer.h"

#include <iostream>

namespace
{
const char* const kUsage =
    "usage: marlo-render INPUT -o OUTPUT [--set ID=VALUE]... [--block N]\n"
    "\n"
    "Runs Marlo's voice chain over INPUT (WAV, AIFF or FLAC; mono or stereo) and\n"
    "writes OUTPUT at the same rate and channel count, aligned sample for sample\n"
    "with the input (24-bit WAV, AIFF or FLAC, chosen by OUTPUT's extension).\n"
    "\n"
    "  -o, --output FILE   the file to write (replaced only when the render succeeds)\n"
    "  --set ID=VALUE      set a parameter in its own units (switches: on/off,\n"
    "                      choices: by name), e.g. --set targetRms=-18 --set deessOn=on\n"
    "  --block N           samples per processing block (default 512)\n"
    "  -h, --help          show this help\n";

int fail (const juce::String& message, int code = 1)
{
    std::cerr << "marlo-render: " << message << std::endl;
    return code;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    MarloProcessor parameterSource;

    RenderRequest request;
    juce::StringArray inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto needValue = [&] (juce::String& value) -> bool
        {
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        juce::String value;
        if (arg == "-h" || arg == "--help")
        {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "-o" || arg == "--output")
        {
            if (! needValue (value))
                return fail ("-o needs a file name", 2);
            request.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--set")
        {
            if (! needValue (value))
                return fail ("--set needs ID=VALUE", 2);
            ParameterAssignment assignment;
            juce::String error;
            if (! ParameterAssignment::parse (value, parameterSource, assignment, error))
                return fail (error, 2);
            request.assignments.push_back (assignment);
        }
        else if (arg == "--block")
        {
            if (! needValue (value) || ! value.containsOnly ("0123456789") || value.getIntValue() < 1
                || value.getIntValue() > 65536)
                return fail ("--block needs a whole number from 1 to 65536", 2);
            request.blockSize = value.getIntValue();
        }
        else if (arg.startsWith ("-") && arg != "-")
            return fail ("unknown option " + arg + " (see --help)", 2);
        else
            inputs.add (arg);
    }

    if (inputs.size() != 1 || request.output == juce::File())
        return fail ("expected one INPUT and -o OUTPUT (see --help)", 2);

    request.input = juce::File::getCurrentWorkingDirectory().getChildFile (inputs[0]);
    if (request.input == request.output)
        return fail ("the output would overwrite the input", 2);

    const auto outcome = OfflineRenderer::render (request);
    if (! outcome.ok)
        return fail (outcome.error);

    std::cout << "rendered " << request.input.getFileName() << " -> " << request.output.getFullPathName() << " ("
              << juce::String ((double) outcome.samples / outcome.sampleRate, 2) << " s, " << outcome.channels
              << " ch, " << outcome.sampleRate << " Hz, latency " << outcome.latencySamples << " samples removed)"
              << std::endl;
    return 0;
}
