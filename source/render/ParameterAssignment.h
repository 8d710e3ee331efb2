#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One "--set ID=VALUE" from the command line, checked against the processor's parameters.
struct ParameterAssignment
{
    juce::String id;
    float plainValue = 0.0f;

    // Parses "ID=VALUE"; on failure returns false and says why in `error`.
    // VALUE is a number in the parameter's own units (0.3 for 30%), a text as the
    // parameter shows one ("30%", "6.5 kHz", "-1.0 dBTP"), on/off/true/false for
    // switches, or a choice name for choice parameters.
    static bool parse (const juce::String& text, juce::AudioProcessor& processor, ParameterAssignment& result,
                       juce::String& error);

    // Sets the parameter as a host would (normalised, notifying).
    void applyTo (juce::AudioProcessor& processor) const;
};
