/*
 * A child process is started and waited for, and its exit code, peak memory and output come back
 * in one ChildResult. The StringArray overload only turns its arguments into UTF-8 byte strings;
 * the vector overload does the work. The capture files have fixed names, so two runs must not
 * share a folder at the same time.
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
    // Stays -1 when the child cannot be started or is ended by a signal.
    int exitCode = -1;
    long maxRssKb = 0;
    juce::String out, err;
};

inline ChildResult run (const std::vector<std::string>& args, const juce::File& folder)
{
    const auto outFile = folder.getChildFile ("child.out"), errFile = folder.getChildFile ("child.err");
    std::vector<std::string> strings { MARLO_RENDER_EXE };
    strings.insert (strings.end(), args.begin(), args.end());
    // argv points into `strings`, which must therefore not grow or go away before the spawn;
    // posix_spawn expects the closing null.
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ChildResult result;
    if (posix_spawn (&pid, MARLO_RENDER_EXE, &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        rusage usage {};
        // wait4 both reaps the child and reports this one child's resource usage.
        if (wait4 (pid, &status, 0, &usage) == pid && WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        result.maxRssKb = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy (&actions);
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

inline ChildResult run (const juce::StringArray& args, const juce::File& folder)
{
    std::vector<std::string> strings;
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    return run (strings, folder);
}
} // namespace RunMarloRender
