// A user preset file: any bytes in <presets folder>/<name>.mrlpreset, loaded by name.
#include "FuzzSupport.h"
#include "processor/Utf8Text.h"

namespace
{
fuzz::PreparedProcessor* prepared = nullptr;
const juce::String kName ("Fuzzed preset");

// Whatever a name says, it never leads out of the presets folder.
void requireNameStaysInside (MarloProcessor& p, const juce::String& name)
{
    const auto stem = MarloProcessor::presetFileStem (name);
    fuzz::require (! stem.containsAnyOf ("/\\") && stem != "." && stem != "..", "a preset stem is a path");
    const auto found = p.findPresetFile (name);
    fuzz::require (found == juce::File() || found.getParentDirectory() == p.presetsDir(),
                   "a preset name reaches outside the presets folder");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    prepared = new fuzz::PreparedProcessor(); // kept to the end: see fuzz::initialise
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = prepared->processor;
    const auto file = p.presetsDir().getChildFile (kName + MarloProcessor::kPresetExtension);
    if (! file.replaceWithData (data, size))
        fuzz::fail ("cannot write the preset file");

    prepared->restoreBaseline();
    const auto before = fuzz::snapshot (p);
    p.loadPreset (kName);
    if (size == 0) // an empty write removes the file: a missing preset changes nothing
        fuzz::requireSame (before, fuzz::snapshot (p), "loading a missing preset");
    else
        fuzz::requireStateOutcome (p, before, data, size, &kName);
    if (! (fuzz::snapshot (p) == before))
        prepared->processAndRequireFinite ("after a preset load");

    // Names come from the editor or the command line, always as text.
    if (const auto name = utf8TextFrom (data, std::min<size_t> (size, 80)))
        requireNameStaysInside (p, *name);
    return 0;
}
