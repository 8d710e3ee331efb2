#include "render/PresetOptions.h"

namespace PresetOptions
{
bool applyPreset (MarloProcessor&, const juce::String&, juce::String& error)
{
    error = "presets are not available in this build";
    return false;
}

bool applyMode (MarloProcessor&, const juce::String&, juce::String& error)
{
    error = "level modes are not available in this build";
    return false;
}

juce::String listPresets (MarloProcessor&) { return {}; }

juce::String showParams (MarloProcessor& processor)
{
    juce::String text;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            text << ranged->getParameterID() << " = " << ranged->getCurrentValueAsText() << "\n";
    return text;
}
} // namespace PresetOptions
