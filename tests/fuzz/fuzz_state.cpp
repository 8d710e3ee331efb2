// The host's state block: setStateInformation with any bytes.
#include "FuzzSupport.h"

namespace
{
fuzz::PreparedProcessor* prepared = nullptr;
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
    prepared->restoreBaseline();
    const auto before = fuzz::snapshot (p);

    p.setStateInformation (data, (int) size);
    fuzz::requireStateOutcome (p, before, data, size, nullptr);
    if (! (fuzz::snapshot (p) == before))
        prepared->processAndRequireFinite ("after a restore");

    // Whatever was accepted saves as a state that restores to itself.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto restored = fuzz::snapshot (p);
    fuzz::require (fuzz::parseStateBlock (saved.getData(), saved.getSize()).xml != nullptr,
                   "a saved state is not a state block");
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    fuzz::requireSame (restored, fuzz::snapshot (p), "a saved state restored");
    return 0;
}
