/*
 * Hands the host new processor and editor objects, which the host then owns.
 */
#include "editor/MarloPlugin.h"

#include "editor/MarloEditor.h"

juce::AudioProcessorEditor* MarloPlugin::createEditor()
{
    return new MarloEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarloPlugin();
}
