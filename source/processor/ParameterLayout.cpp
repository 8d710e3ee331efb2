/*
 * Defines how parameter values read as text and builds the list of parameters the processor offers
 * to the host. Each add helper wraps an identifier, a display name, a range or choice list and a
 * default into a JUCE parameter and appends it, so the order of the calls is the host order. The
 * identifiers are written out here and have to match the strings in ParamId, in the same order and
 * number.
 */
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace ParameterText
{
namespace
{
    juce::String oneDecimal (float v) { return juce::String ((double) v, 1); }
    // The integer cast yields text without a decimal point: 179.6 becomes "180".
    juce::String rounded (double v) { return juce::String ((juce::int64) std::round (v)); } // halves away from zero
} // namespace

// Takes a fraction, so 0.55 reads "55%". The second argument, JUCE's maximum text length, is
// ignored by all these functions.
juce::String percent (float v, int) { return rounded ((double) v * 100.0) + "%"; }
juce::String decibel (float v, int) { return oneDecimal (v) + " dB"; }
juce::String plusDecibel (float v, int) { return "+" + oneDecimal (v) + " dB"; }
// Half of the 0.1 step is the limit for the sign: 0 reads "0.0 dB", 0.1 reads "+0.1 dB", and
// negative values bring their own minus.
juce::String trimDecibel (float v, int) { return (v > 0.05f ? "+" : "") + oneDecimal (v) + " dB"; }
juce::String hertz (float v, int) { return rounded (v) + " Hz"; }
juce::String millisecondsTenths (float v, int) { return oneDecimal (v) + " ms"; }
juce::String millisecondsWhole (float v, int) { return rounded (v) + " ms"; }
// The text is coarser than the 10 Hz step: 6000 and 6040 both read "6.0 kHz".
juce::String kilohertz (float v, int) { return juce::String ((double) v / 1000.0, 1) + " kHz"; }
juce::String truePeak (float v, int) { return oneDecimal (v) + " dBTP"; }
} // namespace ParameterText

namespace
{
// JUCE hands this number to Audio Unit hosts, which order parameters by it; a parameter added in a
// later release needs a higher one.
constexpr int kVersionHint = 1;

using TextFunction = juce::String (*) (float, int);
using Parameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

void addBool (Parameters& list, const char* id, const char* name, bool defaultOn)
{
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, kVersionHint }, name, defaultOn));
}

// Limits, step and default are in real units. No skew is given, so the host's 0 to 1 maps
// linearly: 0.5 on a range of 6 to 36 is 21.
void addFloat (Parameters& list, const char* id, const char* name, float lo, float hi, float step, float def, TextFunction text)
{
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, kVersionHint }, name, juce::NormalisableRange<float> (lo, hi, step), def,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
}

// The default is an index from 0, and the value follows the position in the list, so reordering
// the choices changes what a stored setting means.
void addChoice (Parameters& list, const char* id, const char* name, juce::StringArray choices, int def)
{
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, kVersionHint }, name, choices, def));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MarloProcessor::createParameterLayout()
{
    using namespace ParameterText;
    Parameters p;
    addBool (p, "masterActive", "Active", true);
    addBool (p, "declickOn", "De-Click", true);
    addFloat (p, "declickSens", "De-Click Sensitivity", 0.0f, 1.0f, 0.01f, 0.55f, percent);
    addFloat (p, "declickReduce", "De-Click Reduce", 6.0f, 36.0f, 0.5f, 24.0f, decibel);
    addFloat (p, "declickHf", "De-Click HF Focus", 0.0f, 1.0f, 0.01f, 0.1f, percent);
    addBool (p, "declickListen", "De-Click Listen Delta", false);
    addBool (p, "denoiseOn", "Denoise", false);
    // The depth suggested after learning lies between 0.22 and 0.65, inside this range.
    addFloat (p, "denoiseDepth", "Denoise Depth", 0.0f, 1.0f, 0.01f, 0.4f, percent);
    addBool (p, "eqOn", "Tone EQ", true);
    addBool (p, "eqClean", "Clean HPF", true);
    addBool (p, "eqDeMud", "De-Mud", false);
    addBool (p, "eqPresence", "Presence", false);
    addBool (p, "eqAir", "Air", false);
    addFloat (p, "eqHpfHz", "HPF Cutoff", 50.0f, 150.0f, 1.0f, 80.0f, hertz);
    addFloat (p, "eqDeMudDb", "De-Mud Cut", -6.0f, 0.0f, 0.1f, -2.5f, decibel);
    addFloat (p, "eqPresenceDb", "Presence Gain", 0.0f, 4.5f, 0.1f, 1.5f, plusDecibel);
    addFloat (p, "eqAirDb", "Air Shelf", 0.0f, 4.5f, 0.1f, 1.5f, plusDecibel);
    addBool (p, "auto", "Level Active", true);
    // Index 1 makes PODCAST the default.
    addChoice (p, "levelMode", "Level Mode", { "ACX", "PODCAST", "COMMERCIAL", "PROMO" }, 1);
    addFloat (p, "targetRms", "Target Loudness", -24.0f, -10.0f, 0.1f, -16.0f, decibel);
    addFloat (p, "compDensity", "Comp Density", 0.0f, 1.0f, 0.01f, 0.45f, percent);
    addFloat (p, "compAttack", "Comp Attack", 2.0f, 30.0f, 0.5f, 8.0f, millisecondsTenths);
    addFloat (p, "compRelease", "Comp Release", 60.0f, 400.0f, 5.0f, 180.0f, millisecondsWhole);
    addBool (p, "gateOn", "Pause Cleanup", true);
    addFloat (p, "gateThreshold", "Pause Threshold", -70.0f, -20.0f, 0.5f, -42.0f, decibel);
    addFloat (p, "gateRange", "Pause Range", 0.0f, 48.0f, 0.5f, 18.0f, decibel);
    addFloat (p, "gateRelease", "Pause Release", 40.0f, 250.0f, 5.0f, 130.0f, millisecondsWhole);
    addBool (p, "deessOn", "De-Ess", false);
    addFloat (p, "deessFreq", "De-Ess Frequency", 2500.0f, 11000.0f, 10.0f, 6000.0f, kilohertz);
    addFloat (p, "deessAmount", "De-Ess Amount", 0.0f, 1.0f, 0.01f, 0.45f, percent);
    addFloat (p, "deessWidth", "De-Ess Width", 0.0f, 1.0f, 0.01f, 0.65f, percent);
    addBool (p, "deessListen", "De-Ess Listen S", false);
    addBool (p, "outputOn", "Output Limiter", true);
    // The range ends at -0.1, so the ceiling cannot be set to full scale.
    addFloat (p, "ceiling", "True-Peak Ceiling", -6.0f, -0.1f, 0.1f, -1.0f, truePeak);
    addChoice (p, "limiterSpeed", "Limiter Speed", { "AUTO", "FAST", "SMOOTH" }, 0);
    addFloat (p, "outputTrim", "Output Trim", -6.0f, 6.0f, 0.1f, 0.0f, trimDecibel);
    addBool (p, "monoCheck", "Mono Check", false);
    // The layout moves the pointers out of the list and owns the parameters from here on.
    return { p.begin(), p.end() };
}
