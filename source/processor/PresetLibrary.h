#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The user's presets: one state block per file directly inside one folder. Owns the
// rule that turns a typed name into a file name (never a path) and the recognition of
// a preset file; knows nothing of the processor that reads the blocks.
class PresetLibrary
{
public:
    static constexpr const char* extension = ".mrlpreset";

    explicit PresetLibrary (juce::File presetFolder) : folder (std::move (presetFolder)) {}

    // The user's preset folder in the application data folder, created when missing.
    static juce::File userFolder();

    const juce::File& getFolder() const noexcept { return folder; }

    // Listed names (file names without extension), sorted, hidden files left out.
    juce::StringArray list() const;
    // The listed name a typed one means: the exact name, else one differing only in case.
    juce::String findListedName (const juce::String& typed) const;
    // The existing file a listed or typed name refers to, inside the folder, or File() if none.
    juce::File find (const juce::String& name) const;
    // Where a preset saved under `stem` goes, or File() if that would leave the folder.
    juce::File fileFor (const juce::String& stem) const;

    // The file name (without extension) a typed name is stored under: never a path.
    static juce::String fileStem (const juce::String& name);

    // The bytes of a preset file, or nothing when it is missing, unreadable or too large
    // to be a state block.
    static std::optional<juce::MemoryBlock> read (const juce::File& file);
    // Whether `block` is a Marlo state block (the binary XML of a PARAMETERS tree).
    static bool holdsPresetState (const juce::MemoryBlock& block);

    // Moves a file to the desktop's trash (created when the user has none yet); false and
    // the file left in place when that is impossible.
    static bool moveToTrash (const juce::File& file);

    // The index of the factory preset named `name` (any case, spaces around ignored), or -1.
    static int findFactoryPreset (const juce::StringArray& factoryNames, const juce::String& name);

private:
    juce::File folder;
};
