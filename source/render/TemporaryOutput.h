#pragma once

#include <juce_core/juce_core.h>

// A file written beside the file it will become, named so that anyone can tell whose it is:
// ".<target's name>.marlo-part-<process id>-<8 hex digits><target's extension>". Hidden, so a
// wildcard over the folder does not take it for an input; the extension stays, for readers that
// go by it. Its process holds an exclusive lock on it for as long as it lives (the kernel drops
// the lock when the process dies, even by SIGKILL), so a later run can tell a temporary left by a
// run that died from one that is being written. Removed unless moved into place.
class TemporaryOutput
{
public:
    explicit TemporaryOutput (const juce::File& target);
    ~TemporaryOutput();
    TemporaryOutput (const TemporaryOutput&) = delete;
    TemporaryOutput& operator= (const TemporaryOutput&) = delete;

    // False when the folder takes no new file; `file()` is then unset.
    bool isOpen() const { return descriptor >= 0; }
    const juce::File& file() const { return temporary; }
    const juce::File& target() const { return finalFile; }

    // Writes all of `data` into the file (for contents made in memory).
    bool write (const void* data, size_t size);

    // Replaces the target with the finished file in one step (a rename in one folder).
    bool moveIntoPlace();

    // Whether a file of this name is (or was) a temporary of `targetName`, or of one of its
    // temporaries; `writer` is then the process that made it.
    static bool isNamedAsTemporaryOf (const juce::String& fileName, const juce::String& targetName, int& writer);

    // Removes what runs that died left of these targets: files named as their temporaries, regular
    // files of this user, not locked by any process and whose process is gone. Anything else of
    // that name is left alone. Returns the files removed.
    static juce::Array<juce::File> removeStale (const juce::Array<juce::File>& targets);

private:
    juce::File finalFile, temporary;
    int descriptor = -1;
    bool moved = false;
};
