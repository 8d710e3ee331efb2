/*
 * Resolves preset and level mode names from the command line to calls on the processor, and prints
 * what there is to choose from. The apply functions return false with a message that lists the
 * valid choices or names the file at fault. The listing functions build text from the processor's
 * current state, so showParams reflects whatever was applied before it.
 */
#include "render/PresetOptions.h"

#include "processor/LevelModes.h"

namespace PresetOptions
{
namespace
{
juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (const auto& preset : MarloProcessor::getFactoryPresets())
        names.add (preset.name);
    return names;
}

juce::String quoted (const juce::StringArray& names)
{
    juce::StringArray q;
    for (const auto& n : names)
        q.add ("\"" + n + "\"");
    return q.joinIntoString (", ");
}

juce::String validPresetsText (MarloProcessor& processor)
{
    const auto factory = factoryNames();
    const auto user = processor.listPresets();
    return "factory presets: " + quoted (factory) + "; user presets: " + (user.isEmpty() ? "none" : quoted (user))
         + "; or a path to a " + MarloProcessor::kPresetExtension + " file";
}

bool applyPresetFile (MarloProcessor& processor, const juce::File& file, juce::String& error)
{
    // An unreadable file and a readable file that holds no preset get different messages, so
    // reading comes first and the content check after it.
    const auto block = PresetLibrary::read (file);
    if (! block.has_value())
    {
        error = "cannot read preset file " + file.getFullPathName();
        return false;
    }
    // A render with silently default settings would look like success: refuse a file that is not a state.
    if (! PresetLibrary::holdsPresetState (*block) || ! processor.loadPresetFile (file))
    {
        error = file.getFullPathName() + " is not a Marlo preset file";
        return false;
    }
    return true;
}
} // namespace

bool applyPreset (MarloProcessor& processor, const juce::String& nameOrFile, juce::String& error)
{
    // The order decides between equal names: a factory preset wins over a user preset, and the
    // text is tried as a path last. A negative index means no factory preset matched.
    if (const auto index = PresetLibrary::findFactoryPreset (factoryNames(), nameOrFile); index >= 0)
    {
        processor.applyFactoryPreset (index);
        return true;
    }
    // The name as listed is what gets loaded, not the text as typed.
    if (const auto userName = PresetLibrary (processor.presetsDir()).findListedName (nameOrFile); userName.isNotEmpty())
    {
        processor.loadPreset (userName);
        return true;
    }
    // A relative path is resolved against the working directory, while getChildFile takes an
    // absolute path as it stands. A path without the preset extension is reported as an unknown
    // preset.
    if (nameOrFile.endsWithIgnoreCase (MarloProcessor::kPresetExtension))
        return applyPresetFile (processor, juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile), error);

    error = "unknown preset \"" + nameOrFile + "\"; " + validPresetsText (processor);
    return false;
}

bool applyMode (MarloProcessor& processor, const juce::String& mode, juce::String& error)
{
    // The position in the names list is cast straight to the enum, so both must keep the same
    // order.
    for (size_t i = 0; i < LevelModes::names.size(); ++i)
        if (mode.trim().equalsIgnoreCase (LevelModes::names[i]))
        {
            processor.applyLevelModePreset ((MarloProcessor::LevelMode) i);
            return true;
        }
    // The modes are written out by hand here, so a change to the names list needs a change to this
    // text.
    error = "unknown level mode \"" + mode + "\"; use acx, podcast, commercial or promo";
    return false;
}

juce::String listPresets (MarloProcessor& processor)
{
    juce::String text ("Factory presets:\n");
    const auto& presets = MarloProcessor::getFactoryPresets();
    // Padding to 22 characters lines the descriptions up; a longer name is not cut, it just pushes
    // its description to the right.
    for (size_t i = 0; i < presets.size(); ++i)
        text << "  " << juce::String ((int) i) << "  " << presets[i].name.paddedRight (' ', 22) << presets[i].description
             << "\n";

    text << "User presets (" << processor.presetsDir().getFullPathName() << "):\n";
    const auto user = processor.listPresets();
    if (user.isEmpty())
        text << "  (none)\n";
    for (const auto& name : user)
        text << "  " << name << "\n";
    return text;
}

juce::String showParams (MarloProcessor& processor)
{
    juce::String text;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            text << ranged->getParameterID() << " = " << ranged->getCurrentValueAsText() << "\n";
    return text;
}
} // namespace PresetOptions
