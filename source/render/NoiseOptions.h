#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The renderer's noise-profile options. Each takes a prepared processor and
// leaves it ready to render from the start of the file.
namespace NoiseOptions
{
bool loadProfile (MarloProcessor& processor, const juce::File& file, juce::String& error);

// Learns the room noise from [startSeconds, endSeconds) of the input, clipped to its end;
// reports the learned floor in dB. A window that starts past the end is refused.
bool learnFromRange (MarloProcessor& processor, juce::AudioFormatReader& reader, double startSeconds,
                     double endSeconds, float& learnedFloorDb, juce::String& error);

// What a user should hear about a window that was learned from: that it reached past the
// input's end (and was clipped), or that it is far louder than the file's quiet parts
// (it holds speech).
juce::StringArray windowWarnings (juce::AudioFormatReader& reader, double startSeconds, double endSeconds);

bool saveProfile (MarloProcessor& processor, const juce::File& file, juce::String& error);
} // namespace NoiseOptions
