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

// Their inverses, for text a host or a person types: the shown text and the bare number
// both read back to the value (units are optional, any case, spaces anywhere).
namespace ParameterText
{
float readPercent (const juce::String& text);
float readDecibel (const juce::String& text);
float readHertz (const juce::String& text);
float readKilohertz (const juce::String& text);
float readMilliseconds (const juce::String& text);
} // namespace ParameterText
