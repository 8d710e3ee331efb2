#include "processor/PluginProcessor.h"

juce::File MarloProcessor::getUiSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Marlo")
        .getChildFile ("ui_settings.json");
}

void MarloProcessor::loadGlobalUiSettings() {}

void MarloProcessor::saveGlobalUiSettings() const {}
