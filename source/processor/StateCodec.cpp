#include "processor/StateCodec.h"

#include "processor/PlainNumber.h"
#include "processor/ProfileBytes.h"
#include "processor/Utf8Text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace
{
// The attributes this plug-in adds to the parameter tree, in the order they are written.
const juce::Identifier kNoiseProfile ("noiseProfile");
const juce::Identifier kNoiseProfileValid ("noiseProfileValid");
const juce::Identifier kEditorWidth ("editorWidth");
const juce::Identifier kEditorHeight ("editorHeight");
const juce::Identifier kCurrentPresetName ("currentPresetName");
const juce::Identifier kShowTooltips ("showTooltips");

constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!"

// A state has two levels of elements. The XML parser recurses once per level, so a
// document nested thousands deep would exhaust the stack of the host's thread.
constexpr int kDeepestStateNesting = 32;

bool nestsDeeperThan (const juce::String& xml, int limit)
{
    int depth = 0;
    for (auto p = xml.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto next = *p;
        if (c == '<')
            depth += next == '/' ? -1 : (next == '?' || next == '!') ? 0
                                                                     : 1;
        else if (c == '/' && next == '>')
            --depth;
        if (depth > limit)
            return true;
    }
    return false;
}

// An element that names an attribute twice makes a document malformed. The framework
// parses it anyway and a value tree built from it keeps both, reading the first and
// saving the last, so a restored state would not restore to itself.
bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    std::set<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! names.insert (element.getAttributeName (i)).second)
            return true;
    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;
    return false;
}

// The framework's XML-in-binary layout, read with its length as the unsigned field it is
// (a length beyond the data is clamped to the data) and with the text checked as UTF-8.
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kStateMagic)
        return {};
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0)
        return {};
    const auto text = utf8TextFrom (bytes + 8, std::min (length, (size_t) sizeInBytes - 8));
    if (! text.has_value() || nestsDeeperThan (*text, kDeepestStateNesting))
        return {};
    auto xml = juce::parseXML (*text);
    if (xml == nullptr || hasRepeatedAttribute (*xml))
        return {};
    return xml;
}

// The framework's reading of a text as a bool (a leading whole number other than 0, or
// "true" or "yes"), without its integer conversion, which overflows on a long number.
bool readsAsTrue (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes"))
        return true;
    auto p = trimmed.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (*p != '0')
            return true;
    return false;
}

// The framework's base-64 form starts with the size in bytes, which its decoder reads as
// an int without a check and allocates before decoding. No profile is near 64 KiB: a
// larger size is taken as undecodable (the current profile stays, as for any unusable one).
constexpr int kLargestProfileBytes = 64 * 1024;

bool decodeProfileBlock (const juce::String& text, juce::MemoryBlock& block)
{
    const auto size = text.upToFirstOccurrenceOf (".", false, false);
    if (size.isEmpty() || size.length() > 9 || ! size.containsOnly ("0123456789") || size.getIntValue() > kLargestProfileBytes)
        return false;
    return block.fromBase64Encoding (text);
}

// A parameter value the framework can take: a plain number that stays finite as a float.
bool isUsableValue (const juce::var& value)
{
    if (value.isString() && ! isPlainNumber (value.toString()))
        return false;
    const auto number = (double) value;
    return std::isfinite (number) && std::abs (number) <= std::numeric_limits<float>::max();
}

} // namespace

void StateCodec::write (const StateExtras& extras, juce::MemoryBlock& destData) const
{
    auto state = parameters.copyState();
    const auto bytes = ProfileBytes::toLittleEndian (extras.noiseProfile);

    // A restored tree already carries these attributes; re-adding them keeps the order fixed.
    for (const auto& id : { kNoiseProfile, kNoiseProfileValid, kEditorWidth, kEditorHeight, kCurrentPresetName, kShowTooltips })
        state.removeProperty (id, nullptr);
    state.setProperty (kNoiseProfile, bytes.toBase64Encoding(), nullptr);
    state.setProperty (kNoiseProfileValid, ! extras.noiseProfile.empty(), nullptr);
    state.setProperty (kEditorWidth, extras.uiSettings.editorWidth, nullptr);
    state.setProperty (kEditorHeight, extras.uiSettings.editorHeight, nullptr);
    state.setProperty (kCurrentPresetName, extras.currentPresetName, nullptr);
    state.setProperty (kShowTooltips, extras.uiSettings.showTooltips, nullptr);

    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

std::optional<RestoredState> StateCodec::read (const void* data, int sizeInBytes) const
{
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return std::nullopt;

    // Rebuilt under the tree's own type, so a root written in another case saves as usual.
    RestoredState result;
    result.parameterTree = juce::ValueTree (parameters.state.getType());
    auto& restored = result.parameterTree;
    restored.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // The framework would reset a parameter without a PARAM child to its default; a block
    // that lacks one leaves that parameter where it is. So does a value that is no plain
    // finite number ("nan", "1e999", "loud"): the framework would store NaN or infinity,
    // which the chain would read, or take text as 0.
    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto current = ranged->convertFrom0to1 (ranged->getValue());
        bool named = false;
        for (auto child : restored)
        {
            if (child.getProperty ("id") != juce::var (ranged->paramID))
                continue;
            named = true;
            if (child.hasProperty ("value") && ! isUsableValue (child.getProperty ("value")))
                child.setProperty ("value", current, nullptr);
        }
        if (named)
            continue;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->paramID, nullptr);
        child.setProperty ("value", current, nullptr);
        restored.appendChild (child, nullptr);
    }

    if (restored.hasProperty (kCurrentPresetName))
        result.currentPresetName = restored.getProperty (kCurrentPresetName).toString();

    if (! (restored.hasProperty (kNoiseProfile) && readsAsTrue (restored.getProperty (kNoiseProfileValid).toString())))
    {
        result.profile = RestoredState::Profile::clear;
        return result;
    }

    juce::MemoryBlock block;
    if (! decodeProfileBlock (restored.getProperty (kNoiseProfile).toString(), block) || block.getSize() < 4)
        return result;
    result.profile = RestoredState::Profile::install;
    result.noiseProfile = ProfileBytes::fromLittleEndian (block);
    return result;
}
