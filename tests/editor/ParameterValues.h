#pragma once

#include "processor/PluginProcessor.h"

#include <map>

// Every parameter's normalised value by its ID: what a test compares to show that a view
// change or a redraw moved no setting.
inline std::map<juce::String, float> allValues (MarloProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}
