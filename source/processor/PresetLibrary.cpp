#include "processor/PresetLibrary.h"
#include "processor/PluginProcessor.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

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
        currentPresetName = getFactoryPresets().front().name;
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

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The trash info file's Path is escaped as in URLs: every byte but the unreserved ones and "/".
juce::String percentEncoded (const juce::String& path)
{
    static const juce::String kept ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~/");
    juce::String encoded;
    for (auto* byte = path.toRawUTF8(); *byte != 0; ++byte)
    {
        const auto c = (unsigned char) *byte;
        if (c < 0x80 && kept.containsChar ((juce::juce_wchar) c))
            encoded += juce::String::charToString ((juce::juce_wchar) c);
        else
            encoded += "%" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

// Creates `file` only if it does not exist yet, so two programs trashing at once never
// claim the same name.
enum class Claim
{
    written,
    taken,
    failed
};

Claim writeNewFile (const juce::File& file, const juce::String& text)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno == EEXIST ? Claim::taken : Claim::failed;
    const auto* bytes = text.toRawUTF8();
    const auto size = (ssize_t) text.getNumBytesAsUTF8();
    const bool written = ::write (fd, bytes, (size_t) size) == size;
    if (::close (fd) != 0 || ! written)
    {
        file.deleteFile();
        return Claim::failed;
    }
    return Claim::written;
}

// The freedesktop trash of the home folder: the file under files/ and a note of where it
// came from under info/, which the desktop needs to restore it. JUCE's File::moveToTrash
// writes no note and joins the name with getChildFile, which reads a name starting with
// "~" as a home folder: such a preset went to the working directory instead. So every path
// here is joined as a string.
bool moveToHomeTrash (const juce::File& file)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home == juce::File())
        return false;
    const auto trash = home.getFullPathName() + "/.local/share/Trash";
    const juce::File filesFolder (trash + "/files");
    const juce::File infoFolder (trash + "/info");
    // The desktop creates the trash on first use, so a fresh home has none yet.
    if (! filesFolder.createDirectory() || ! infoFolder.createDirectory())
        return false;

    const auto info = "[Trash Info]\nPath=" + percentEncoded (file.getFullPathName()) + "\nDeletionDate="
                    + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    constexpr int kMaxTries = 10000;
    for (int number = 1; number <= kMaxTries; ++number)
    {
        // Numbered as JUCE numbers a file whose name is taken: "name(2).ext".
        const auto name = (number == 1 ? stem : stem + "(" + juce::String (number) + ")") + extension;
        const juce::File target (filesFolder.getFullPathName() + "/" + name);
        const juce::File infoFile (infoFolder.getFullPathName() + "/" + name + ".trashinfo");
        if (target.exists())
            continue;
        const auto claim = writeNewFile (infoFile, info);
        if (claim == Claim::taken)
            continue;
        if (claim == Claim::failed)
            return false;
        // moveFileTo would replace a file another program trashed under this name meanwhile.
        if (target.exists())
        {
            infoFile.deleteFile();
            continue;
        }
        if (file.moveFileTo (target))
            return true;
        infoFile.deleteFile();
        return false;
    }
    return false;
}
} // namespace
#endif

bool PresetLibrary::moveToTrash (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    return ! file.exists() || moveToHomeTrash (file);
#else
    return file.moveToTrash();
#endif
}
