#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

// Debian's ffmpeg and ffprobe as independent writers and readers of audio files.
namespace FfmpegTool
{
// Runs a program and waits for it; its exit code, and its stdout and stderr together.
inline int run (const juce::StringArray& command, juce::String* output = nullptr, int timeoutMs = 60000)
{
    juce::ChildProcess child;
    if (! child.start (command))
        return -1;
    const auto text = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        return -1;
    }
    if (output != nullptr)
        *output = text;
    return (int) child.getExitCode();
}

// ffmpeg -i INPUT [arguments] OUTPUT, quiet; true when it wrote OUTPUT.
inline bool convert (const juce::File& input, const juce::File& output, const juce::StringArray& arguments = {})
{
    juce::StringArray command { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input.getFullPathName() };
    command.addArray (arguments);
    command.add (output.getFullPathName());
    return run (command) == 0 && output.existsAsFile();
}

// The tags ffprobe reads from a file's container and first stream, keys in lower case.
inline std::map<std::string, std::string> tags (const juce::File& file)
{
    juce::String json;
    std::map<std::string, std::string> found;
    if (run ({ "ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", file.getFullPathName() }, &json) != 0)
        return found;
    const auto parsed = juce::JSON::parse (json);
    const auto collect = [&found] (const juce::var& tagObject) {
        if (auto* object = tagObject.getDynamicObject())
            for (const auto& property : object->getProperties())
                found[property.name.toString().toLowerCase().toStdString()] = property.value.toString().toStdString();
    };
    collect (parsed["format"]["tags"]);
    if (const auto* streams = parsed["streams"].getArray(); streams != nullptr && ! streams->isEmpty())
        collect ((*streams)[0]["tags"]);
    return found;
}
} // namespace FfmpegTool
