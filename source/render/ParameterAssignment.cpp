/*
 * Turns the text of one setting into a checked value and later sets it on a processor. parse finds
 * the parameter by id, reads the value by the parameter's kind (switch, choice or number) and
 * fills the result only when everything fits. applyTo looks the id up again and converts the plain
 * value to the 0 to 1 scale, so an assignment holds no pointer to the processor it was checked
 * against.
 */
#include "render/ParameterAssignment.h"

#include "processor/ParameterText.h"
#include "processor/PlainNumber.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

juce::String listOfIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.add (ranged->getParameterID());
    return ids.joinIntoString (", ");
}

// Leaves `value` untouched on failure. The text goes through double so that a number too large for
// a float is refused before the cast.
bool parseNumber (const juce::String& text, float& value)
{
    if (! isPlainNumber (text))
        return false;
    const auto number = text.trim().getDoubleValue();
    // Written as a negated <= so that NaN, which fails every such comparison, is refused along
    // with infinity.
    if (! (std::abs (number) <= std::numeric_limits<float>::max()))
        return false;
    value = (float) number;
    return true;
}
} // namespace

bool ParameterAssignment::parse (const juce::String& text, juce::AudioProcessor& processor, ParameterAssignment& result,
                                 juce::String& error)
{
    if (! text.containsChar ('='))
    {
        error = "--set expects ID=VALUE, got \"" + text + "\"";
        return false;
    }
    // Splits at the first '=' only, so a later one stays in the value; "gain = 0.3" gives "gain"
    // and "0.3".
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = findParameter (processor, id);
    if (parameter == nullptr)
    {
        error = "unknown parameter \"" + id + "\"; valid ids: " + listOfIds (processor);
        return false;
    }

    float value = 0.0f;
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const auto v = valueText.toLowerCase();
        if (v == "on" || v == "true" || v == "1")
            value = 1.0f;
        else if (v == "off" || v == "false" || v == "0")
            value = 0.0f;
        else
        {
            error = "parameter " + id + " is a switch: use on or off, got \"" + valueText + "\"";
            return false;
        }
    }
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // Names are tried first, ignoring case, so a choice whose name is itself a number is found
        // by name, not position. Otherwise a whole index from 0 is taken: of three choices 2 is
        // the last, while 3, -1 and 1.5 are refused.
        const auto index = choice->choices.indexOf (valueText, true);
        if (index >= 0)
            value = (float) index;
        else if (! parseNumber (valueText, value) || value != std::floor (value) || value < 0
                 || value >= (float) choice->choices.size())
        {
            error = "parameter " + id + " takes one of " + choice->choices.joinIntoString (", ") + ", got \"" + valueText
                  + "\"";
            return false;
        }
    }
    else
    {
        // A bare number is in the parameter's own unit (0.3 for 30%); a text with a unit is
        // read as a host reads typed text, so every line of --show-params pastes back.
        const auto& range = parameter->getNormalisableRange();
        const auto shown = parameter->getCurrentValueAsText();
        std::optional<float> plain;
        // A plain number that parseNumber refused as too large does not go on to readAsShown;
        // `plain` stays empty and the error below reports it.
        if (float number = 0.0f; parseNumber (valueText, number))
            plain = number;
        else if (! isPlainNumber (valueText))
            plain = ParameterText::readAsShown (shown, valueText);
        if (! plain.has_value() || *plain < range.start || *plain > range.end)
        {
            error = "parameter " + id + " takes a number from " + juce::String (range.start) + " to "
                  + juce::String (range.end) + " or a text as it shows one (\"" + shown + "\"), got \"" + valueText + "\"";
            return false;
        }
        value = *plain;
    }

    result.id = id;
    result.plainValue = value;
    return true;
}

void ParameterAssignment::applyTo (juce::AudioProcessor& processor) const
{
    // An id that this processor lacks is passed over silently.
    if (auto* parameter = findParameter (processor, id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
