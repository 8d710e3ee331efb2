#pragma once

#include "render/ParameterAssignment.h"
#include "render/RoomToneFinder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

class MarloProcessor;

// How the command line sets up each file's processor: a preset, then a level
// mode, then single parameters; after prepare, a noise profile loaded or learned.
struct ProcessorSetup
{
    juce::String preset; // name or file; empty for none
    juce::String mode;   // acx | podcast | commercial | promo; empty for none
    std::vector<ParameterAssignment> assignments;

    juce::File noiseProfile; // load this profile
    bool learnNoise = false; // or learn one from the input
    double learnStartSeconds = 0.0;
    double learnEndSeconds = 0.0;
    bool learnNoiseAuto = false;         // find the range in each input (--learn-noise auto)
    bool learnNoiseAutoRequired = false; // and fail the file when it has none (auto-or-fail)
    juce::File saveNoiseProfile;         // then save the profile here

    bool applyParameters (MarloProcessor& processor, juce::String& error) const;

    // Call with a prepared processor; sets `learnedFloorDb` when it learned a profile.
    bool applyNoise (MarloProcessor& processor, juce::AudioFormatReader& reader, std::optional<float>& learnedFloorDb,
                     juce::String& error) const;

    // The same, saying in `autoNoise` what the room-tone search found and in `warnings` what
    // the user should know about a START:END window; `input` names the file in messages.
    bool applyNoise (MarloProcessor& processor, juce::AudioFormatReader& reader, const juce::File& input,
                     std::optional<float>& learnedFloorDb, AutoNoiseOutcome& autoNoise, juce::StringArray& warnings,
                     juce::String& error) const;
};
