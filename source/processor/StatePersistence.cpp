#include "processor/PluginProcessor.h"

void MarloProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MarloProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;
    suppressDirtyNotify.store (true);
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    suppressDirtyNotify.store (false);
}
