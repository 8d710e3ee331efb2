#pragma once

#include "processor/UiSettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// What a state block carries besides the parameter values.
struct StateExtras
{
    std::vector<float> noiseProfile; // empty when there is none
    juce::String currentPresetName;
    UiSettings uiSettings; // written for information only: the settings file owns them
};

// A state block that passed every check, for the processor to apply whole.
struct RestoredState
{
    enum class Profile
    {
        keep,    // the block's profile is undecodable: the current one stays
        clear,   // the block has none
        install, // noiseProfile, which the denoiser still checks before taking it
    };

    juce::ValueTree parameterTree; // a usable value for every parameter
    std::optional<juce::String> currentPresetName;
    Profile profile = Profile::keep;
    std::vector<float> noiseProfile;
};

// The plug-in's state block: the framework's XML-in-binary layout ("VC2!", length, UTF-8
// XML, a zero byte) of the parameter tree with this plug-in's attributes added. Reading
// checks everything before anything is applied, so a block that is not usable leaves the
// processor as it was. Any thread the host chooses.
class StateCodec
{
public:
    explicit StateCodec (juce::AudioProcessorValueTreeState& parametersToSave) : parameters (parametersToSave) {}

    // Replaces destData with the current parameters and `extras`; the live tree is not changed.
    void write (const StateExtras& extras, juce::MemoryBlock& destData) const;
    // Nothing when the block is malformed, not UTF-8, nests too deep or has another root.
    std::optional<RestoredState> read (const void* data, int sizeInBytes) const;

private:
    juce::AudioProcessorValueTreeState& parameters;
};
