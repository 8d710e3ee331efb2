#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

// `text` read as the parameter whose texts look like `shownExample` ("55%", "6.0 kHz") shows
// them, with one of that parameter's units ("%"; dB or dBTP; Hz or kHz; ms or s): the plain
// value, not limited to any range. Nothing for text without a number or with another unit.
std::optional<float> readAsShown (const juce::String& shownExample, const juce::String& text);
} // namespace ParameterText
