#pragma once

#include "render/CommandLine.h"

#include <sys/types.h>
#include <vector>

// A file as the system sees it: where a name lands once its folders' links are resolved
// (a rename replaces what is there) and, when it exists, the device and inode it leads to
// (through a link too), which a hard link shares.
struct FileIdentity
{
    juce::String place;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of (const juce::File& file);

    // The same file under any name, or the same place a write would land.
    bool clashesWith (const FileIdentity& other) const
    {
        return place == other.place || (exists && other.exists && device == other.device && inode == other.inode);
    }
};

// Everything a batch will write, checked before the first file is read: no output is an input
// or another output, under any name (links, hard links, "..", a folder reached two ways), and the
// folders of what is written at the end (report, plots, noise profile) take new files.
class OutputGuard
{
public:
    explicit OutputGuard (const RenderOptions& options);

    // One line for what stops the whole batch (--report, --plot, --plot-dir, --out-dir,
    // --save-noise-profile); empty when it may start. Writes nothing.
    juce::String batchProblem() const;

    // One line for what stops one input (its output or plot), empty when it may run; call in
    // input order: the first input to claim a name keeps it.
    juce::String fileProblem (const juce::File& output, const juce::File& plot);

private:
    juce::String clashWithInputs (const juce::File& file, const FileIdentity& identity, const char* what) const;

    const RenderOptions& options;
    std::vector<FileIdentity> inputs;
    struct Claim
    {
        FileIdentity identity;
        juce::File file;
        juce::String what; // "the report", "another output of this run"
    };
    std::vector<Claim> claimed; // the batch's own files, then the outputs and plots so far
};
