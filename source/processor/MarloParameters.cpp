/*
 * Turns parameter values into text and typed text back into values, and builds the plug-in's
 * parameter list with those functions attached. Typed text is first split into a number and a
 * unit, then scaled to the parameter's plain units, and last held within float's range. The plain
 * readers take text without a number as zero and are lenient about units, while readAsShown gives
 * nothing unless number and unit both fit. The constructor's table hands each new parameter to the
 * layout, which owns it, and keeps a reference. Braced lists are evaluated left to right, so
 * moving an entry within a group changes the host order.
 */
#include "processor/MarloParameters.h"
#include "processor/LevelModes.h"
#include "processor/ParameterText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace ParameterText
{
namespace
{
// Keeps a trailing zero, so 2 prints as "2.0".
juce::String oneDecimal (float v) { return juce::String ((double) v, 1); }
// Going through an integer also drops the sign of a rounded zero: -0.4 prints as "0".
juce::String rounded (double v) { return juce::String ((juce::int64) std::round (v)); } // halves away from zero

// Typed text after splitting but before scaling: "6.5 kHz" is held as 6.5 and "khz", and the
// inHertz and inMilliseconds helpers apply the unit.
struct Reading
{
    double number;
    juce::String unit; // lower case, without spaces: "", "%", "hz", "khz", "db", "dbtp", "ms", "s"
};

// A typed value: a leading number (sign, decimals, exponent), then an optional unit; nothing
// when the text does not start with a number. Read with std::from_chars, which gives a range
// error instead of the framework reader's unchecked exponent (an int that overflows on
// "1e99999999999"): too large a number reads as the largest, too small a one as zero.
std::optional<Reading> read (const juce::String& text)
{
    // Traced for "-1.5 kHz": the sign is noted and skipped, the digit scan ends after "1.5" with
    // two digits counted, from_chars gives 1.5, and the result is -1.5 with the unit "khz".
    const auto trimmed = text.trim().toStdString();
    size_t at = 0;
    const auto negative = at < trimmed.size() && trimmed[at] == '-';
    // std::from_chars does not accept a leading plus, so the sign is taken off here and a minus is
    // put back at the end. Only one sign is skipped: "--5" finds no digit and reads as nothing.
    if (at < trimmed.size() && (trimmed[at] == '+' || trimmed[at] == '-'))
        ++at;
    // Gives the index of the first character at or after i that is not a digit; the same i back
    // means there was none.
    const auto digitsFrom = [&trimmed] (size_t i) {
        while (i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9')
            ++i;
        return i;
    };
    const auto mantissaStart = at;
    auto end = digitsFrom (at);
    auto digits = end - at;
    if (end < trimmed.size() && trimmed[end] == '.')
    {
        // The subtraction leaves the point itself out of the count, so ".5" counts one digit and a
        // lone "." counts none.
        const auto afterPoint = digitsFrom (end + 1);
        digits += afterPoint - end - 1;
        end = afterPoint;
    }
    // Also turns away "inf" and "nan", which std::from_chars would accept as numbers.
    if (digits == 0)
        return std::nullopt;
    // The range error is the same for too large and too small and leaves the number unset, so the
    // exponent's sign is kept to tell them apart.
    bool negativeExponent = false;
    if (end + 1 < trimmed.size() && (trimmed[end] == 'e' || trimmed[end] == 'E'))
    {
        auto e = end + 1;
        negativeExponent = trimmed[e] == '-';
        if (trimmed[e] == '+' || trimmed[e] == '-')
            ++e;
        // The "e" belongs to the number only when a digit follows: "2e3Hz" is 2000 with the unit
        // "hz", while "2em" is 2 with the unit "em".
        if (const auto exponentEnd = digitsFrom (e); exponentEnd > e)
            end = exponentEnd;
    }
    double number = 0.0;
    const auto* first = trimmed.data() + mantissaStart;
    // Parses just the scanned characters, and does so independently of the locale, so the point is
    // the decimal separator on every system.
    const auto [stop, status] = std::from_chars (first, trimmed.data() + end, number);
    if (status == std::errc::result_out_of_range)
        number = negativeExponent ? 0.0 : std::numeric_limits<double>::max();
    else if (status != std::errc() || stop != trimmed.data() + end)
        return std::nullopt;
    // All that follows the number becomes the unit, with inner spaces removed: " K Hz" turns into
    // "khz".
    return Reading { negative ? -number : number, juce::String (trimmed.substr (end)).removeCharacters (" \t").toLowerCase() };
}

// What a host's text reads as when it holds no number: 0, as the framework's reader gives.
Reading readOrZero (const juce::String& text) { return read (text).value_or (Reading { 0.0, {} }); }

// Within float's range: casting a larger double to float is undefined.
float toFloat (double v)
{
    // 1e300 becomes the largest float instead of an undefined cast. NaN is handled apart because
    // std::clamp would pass it through.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return std::isnan (v) ? 0.0f : (float) std::clamp (v, -largest, largest);
}

// A bare "k" counts as kilohertz; other units, or none, are taken as hertz.
double inHertz (const Reading& r) { return r.unit.startsWith ("k") ? r.number * 1000.0 : r.number; }

// Shown in kHz, so a bare number is kHz too; one of 100 or more can only mean Hz (the
// ranges that use this start at 2.5 kHz).
double inHertzShownAsKilohertz (const Reading& r)
{
    // "6.5" gives 6500 and "6500" stays 6500. A written unit overrides the guess, so "50 hz" stays
    // 50.
    if (r.unit.startsWith ("k") || (r.unit.isEmpty() && std::abs (r.number) < 100.0))
        return r.number * 1000.0;
    return r.number;
}

// Only a plain "s" scales: "0.18 s" gives 180. Other units, or none, are taken as milliseconds.
double inMilliseconds (const Reading& r) { return r.unit == "s" ? r.number * 1000.0 : r.number; }
} // namespace

// The unnamed int in these functions is the maximum text length JUCE passes; the texts are short
// and ignore it.
juce::String percent (float v, int) { return rounded ((double) v * 100.0) + "%"; }
juce::String decibel (float v, int) { return oneDecimal (v) + " dB"; }
// Writes the plus unconditionally, so it suits only ranges that start at zero, as the presence and
// air gains do; a negative value would print "+-".
juce::String plusDecibel (float v, int) { return "+" + oneDecimal (v) + " dB"; }
juce::String trimDecibel (float v, int) { return (v > 0.05f ? "+" : "") + oneDecimal (v) + " dB"; }
juce::String hertz (float v, int) { return rounded (v) + " Hz"; }
juce::String millisecondsTenths (float v, int) { return oneDecimal (v) + " ms"; }
juce::String millisecondsWhole (float v, int) { return rounded (v) + " ms"; }
// Coarser than the 10 Hz step of the de-ess frequency: 6040 Hz shows as "6.0 kHz", and reading
// that text back gives 6000.
juce::String kilohertz (float v, int) { return juce::String ((double) v / 1000.0, 1) + " kHz"; }
juce::String truePeak (float v, int) { return oneDecimal (v) + " dBTP"; }

// A percent parameter holds 0..1: "50 %", "50%" and a bare "50" all mean one half.
float readPercent (const juce::String& text) { return toFloat (readOrZero (text).number / 100.0); }
// Ignores the unit, so it serves dB and dBTP alike.
float readDecibel (const juce::String& text) { return toFloat (readOrZero (text).number); }
float readHertz (const juce::String& text) { return toFloat (inHertz (readOrZero (text))); }
float readKilohertz (const juce::String& text) { return toFloat (inHertzShownAsKilohertz (readOrZero (text))); }
float readMilliseconds (const juce::String& text) { return toFloat (inMilliseconds (readOrZero (text))); }

// The strict reader: the shown text tells which kind of unit the parameter uses, and the typed
// text must carry a unit of that kind. Against "6.0 kHz", "6500 Hz" gives 6500, while "3 dB" and a
// bare "6500" give nothing.
std::optional<float> readAsShown (const juce::String& shownExample, const juce::String& text)
{
    const auto shown = read (shownExample);
    const auto typed = read (text);
    // A parameter shown as a word, such as a switch or a choice, has no number to compare with and
    // ends here.
    if (! shown.has_value() || ! typed.has_value())
        return std::nullopt;
    const auto& unit = shown->unit;
    // Compares whole units, so an empty one matches none of the lists below.
    const auto accepts = [&] (std::initializer_list<const char*> units) {
        return std::any_of (units.begin(), units.end(), [&typed] (const char* u) { return typed->unit == u; });
    };
    // Stays empty when the units do not belong together, which keeps a refusal distinct from a
    // typed zero.
    std::optional<double> plain;
    if (unit == "%" && accepts ({ "%" }))
        plain = typed->number / 100.0;
    else if ((unit == "db" || unit == "dbtp") && accepts ({ "db", "dbtp" }))
        plain = typed->number;
    else if (unit == "hz" && accepts ({ "hz", "khz" }))
        plain = inHertz (*typed);
    else if (unit == "khz" && accepts ({ "hz", "khz" }))
        plain = inHertzShownAsKilohertz (*typed);
    else if (unit == "ms" && accepts ({ "ms", "s" }))
        plain = inMilliseconds (*typed);
    if (! plain.has_value())
        return std::nullopt;
    return toFloat (*plain);
}
} // namespace ParameterText

namespace
{
// JUCE orders Audio Unit parameters by this hint first. A parameter added in a later release needs
// a higher one, so that those already published keep their places.
constexpr int kVersionHint = 1;

using Layout = MarloParameters::Layout;
using TextFunction = juce::String (*) (float, int);
using ReadFunction = float (*) (const juce::String&);

// Returns the parameter's concrete type, which the layout no longer shows once it has taken
// ownership.
template <typename Parameter>
Parameter& addToLayout (Layout& layout, std::unique_ptr<Parameter> parameter)
{
    // Taken before the move, which empties the pointer. The object itself stays where it is, so
    // the reference remains good for as long as the parameter's owner keeps it.
    auto& reference = *parameter;
    layout.add (std::move (parameter));
    return reference;
}

juce::AudioParameterBool& addSwitch (Layout& layout, const char* id, const char* name, bool defaultOn)
{
    // JUCE's own text reading already takes "on"/"off", "yes"/"no", "true"/"false" and numbers.
    return addToLayout (layout, std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, kVersionHint }, name, defaultOn));
}

// The range, step and default are in plain units, and a percentage runs 0..1. The two functions
// must be a pair: whatever text prints, read has to bring back to the same units.
juce::AudioParameterFloat& addFloat (Layout& layout, const char* id, const char* name, float lo, float hi, float step, float def,
                                     TextFunction text, ReadFunction read)
{
    return addToLayout (layout, std::make_unique<juce::AudioParameterFloat> (
                                    juce::ParameterID { id, kVersionHint }, name, juce::NormalisableRange<float> (lo, hi, step), def,
                                    juce::AudioParameterFloatAttributes().withStringFromValueFunction (text).withValueFromStringFunction (read)));
}

juce::AudioParameterChoice& addChoice (Layout& layout, const char* id, const char* name, juce::StringArray choices, int def)
{
    // Names in any case, or the index as a number; anything else reads as the default
    // (JUCE's own reading is case-sensitive and turns an unknown name into the first choice).
    auto read = [choices, def] (const juce::String& text) {
        const auto trimmed = text.trim();
        // Names are tried before numbers, so a choice whose name is itself a number would be found
        // by name.
        const auto named = choices.indexOf (trimmed, true);
        if (named >= 0)
            return named;
        // containsOnly is true for an empty text, so without the isNotEmpty test a blank entry
        // would select index 0 instead of the default. With four choices, "2" selects the third
        // and "7" falls through to the default.
        if (trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty() && trimmed.getIntValue() < choices.size())
            return trimmed.getIntValue();
        return def;
    };
    return addToLayout (layout, std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, kVersionHint }, name, choices, def,
                                                                              juce::AudioParameterChoiceAttributes().withValueFromStringFunction (read)));
}

// Taken from the shared table so that a choice index is also the row in LevelModes::settings.
juce::StringArray levelModeNames()
{
    juce::StringArray names;
    for (const auto* name : LevelModes::names)
        names.add (name);
    return names;
}
} // namespace

using namespace ParameterText;

// One table, in host order: each line adds a parameter to the layout and binds its reference.
MarloParameters::MarloParameters (Layout& layout)
    : masterActive (addSwitch (layout, ParamId::masterActive, "Active", true)),
      declick { addSwitch (layout, ParamId::declickOn, "De-Click", true),
                addFloat (layout, ParamId::declickSens, "De-Click Sensitivity", 0.0f, 1.0f, 0.01f, 0.55f, percent, readPercent),
                addFloat (layout, ParamId::declickReduce, "De-Click Reduce", 6.0f, 36.0f, 0.5f, 24.0f, decibel, readDecibel),
                addFloat (layout, ParamId::declickHf, "De-Click HF Focus", 0.0f, 1.0f, 0.01f, 0.1f, percent, readPercent),
                addSwitch (layout, ParamId::declickListen, "De-Click Listen Delta", false) },
      denoise { addSwitch (layout, ParamId::denoiseOn, "Denoise", false),
                addFloat (layout, ParamId::denoiseDepth, "Denoise Depth", 0.0f, 1.0f, 0.01f, 0.4f, percent, readPercent) },
      eq { addSwitch (layout, ParamId::eqOn, "Tone EQ", true),
           addSwitch (layout, ParamId::eqClean, "Clean HPF", true),
           addSwitch (layout, ParamId::eqDeMud, "De-Mud", false),
           addSwitch (layout, ParamId::eqPresence, "Presence", false),
           addSwitch (layout, ParamId::eqAir, "Air", false),
           addFloat (layout, ParamId::eqHpfHz, "HPF Cutoff", 50.0f, 150.0f, 1.0f, 80.0f, hertz, readHertz),
           addFloat (layout, ParamId::eqDeMudDb, "De-Mud Cut", -6.0f, 0.0f, 0.1f, -2.5f, decibel, readDecibel),
           addFloat (layout, ParamId::eqPresenceDb, "Presence Gain", 0.0f, 4.5f, 0.1f, 1.5f, plusDecibel, readDecibel),
           addFloat (layout, ParamId::eqAirDb, "Air Shelf", 0.0f, 4.5f, 0.1f, 1.5f, plusDecibel, readDecibel) },
      level { addSwitch (layout, ParamId::levelAuto, "Level Active", true),
              addChoice (layout, ParamId::levelMode, "Level Mode", levelModeNames(), 1),
              addFloat (layout, ParamId::targetRms, "Target Loudness", -24.0f, -10.0f, 0.1f, -16.0f, decibel, readDecibel),
              addFloat (layout, ParamId::compDensity, "Comp Density", 0.0f, 1.0f, 0.01f, 0.45f, percent, readPercent),
              addFloat (layout, ParamId::compAttack, "Comp Attack", 2.0f, 30.0f, 0.5f, 8.0f, millisecondsTenths, readMilliseconds),
              addFloat (layout, ParamId::compRelease, "Comp Release", 60.0f, 400.0f, 5.0f, 180.0f, millisecondsWhole, readMilliseconds) },
      pause { addSwitch (layout, ParamId::gateOn, "Pause Cleanup", true),
              addFloat (layout, ParamId::gateThreshold, "Pause Threshold", -70.0f, -20.0f, 0.5f, -42.0f, decibel, readDecibel),
              addFloat (layout, ParamId::gateRange, "Pause Range", 0.0f, 48.0f, 0.5f, 18.0f, decibel, readDecibel),
              addFloat (layout, ParamId::gateRelease, "Pause Release", 40.0f, 250.0f, 5.0f, 130.0f, millisecondsWhole, readMilliseconds) },
      deess { addSwitch (layout, ParamId::deessOn, "De-Ess", false),
              addFloat (layout, ParamId::deessFreq, "De-Ess Frequency", 2500.0f, 11000.0f, 10.0f, 6000.0f, kilohertz, readKilohertz),
              addFloat (layout, ParamId::deessAmount, "De-Ess Amount", 0.0f, 1.0f, 0.01f, 0.45f, percent, readPercent),
              addFloat (layout, ParamId::deessWidth, "De-Ess Width", 0.0f, 1.0f, 0.01f, 0.65f, percent, readPercent),
              addSwitch (layout, ParamId::deessListen, "De-Ess Listen S", false) },
      output { addSwitch (layout, ParamId::outputOn, "Output Limiter", true),
               addFloat (layout, ParamId::ceiling, "True-Peak Ceiling", -6.0f, -0.1f, 0.1f, -1.0f, truePeak, readDecibel),
               addChoice (layout, ParamId::limiterSpeed, "Limiter Speed", { "AUTO", "FAST", "SMOOTH" }, 0),
               addFloat (layout, ParamId::outputTrim, "Output Trim", -6.0f, 6.0f, 0.1f, 0.0f, trimDecibel, readDecibel),
               addSwitch (layout, ParamId::monoCheck, "Mono Check", false) }
{
}
