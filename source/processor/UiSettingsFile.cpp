#include "processor/UiSettingsFile.h"

#include "processor/Utf8Text.h"

#include <cmath>
#include <cstring>

namespace
{
// The file holds three values; a large one is not ours and is not read.
constexpr juce::int64 kMaxSettingsFileBytes = 64 * 1024;

// A member read as a whole number; an absent or non-numeric one reads as 0. Kept in a
// double so that a huge value is rejected by the range check instead of overflowing.
double wholeNumber (const juce::var& value)
{
    const auto number = (double) value;
    return std::isfinite (number) ? std::trunc (number) : 0.0;
}

// The file nests nothing; the JSON parser recurses once per bracket, so a file of
// thousands of brackets would exhaust the stack. It also gathers an integer in 64 bits and
// an exponent in an int without a check: the file's numbers have four digits, so a run of
// more than nine is not ours. Runs are counted inside strings too: after a minus sign the
// parser reads a quote as a digit and goes on into the string.
constexpr int kDeepestNesting = 32;
constexpr int kLongestDigitRun = 9;

bool isSafeToParse (const juce::String& json)
{
    int depth = 0, digits = 0;
    bool inString = false;
    for (auto p = json.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > kLongestDigitRun)
            return false;
        if (inString)
        {
            if (c == '\\' && ! p.isEmpty())
                ++p;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > kDeepestNesting)
            return false;
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

// The file's text: UTF-8, with or without a byte-order mark; nothing for anything else.
std::optional<juce::String> settingsText (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return std::nullopt;
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto bom = data.getSize() >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0 ? 3u : 0u;
    return utf8TextFrom (bytes + bom, data.getSize() - bom);
}

bool within (double value, int lo, int hi) { return value >= lo && value <= hi; }

juce::File settingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Marlo");
}

constexpr const char* kFileName = "ui_settings.json";
} // namespace

juce::File UiSettingsFile::location()
{
    const auto folder = settingsFolder();
    if (! folder.exists())
        folder.createDirectory();
    return folder.getChildFile (kFileName);
}

void UiSettingsFile::setEditorSize (int width, int height) noexcept
{
    current.editorWidth = width;
    current.editorHeight = height;
}

void UiSettingsFile::load()
{
    // Reading must not create the folder: every new instance reads, and a user
    // who never changed a setting should find nothing written.
    const auto file = settingsFolder().getChildFile (kFileName);
    if (! file.existsAsFile() || file.getSize() > kMaxSettingsFileBytes)
        return;

    const auto text = settingsText (file);
    if (! text.has_value() || ! isSafeToParse (*text))
        return;
    const auto json = juce::JSON::parse (*text);
    auto* settings = json.getDynamicObject();
    if (settings == nullptr)
        return;

    // The size is one choice: a half-valid pair keeps the current size.
    const auto width = wholeNumber (settings->getProperty ("editorWidth"));
    const auto height = wholeNumber (settings->getProperty ("editorHeight"));
    if (within (width, minWidth, maxWidth) && within (height, minHeight, maxHeight))
        setEditorSize ((int) width, (int) height);

    if (settings->hasProperty ("showTooltips"))
        current.showTooltips = (bool) settings->getProperty ("showTooltips");
}

void UiSettingsFile::save() const
{
    juce::DynamicObject::Ptr settings (new juce::DynamicObject());
    settings->setProperty ("editorWidth", current.editorWidth);
    settings->setProperty ("editorHeight", current.editorHeight);
    settings->setProperty ("showTooltips", current.showTooltips);
    const auto text = juce::JSON::toString (juce::var (settings.get()), true);
    location().replaceWithText (text);
}
