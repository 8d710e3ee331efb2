/*
 * Spawns the renderer as a child process and hands back its exit code, peak memory and output
 * text. start() points the child's stdout and stderr at two fixed file names in a folder, and
 * finish() reaps the child, then reads and deletes those files. Both calls need the same folder,
 * and two children running at once need different folders, or they would overwrite each other's
 * output.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Runs the built marlo-render as a user's script would: arguments as raw bytes,
// stdout and stderr captured in files of `folder` (removed afterwards).
namespace RunMarloRender
{
struct ChildResult
{
    // Stays -1 when the child never started or a signal ended it.
    int exitCode = -1;
    long maxRssKb = 0;
    juce::String out, err;
};

// Starts marlo-render without waiting for it; -1 when it could not start.
inline pid_t start (const std::vector<std::string>& args, const juce::File& folder)
{
    const auto outFile = folder.getChildFile ("child.out"), errFile = folder.getChildFile ("child.err");
    std::vector<std::string> strings { MARLO_RENDER_EXE };
    strings.insert (strings.end(), args.begin(), args.end());
    // These pointers refer into `strings`, so that vector must be complete before this loop and
    // outlive the spawn call.
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    // The argument list has no length, so a null pointer has to end it.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns an error number directly, so 0 means success.
    const auto started = posix_spawn (&pid, MARLO_RENDER_EXE, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return started ? pid : -1;
}

// Waits for a started marlo-render; `signal` says which signal ended it, 0 when it exited.
inline ChildResult finish (pid_t pid, const juce::File& folder, int* signal = nullptr)
{
    ChildResult result;
    int status = 0;
    rusage usage {};
    // A pid of -1 would make wait4 wait for any child, so a failed start is kept out here and
    // `signal` is left untouched.
    if (pid > 0 && wait4 (pid, &status, 0, &usage) == pid)
    {
        if (WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        if (signal != nullptr)
            *signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        result.maxRssKb = usage.ru_maxrss;
    }
    const auto outFile = folder.getChildFile ("child.out"), errFile = folder.getChildFile ("child.err");
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

inline ChildResult run (const std::vector<std::string>& args, const juce::File& folder)
{
    // A failed start passes -1 on, which finish() turns into exitCode -1.
    return finish (start (args, folder), folder);
}

inline std::vector<std::string> toStrings (const juce::StringArray& args)
{
    std::vector<std::string> strings;
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    return strings;
}

inline ChildResult run (const juce::StringArray& args, const juce::File& folder) { return run (toStrings (args), folder); }
} // namespace RunMarloRender
