#include "processor/PresetLibrary.h"
#include "processor/PluginProcessor.h"

namespace
{
// Leaves room for the extension and for the hidden temporary file that a safe
// replace writes next to the target (".<stem>_tempXXXXXXXX.mrlpreset"), within
// the 255-byte name limit of common file systems.
constexpr int kMaxStemBytes = 200;

// A state block is a few kilobytes; anything far larger is not a preset.
constexpr juce::int64 kMaxPresetFileBytes = 16 * 1024 * 1024;

bool isUnsafeInFileName (juce::juce_wchar c)
{
    // Controls, and the characters that separate paths or are reserved on some file system.
    static const juce::String reserved ("/\\:*?\"<>|");
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || reserved.containsChar (c);
}

bool isReservedDeviceName (const juce::String& stem)
{
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4",
                                              "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                              "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return reserved.contains (stem.upToFirstOccurrenceOf (".", false, false).trimEnd(), true);
}

// The file `stem` + extension directly inside `folder`, or File() if the name would leave it.
juce::File childInside (const juce::File& folder, const juce::String& stem)
{
    if (stem.containsAnyOf ("/\\"))
        return {};
    const auto fileName = stem + PresetLibrary::extension;
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};
    return file;
}
} // namespace

juce::File PresetLibrary::userFolder()
{
    const auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("Marlo")
                         .getChildFile ("Presets");
    if (! dir.exists())
        dir.createDirectory();
    return dir;
}

juce::String PresetLibrary::fileStem (const juce::String& name)
{
    juce::String stem;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        stem += isUnsafeInFileName (c) ? juce::String ("_") : juce::String::charToString (c);
    }

    // A leading dot hides the file, and "." and ".." name folders.
    int leadingDots = 0;
    while (stem[leadingDots] == '.')
        ++leadingDots;
    stem = juce::String::repeatedString ("_", leadingDots) + stem.substring (leadingDots);

    if (isReservedDeviceName (stem))
        stem = "_" + stem;

    while (stem.getNumBytesAsUTF8() > (size_t) kMaxStemBytes)
        stem = stem.dropLastCharacters (1);
    return stem;
}

juce::File PresetLibrary::fileFor (const juce::String& stem) const
{
    return childInside (folder, stem);
}

juce::File PresetLibrary::find (const juce::String& name) const
{
    if (name.isEmpty())
        return {};
    const auto& dir = folder;

    // A file that another program put there under a name this mapping would change
    // is still found by its listed name, as long as that name stays inside the folder.
    if (const auto exact = childInside (dir, name); exact.existsAsFile())
        return exact;
    if (const auto mapped = childInside (dir, fileStem (name)); mapped.existsAsFile())
        return mapped;
    return {};
}

juce::StringArray PresetLibrary::list() const
{
    juce::StringArray names;
    // Hidden files are left out: a safe replace that was interrupted leaves one behind.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                                   juce::String ("*") + extension))
        names.add (file.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

juce::String PresetLibrary::findListedName (const juce::String& typed) const
{
    const auto names = list();
    if (names.contains (typed))
        return typed;
    const auto index = names.indexOf (typed.trim(), true);
    return index >= 0 ? names[index] : juce::String();
}

std::optional<juce::MemoryBlock> PresetLibrary::read (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > kMaxPresetFileBytes)
        return std::nullopt;
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return std::nullopt;
    return block;
}

bool PresetLibrary::holdsPresetState (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("PARAMETERS");
}

int PresetLibrary::findFactoryPreset (const juce::StringArray& factoryNames, const juce::String& name)
{
    for (int i = 0; i < factoryNames.size(); ++i)
        if (factoryNames[i].equalsIgnoreCase (name.trim()))
            return i;
    return -1;
}

//== the processor's side: the library of the user's folder ====================

juce::File MarloProcessor::presetsDir() const
{
    return PresetLibrary::userFolder();
}

juce::String MarloProcessor::presetFileStem (const juce::String& name)
{
    return PresetLibrary::fileStem (name);
}

juce::File MarloProcessor::findPresetFile (const juce::String& name) const
{
    return PresetLibrary (presetsDir()).find (name);
}

juce::StringArray MarloProcessor::listPresets() const
{
    return PresetLibrary (presetsDir()).list();
}

bool MarloProcessor::loadPresetFile (const juce::File& file)
{
    const auto block = PresetLibrary::read (file);
    if (! block.has_value())
        return false;

    // The name comes from the file even when its content is not a valid state.
    setStateInformation (block->getData(), (int) block->getSize());
    currentPresetName = file.getFileNameWithoutExtension();
    notifyHostNonParamStateChanged();
    return true;
}

void MarloProcessor::loadPreset (const juce::String& name)
{
    if (const auto file = findPresetFile (name); file != juce::File())
        loadPresetFile (file);
}

void MarloProcessor::deletePreset (const juce::String& name)
{
    // A slip of the mouse must be recoverable: the file goes to the desktop's trash, and
    // stays where it is when there is no trash to take it.
    if (const auto file = findPresetFile (name); file != juce::File() && ! PresetLibrary::moveToTrash (file))
        return;

    if (name.isNotEmpty() && (currentPresetName == name || currentPresetName == presetFileStem (name)))
    {
        currentPresetName = "INIT - Default";
        notifyHostNonParamStateChanged();
    }
}

void MarloProcessor::saveUserPreset (const juce::String& typedName)
{
    const auto stem = presetFileStem (typedName.trim());
    if (stem.trim().isEmpty())
        return;

    // The shown name is the name the list will show.
    currentPresetName = stem;
    juce::MemoryBlock block;
    getStateInformation (block);
    if (const auto file = PresetLibrary (presetsDir()).fileFor (stem); file != juce::File() && block.getSize() > 0)
        file.replaceWithData (block.getData(), block.getSize());
    notifyHostNonParamStateChanged();
}

bool PresetLibrary::moveToTrash (const juce::File& file)
{
    if (file.moveToTrash())
        return true;
#if JUCE_LINUX || JUCE_BSD
    // JUCE looks for the freedesktop trash but does not create it; the desktop creates it
    // on first use, so a fresh home has none yet.
    const auto trash = juce::File ("~/.local/share/Trash");
    if (trash.getChildFile ("files").createDirectory() && trash.getChildFile ("info").createDirectory())
        return file.moveToTrash();
#endif
    return false;
}
