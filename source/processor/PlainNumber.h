#pragma once

#include <juce_core/juce_core.h>

// A plain decimal number as people and the framework write one ("-16", "0.55", "1e-06"):
// at most 40 digits and an exponent of at most three. The framework's number reader
// gathers the exponent in an int without a check and reads other text as 0, so outside
// text is checked with this first.
inline bool isPlainNumber (const juce::String& text)
{
    const auto trimmed = text.trim(); // the pointer below reads into it
    auto p = trimmed.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            ++digits;
    if (digits == 0 || digits > 40)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        int exponentDigits = 0;
        for (; p.isDigit(); ++p)
            ++exponentDigits;
        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }
    return p.isEmpty();
}
