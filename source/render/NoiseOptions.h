#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The renderer's noise-profile options. Each takes a prepared processor and
// leaves it ready to render from the start of the file.
namespace NoiseOptions
{
bool loadProfile (MarloProcessor& processor, const juce::File& file, juce::String& error);

// Learns the room noise from [startSeconds, endSeconds) of the input; reports the learned floor in dB.
bool learnFromRange (MarloProcessor& processor, juce::AudioFormatReader& reader, double startSeconds,
                     double endSeconds, float& learnedFloorDb, juce::String& error);

bool saveProfile (MarloProcessor& processor, const juce::File& file, juce::String& error);
} // namespace NoiseOptions
