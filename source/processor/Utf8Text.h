#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <optional>

// Text from outside (a state block, a settings file, the command line) as a string, or
// nothing when the bytes are not UTF-8: the framework's strings assume valid UTF-8, and
// walking a broken sequence runs past the end of the text or never ends. The text ends
// at a zero byte: a string built with bytes after one hides them from some readers
// (and from checks made on the string) but not from others, such as the JSON parser.
inline std::optional<juce::String> utf8TextFrom (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return juce::String();
    const auto* text = static_cast<const char*> (data);
    size = strnlen (text, size);
    if (size == 0)
        return juce::String();
    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) size);
}
