#pragma once

#include <juce_core/juce_core.h>

// Value-to-text functions of the float parameters, one per display format.
namespace ParameterText
{
juce::String percent (float v, int maxLength);
juce::String decibel (float v, int maxLength);
juce::String plusDecibel (float v, int maxLength);
juce::String trimDecibel (float v, int maxLength);
juce::String hertz (float v, int maxLength);
juce::String millisecondsTenths (float v, int maxLength);
juce::String millisecondsWhole (float v, int maxLength);
juce::String kilohertz (float v, int maxLength);
juce::String truePeak (float v, int maxLength);
} // namespace ParameterText
