/*
 * Listens to a processor's parameters from construction to destruction, when it takes itself off
 * each of them again; the processor is held by reference and so must outlive it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// Counts the change gestures a processor's parameters begin and end while it lives, by
// parameter index.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    // An entry appears at a parameter's first gesture, so an index missing from a map means none
    // was seen.
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begins : ends)[index]; }

    int totalBegins() const
    {
        int n = 0;
        for (const auto& [index, count] : begins)
            n += count;
        return n;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends;
};
