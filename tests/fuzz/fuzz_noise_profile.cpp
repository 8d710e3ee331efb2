// A .mrlnoise file: any bytes, loaded through the processor's file operation.
#include "FuzzSupport.h"

#include <cmath>
#include <cstring>

namespace
{
fuzz::PreparedProcessor* prepared = nullptr;

// Decodes little-endian floats whatever the machine's byte order, and copies the bits with memcpy
// so that no misaligned float is read. The division drops an incomplete last value: 10 bytes give
// 2 floats, so the caller has to check the size itself.
std::vector<float> valuesOf (const uint8_t* data, size_t size)
{
    std::vector<float> values (size / sizeof (float));
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (data + 4 * i);
        std::memcpy (&values[i], &bits, sizeof (float));
    }
    return values;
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
    const auto file = fuzz::scratchFolder().getChildFile ("room.mrlnoise");
    if (! file.replaceWithData (data, size))
        fuzz::fail ("cannot write the profile file");

    // The processor outlives each input, so it goes back to the baseline before the snapshot;
    // otherwise an earlier input's profile could still be in it.
    prepared->restoreBaseline();
    const auto before = fuzz::snapshot (p);
    const auto result = p.loadNoiseProfile (file);
    auto values = valuesOf (data, size);
    // Judged on the values as the file holds them, before subnormals become 0 below. The exact
    // byte count matters because valuesOf hides up to three trailing bytes.
    const auto usable = size == SpectralDenoiser::fftSize * sizeof (float) && fuzz::isUsableProfile (values);

    // A subnormal power is kept as 0, as the audio thread, which flushes denormals, would.
    for (auto& v : values)
        if (std::fpclassify (v) == FP_SUBNORMAL)
            v = 0.0f;
    if (usable)
    {
        fuzz::require (result == MarloProcessor::NoiseFileResult::loaded, "a usable profile was refused");
        fuzz::require (p.getProfileForEditor() == values, "the loaded profile differs from the file");
    }
    else
    {
        fuzz::require (result != MarloProcessor::NoiseFileResult::loaded, "an unusable profile was loaded");
        fuzz::requireSame (before, fuzz::snapshot (p), "a refused profile file");
    }
    fuzz::requireSaneParameters (p, "after a profile load");
    if (! usable)
        return 0;
    prepared->processAndRequireFinite ("after a profile load");
    // Compared again, because the blocks just processed could have replaced the profile that
    // matched right after the load.
    fuzz::require (p.getProfileForEditor() == values, "the audio thread installed another profile");
    return 0;
}
