#include "render/NoiseOptions.h"

namespace NoiseOptions
{
bool loadProfile (MarloProcessor&, const juce::File&, juce::String& error)
{
    error = "noise profiles are not available in this build";
    return false;
}

bool learnFromRange (MarloProcessor&, juce::AudioFormatReader&, double, double, float&, juce::String& error)
{
    error = "noise learning is not available in this build";
    return false;
}

bool saveProfile (MarloProcessor&, const juce::File&, juce::String& error)
{
    error = "noise profiles are not available in this build";
    return false;
}
} // namespace NoiseOptions
