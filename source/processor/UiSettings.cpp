#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int kMinWidth = 940, kMaxWidth = 1680;
constexpr int kMinHeight = 538, kMaxHeight = 960;

// The file holds three values; a large one is not ours and is not read.
constexpr juce::int64 kMaxSettingsFileBytes = 64 * 1024;

// A member read as a whole number; an absent or non-numeric one reads as 0. Kept in a
// double so that a huge value is rejected by the range check instead of overflowing.
double wholeNumber (const juce::var& value)
{
    const auto number = (double) value;
    return std::isfinite (number) ? std::trunc (number) : 0.0;
}

bool within (double value, int lo, int hi) { return value >= lo && value <= hi; }

juce::File settingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Marlo");
}
} // namespace

juce::File MarloProcessor::getUiSettingsFile()
{
    const auto folder = settingsFolder();
    if (! folder.exists())
        folder.createDirectory();
    return folder.getChildFile ("ui_settings.json");
}

void MarloProcessor::loadGlobalUiSettings()
{
    // Reading must not create the folder: every new instance reads, and a user
    // who never changed a setting should find nothing written.
    const auto file = settingsFolder().getChildFile ("ui_settings.json");
    if (! file.existsAsFile() || file.getSize() > kMaxSettingsFileBytes)
        return;

    const auto json = juce::JSON::parse (file.loadFileAsString());
    auto* settings = json.getDynamicObject();
    if (settings == nullptr)
        return;

    // The size is one choice: a half-valid pair keeps the current size.
    const auto width = wholeNumber (settings->getProperty ("editorWidth"));
    const auto height = wholeNumber (settings->getProperty ("editorHeight"));
    if (within (width, kMinWidth, kMaxWidth) && within (height, kMinHeight, kMaxHeight))
    {
        editorWidth = (int) width;
        editorHeight = (int) height;
    }

    if (settings->hasProperty ("showTooltips"))
        showTooltips = (bool) settings->getProperty ("showTooltips");
}

void MarloProcessor::saveGlobalUiSettings() const
{
    juce::DynamicObject::Ptr settings (new juce::DynamicObject());
    settings->setProperty ("editorWidth", editorWidth);
    settings->setProperty ("editorHeight", editorHeight);
    settings->setProperty ("showTooltips", showTooltips);
    const auto text = juce::JSON::toString (juce::var (settings.get()), true);
    getUiSettingsFile().replaceWithText (text);
}
