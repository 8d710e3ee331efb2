#include "processor/PluginProcessor.h"
#include "processor/ProfileBytes.h"

#include <cstring>

namespace
{
// The attributes this plug-in adds to the parameter tree, in the order they are written.
const juce::Identifier kNoiseProfile ("noiseProfile");
const juce::Identifier kNoiseProfileValid ("noiseProfileValid");
const juce::Identifier kEditorWidth ("editorWidth");
const juce::Identifier kEditorHeight ("editorHeight");
const juce::Identifier kCurrentPresetName ("currentPresetName");
const juce::Identifier kShowTooltips ("showTooltips");

} // namespace

void MarloProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    const auto profile = profileToSave();
    const auto bytes = ProfileBytes::toLittleEndian (profile);

    // A restored tree already carries these attributes; re-adding them keeps the order fixed.
    for (const auto& id : { kNoiseProfile, kNoiseProfileValid, kEditorWidth, kEditorHeight, kCurrentPresetName, kShowTooltips })
        state.removeProperty (id, nullptr);
    state.setProperty (kNoiseProfile, bytes.toBase64Encoding(), nullptr);
    state.setProperty (kNoiseProfileValid, ! profile.empty(), nullptr);
    state.setProperty (kEditorWidth, editorWidth, nullptr);
    state.setProperty (kEditorHeight, editorHeight, nullptr);
    state.setProperty (kCurrentPresetName, currentPresetName, nullptr);
    state.setProperty (kShowTooltips, showTooltips, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MarloProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // Rebuilt under the tree's own type, so a root written in another case saves as usual.
    juce::ValueTree restored (parameters.state.getType());
    restored.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // The framework would reset a parameter without a PARAM child to its default; a block
    // that lacks one leaves that parameter where it is.
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || restored.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->paramID, nullptr);
        child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        restored.appendChild (child, nullptr);
    }

    suppressDirtyNotify.store (true);
    parameters.replaceState (restored);
    suppressDirtyNotify.store (false);

    if (restored.hasProperty (kCurrentPresetName))
        currentPresetName = restored.getProperty (kCurrentPresetName).toString();

    if (! (restored.hasProperty (kNoiseProfile) && (bool) restored.getProperty (kNoiseProfileValid, false)))
    {
        clearNoiseProfile();
        return;
    }

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (restored.getProperty (kNoiseProfile).toString()) || block.getSize() < 4)
        return;
    // Only a whole profile of finite, non-negative powers is installed; anything else keeps
    // the current one, so a damaged state cannot feed NaN into the audio path.
    installNoiseProfile (ProfileBytes::fromLittleEndian (block));
}
