// marlo-render's command line: the input split at zero bytes into arguments, and the
// input whole as a parameter's typed text.
#include "FuzzSupport.h"
#include "processor/ParameterText.h"
#include "processor/Utf8Text.h"
#include "render/CommandLine.h"

#include <cmath>

namespace
{
// Parsing has to leave parameterSource unchanged, while target takes the parsed assignments and is
// put back to targetDefaults before each set of them.
MarloProcessor* parameterSource = nullptr;
MarloProcessor* target = nullptr;
juce::MemoryBlock targetDefaults;

// The input split at zero bytes, as the program would receive it.
std::vector<std::string> argvOf (const uint8_t* data, size_t size)
{
    std::vector<std::string> argv { "marlo-render" };
    size_t start = 0;
    // Runs to i == size so that the last argument needs no zero byte, and tests that first so data
    // is not read past its end. The bytes a, 0, 0, b give "a", "" and "b"; a, 0 gives just "a", as
    // a final zero only ends an argument.
    for (size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == 0)
        {
            if (i > start || i < size)
                argv.emplace_back (reinterpret_cast<const char*> (data + start), i - start);
            start = i + 1;
        }
    return argv;
}

bool anyContainsLineBreak (const juce::StringArray& args)
{
    for (const auto& a : args)
        if (a.containsAnyOf ("\r\n"))
            return true;
    return false;
}

void requireSaneOptions (const RenderOptions& o)
{
    using fuzz::require;
    // These ranges are required of every accepted command line, even one that only asks for help;
    // the rules on inputs come after the early return.
    require (o.blockSize >= 1 && o.blockSize <= 65536, "a block size out of range was taken");
    require (o.jobs >= 0 && o.jobs <= 1024, "a job count out of range was taken");
    require (o.bits == 0 || o.bits == 16 || o.bits == 24 || o.bits == 32, "an unknown depth was taken");
    require (o.plotWidth >= 200 && o.plotWidth <= 8000 && o.plotHeight >= 150 && o.plotHeight <= 8000,
             "a plot size out of range was taken");
    if (o.help || o.version || o.listPresets || o.showParams)
        return;
    require (! o.inputs.isEmpty() || o.spread.manifest.isNotEmpty(), "a render without input was accepted");
    require (o.spread.manifest.isEmpty() || o.inputs.isEmpty(), "INPUT beside --manifest was accepted");
    require (! o.spread.mergeReports || o.reportPath.isNotEmpty(), "--merge-reports without --report was accepted");
    require (! (o.spread.skipExisting && o.force), "--skip-existing with --force was accepted");
    // The index counts from 0, so a count of 3 allows 0, 1 and 2. Having no shard is fine.
    if (const auto& shard = o.spread.shard)
        require (shard->count >= 1 && shard->index >= 0 && shard->index < shard->count, "a shard out of range was taken");
    // A default File means the option was not given. A single output path fits just one input, so
    // a manifest, which leaves inputs empty, is ruled out too.
    require (o.output == juce::File() || o.inputs.size() == 1, "-o with several inputs was accepted");
    require (o.plot == juce::File() || o.inputs.size() == 1, "--plot with several inputs was accepted");
    if (o.setup.learnNoise)
        require (std::isfinite (o.setup.learnStartSeconds) && std::isfinite (o.setup.learnEndSeconds)
                     && o.setup.learnStartSeconds >= 0.0 && o.setup.learnStartSeconds < o.setup.learnEndSeconds,
                 "a noise range that is not START < END was accepted");
}

// The input as the text a host's user types into a parameter's field: every parameter reads
// it to a normalised value in 0..1, and --set's reading of shown texts to a finite value.
void readAsParameterText (const uint8_t* data, size_t size)
{
    // Bytes that yield no text are not an error, just nothing to test here.
    const auto text = utf8TextFrom (data, size);
    if (! text.has_value())
        return;
    for (auto* p : parameterSource->getParameters())
    {
        const auto value = p->getValueForText (*text);
        fuzz::require (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "a parameter reads text out of 0..1");
        // An empty result is allowed and leaves nothing to check; a value that is returned has to
        // be finite.
        if (const auto plain = ParameterText::readAsShown (p->getCurrentValueAsText(), *text))
            fuzz::require (std::isfinite (*plain), "a shown text reads as a value that is not finite");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    parameterSource = new MarloProcessor(); // both kept to the end: see fuzz::initialise
    target = new MarloProcessor();
    target->getStateInformation (targetDefaults);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readAsParameterText (data, size);
    const auto argv = argvOf (data, size);
    std::vector<const char*> pointers;
    // The pointers borrow from argv, which stays unchanged until argumentsFrom has used them.
    for (const auto& a : argv)
        pointers.push_back (a.c_str());
    juce::StringArray args;
    juce::String argumentError;
    if (! CommandLine::argumentsFrom ((int) pointers.size(), pointers.data(), args, argumentError))
    {
        fuzz::require (argumentError.isNotEmpty() && ! argumentError.containsAnyOf ("\r\n"),
                       "a refused argument has no one-line reason");
        return 0;
    }
    // Compared again straight after parse, so refused command lines are held to this rule as well
    // as accepted ones.
    const auto before = fuzz::snapshot (*parameterSource);
    const auto result = CommandLine::parse (args, fuzz::scratchFolder(), *parameterSource);
    fuzz::requireSame (before, fuzz::snapshot (*parameterSource), "parsing a command line");

    if (! result.ok())
    {
        // A message may quote an argument, so it has to be one line only when no argument holds a
        // line break itself.
        fuzz::require (! anyContainsLineBreak (args) ? ! result.error.containsAnyOf ("\r\n") : true,
                       "an error message takes more than one line");
        return 0;
    }
    requireSaneOptions (result.options);
    if (! result.options.setup.assignments.empty())
    {
        // Starts from the defaults, because assignments of an earlier input would otherwise linger
        // and make a failure depend on more than the current bytes.
        target->setStateInformation (targetDefaults.getData(), (int) targetDefaults.getSize());
        for (const auto& assignment : result.options.setup.assignments)
            assignment.applyTo (*target);
        fuzz::requireSaneParameters (*target, "after --set");
    }
    return 0;
}
