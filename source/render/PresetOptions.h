#pragma once

#include "processor/PluginProcessor.h"

// The renderer's preset and parameter-listing options.
namespace PresetOptions
{
// A factory preset by name, a user preset by name, or a .mrlpreset file path.
bool applyPreset (MarloProcessor& processor, const juce::String& nameOrFile, juce::String& error);

// acx | podcast | commercial | promo (any case): the level mode, applied after a preset.
bool applyMode (MarloProcessor& processor, const juce::String& mode, juce::String& error);

// Printable list of factory and user presets.
juce::String listPresets (MarloProcessor& processor);

// Every parameter's id and value text, one per line, in host order.
juce::String showParams (MarloProcessor& processor);
} // namespace PresetOptions
