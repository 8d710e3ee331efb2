#include "render/OutputGuard.h"

#include "render/TemporaryOutput.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
juce::String realPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);
    return {};
}

// What of `file`'s path exists: itself, or its nearest ancestor that does.
juce::File nearestExisting (juce::File file)
{
    while (! file.exists() && file.getParentDirectory() != file)
        file = file.getParentDirectory();
    return file;
}

// Whether a folder takes a new file: a temporary of `name` is made there and removed at once, so
// every cause counts (permissions, a read-only file system), and were the run killed right then,
// the next one writing `name` would remove it.
bool takesNewFiles (const juce::File& folder, const juce::String& name) { return TemporaryOutput (folder.getChildFile (name)).isOpen(); }

// Why `folder` cannot be made (when missing, as the batch will make it) or written into; empty when it can.
juce::String folderProblem (const juce::File& folder, const juce::String& name, bool batchMakesIt)
{
    if (folder.isDirectory())
        return takesNewFiles (folder, name) ? juce::String() : "cannot write into the folder " + folder.getFullPathName();
    if (! batchMakesIt)
        return "no such folder: " + folder.getFullPathName();
    const auto existing = nearestExisting (folder);
    if (existing.isDirectory() && takesNewFiles (existing, name))
        return {};
    return "cannot create the folder " + folder.getFullPathName();
}
} // namespace

FileIdentity FileIdentity::of (const juce::File& file)
{
    // The real path of the nearest folder that exists, and the rest of the name as given
    // (a folder the batch will make does not exist yet).
    FileIdentity id;
    auto folder = file.getParentDirectory();
    auto rest = file.getFileName();
    while (realPath (folder).isEmpty() && folder.getParentDirectory() != folder)
    {
        rest = folder.getFileName() + "/" + rest;
        folder = folder.getParentDirectory();
    }
    const auto resolved = realPath (folder);
    id.place = resolved.isNotEmpty() ? resolved + (resolved.endsWithChar ('/') ? "" : "/") + rest : file.getFullPathName();
    using FileStatus = struct stat;
    FileStatus st {};
    if (::stat (file.getFullPathName().toRawUTF8(), &st) == 0)
    {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

OutputGuard::OutputGuard (const RenderOptions& o) : options (o)
{
    for (const auto& input : options.inputs)
        inputs.push_back (FileIdentity::of (input));
}

juce::String OutputGuard::clashWithInputs (const juce::File& file, const FileIdentity& identity, const char* what) const
{
    for (size_t i = 0; i < inputs.size(); ++i)
        if (identity.clashesWith (inputs[i]))
        {
            const auto& input = options.inputs[(int) i];
            const auto sameName = input.getFullPathName() == file.getFullPathName();
            return file.getFullPathName() + ": " + what + " is an input"
                 + (sameName ? juce::String() : " (the same file as " + input.getFullPathName() + ")") + "; refusing to overwrite it";
        }
    return {};
}

juce::String OutputGuard::batchProblem() const
{
    struct Written
    {
        juce::File file;
        const char* what;
        const char* option;
    };
    std::vector<Written> written;
    if (options.reportPath.isNotEmpty() && options.reportPath != "-")
        written.push_back ({ juce::File (options.reportPath), "the report", "--report" });
    if (options.plot != juce::File())
        written.push_back ({ options.plot, "the plot", "--plot" });
    if (options.setup.saveNoiseProfile != juce::File())
        written.push_back ({ options.setup.saveNoiseProfile, "the noise profile", "--save-noise-profile" });

    for (const auto& [folder, option] : { std::pair (options.outDir, "--out-dir"), std::pair (options.plotDir, "--plot-dir") })
    {
        if (folder == juce::File())
            continue;
        if (folder.existsAsFile())
            return folder.getFullPathName() + ": " + option + " names a file, not a folder";
        if (const auto problem = folderProblem (folder, "probe", true); problem.isNotEmpty())
            return folder.getFullPathName() + ": " + problem;
    }

    std::vector<FileIdentity> seen;
    for (const auto& w : written)
    {
        if (w.file.isDirectory())
            return w.file.getFullPathName() + ": " + w.option + " names a folder";
        const auto identity = FileIdentity::of (w.file);
        if (const auto clash = clashWithInputs (w.file, identity, w.what); clash.isNotEmpty())
            return clash;
        for (const auto& other : seen)
            if (identity.clashesWith (other))
                return w.file.getFullPathName() + ": " + w.what + " would be written over another file this run writes";
        seen.push_back (identity);
        // Its folder exists, or is one the batch makes (the report inside --out-dir).
        const auto folder = w.file.getParentDirectory();
        const auto madeByTheBatch = folder == options.outDir || folder == options.plotDir;
        if (const auto problem = folderProblem (folder, w.file.getFileName(), madeByTheBatch); problem.isNotEmpty())
            return w.file.getFullPathName() + ": cannot write " + w.what + ": " + problem;
    }
    return {};
}

juce::String OutputGuard::fileProblem (const juce::File& output, const juce::File& plot)
{
    // The batch's own files are claimed first, so no output or plot lands on them.
    if (claimed.empty())
    {
        if (options.reportPath.isNotEmpty() && options.reportPath != "-")
            claimed.push_back ({ FileIdentity::of (juce::File (options.reportPath)), juce::File (options.reportPath), "the report" });
        if (options.setup.saveNoiseProfile != juce::File())
            claimed.push_back ({ FileIdentity::of (options.setup.saveNoiseProfile), options.setup.saveNoiseProfile, "the noise profile" });
    }
    for (const auto& [file, what] : { std::pair (output, "the output"), std::pair (plot, "the plot") })
    {
        if (file == juce::File())
            continue;
        const auto identity = FileIdentity::of (file);
        if (const auto clash = clashWithInputs (file, identity, what); clash.isNotEmpty())
            return clash;
        for (const auto& other : claimed)
            if (identity.clashesWith (other.identity))
                return file.getFullPathName() + ": " + what + " would be written over " + other.what
                     + (other.file == file ? juce::String() : " (" + other.file.getFullPathName() + ")") + "; use -o or rename one";
        claimed.push_back ({ identity, file, file == output ? "another output of this run" : "another plot of this run" });
        if (file == output && output.isDirectory())
            return output.getFullPathName() + ": is a directory";
        if (file == output && output.exists() && ! options.force && ! options.spread.skipExisting)
            return output.getFullPathName() + ": exists; use --force to replace it";
    }
    return {};
}
