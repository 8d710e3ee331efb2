#pragma once

#include "processor/PluginProcessor.h"

// The plug-in as a host loads it: the shared, window-free processor plus its editor.
// Only the plug-in formats link this; the renderer, tests and fuzzers use MarloProcessor.
class MarloPlugin : public MarloProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
};
