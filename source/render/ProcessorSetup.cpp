#include "render/ProcessorSetup.h"

#include "processor/PluginProcessor.h"
#include "render/NoiseOptions.h"
#include "render/PresetOptions.h"

bool ProcessorSetup::applyParameters (MarloProcessor& processor, juce::String& error) const
{
    if (preset.isNotEmpty() && ! PresetOptions::applyPreset (processor, preset, error))
        return false;
    if (mode.isNotEmpty() && ! PresetOptions::applyMode (processor, mode, error))
        return false;
    for (const auto& assignment : assignments)
        assignment.applyTo (processor);
    return true;
}

bool ProcessorSetup::applyNoise (MarloProcessor& processor, juce::AudioFormatReader& reader,
                                 std::optional<float>& learnedFloorDb, juce::String& error) const
{
    if (noiseProfile != juce::File() && ! NoiseOptions::loadProfile (processor, noiseProfile, error))
        return false;
    if (learnNoise)
    {
        float floorDb = 0.0f;
        if (! NoiseOptions::learnFromRange (processor, reader, learnStartSeconds, learnEndSeconds, floorDb, error))
            return false;
        learnedFloorDb = floorDb;
        // Learning switches the denoiser on at its suggested depth; what the
        // command line set explicitly still wins.
        for (const auto& assignment : assignments)
            assignment.applyTo (processor);
    }
    if (saveNoiseProfile != juce::File() && ! NoiseOptions::saveProfile (processor, saveNoiseProfile, error))
        return false;
    return true;
}
