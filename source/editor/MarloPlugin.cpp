#include "editor/MarloPlugin.h"

juce::AudioProcessorEditor* MarloPlugin::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarloPlugin();
}
