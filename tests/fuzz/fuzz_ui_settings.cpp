// The interface settings file: any bytes in ui_settings.json, read by a processor.
#include "FuzzSupport.h"

#include <cstring>

namespace
{
MarloProcessor* processor = nullptr;

// Whole numbers in [low, high] after dropping the fraction: low <= x < high + 1.
bool accepted (const juce::var& value, int low, int high)
{
    const auto x = (double) value;
    return x >= low && x < high + 1.0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    processor = new MarloProcessor(); // kept to the end: see fuzz::initialise
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = *processor;
    const auto file = UiSettingsFile::location();
    if (! file.replaceWithData (data, size))
        fuzz::fail ("cannot write the settings file");

    p.uiSettings.setEditorSize (1200, 700);
    p.uiSettings.setShowTooltips (false);
    const auto before = fuzz::snapshot (p);
    p.uiSettings.load();
    const auto after = fuzz::snapshot (p);

    const auto sizeKept = after.editorWidth == 1200 && after.editorHeight == 700;
    const auto sizeValid = after.editorWidth >= 940 && after.editorWidth <= 1680 && after.editorHeight >= 538
                        && after.editorHeight <= 960;
    fuzz::require (sizeKept || sizeValid, "the settings set a window size out of range");

    // The file is UTF-8 JSON, a byte-order mark allowed; anything else is no settings file.
    const auto* bytes = reinterpret_cast<const char*> (data);
    const size_t bom = size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
    if (size == 0 || ! juce::CharPointer_UTF8::isValidString (bytes + bom, (int) (size - bom)))
    {
        fuzz::requireSame (before, after, "a settings file that is not UTF-8");
        return 0;
    }
    // The text ends at a zero byte, as the framework's strings do.
    const auto textSize = strnlen (bytes + bom, size - bom);
    if (fuzz::jsonLongestDigitRun (bytes + bom, textSize) > 9)
    {
        fuzz::requireSame (before, after, "a settings file with a number too long to parse");
        return 0;
    }
    if (fuzz::jsonNestingDepth (bytes + bom, textSize) > fuzz::kDeepestNestingParsed)
        return 0; // never a settings file; surviving it is all that counts

    const auto json = juce::JSON::parse (juce::String::fromUTF8 (bytes + bom, (int) textSize));
    auto* object = json.getDynamicObject();
    if (object == nullptr)
    {
        fuzz::requireSame (before, after, "a settings file that is no JSON object");
        return 0;
    }
    const auto width = object->getProperty ("editorWidth"), height = object->getProperty ("editorHeight");
    if (accepted (width, 940, 1680) && accepted (height, 538, 960))
        fuzz::require (after.editorWidth == (int) (double) width && after.editorHeight == (int) (double) height,
                       "a valid window size was not taken");
    else
        fuzz::require (sizeKept, "an invalid window size was taken");

    const auto tips = object->hasProperty ("showTooltips") ? (bool) object->getProperty ("showTooltips") : false;
    fuzz::require (after.showTooltips == tips, "the hover-tip switch does not follow the file");
    fuzz::require (after.parameters == before.parameters && after.presetName == before.presetName,
                   "the settings file changed the processor's state");
    return 0;
}
