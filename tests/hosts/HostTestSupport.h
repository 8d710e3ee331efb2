/*
 * Creates plug-in instances from the built VST3 bundle or LV2 folder and finds their parameters by
 * shown name. Both loaders look up the plug-in's descriptions first and build an instance from the
 * first one. The caller owns the result and must check it for null, which is what it gets when no
 * description is found; the host's error text is dropped.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loading the built plug-ins as a host would, for the host tests.
namespace HostTestSupport
{
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (MARLO_VST3_BUNDLE).getFullPathName());
    if (types.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*types[0], rate, block, error);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double rate, int block)
{
    juce::LV2PluginFormat format;
    // Only our bundle: the machine's own LV2 folder may hold anything.
    const auto ids = format.searchPathsForPlugins (juce::FileSearchPath (juce::File (MARLO_LV2_DIR).getFullPathName()),
                                                   true, false);
    for (const auto& id : ids)
    {
        if (id != MARLO_LV2_URI)
            continue;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, id);
        if (types.isEmpty())
            return {};
        juce::String error;
        return format.createInstanceFromDescription (*types[0], rate, block, error);
    }
    return {};
}

inline juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // The first match wins, with names requested at up to 100 characters. The pointer belongs to
    // the plug-in and must not outlive it.
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace HostTestSupport
