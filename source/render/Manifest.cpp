/*
 * Reads a list of render inputs and optional outputs from a file or standard input. read collects
 * the raw bytes and refuses what is not UTF-8 text, then parse splits the text into lines and
 * resolves the names to files. The first bad line ends the work with a message and no entries, so
 * a caller never gets half a list.
 */
#include "render/Manifest.h"

#include "processor/Utf8Text.h"

#include <istream>
#include <iterator>
#include <string>

namespace Manifest
{
namespace
{
std::vector<Entry> fail (const juce::String& why, juce::String& error)
{
    error = why;
    return {};
}
} // namespace

std::vector<Entry> parse (const juce::String& text, const juce::String& sourceName, const juce::File& cwd,
                          const juce::File& outDir, juce::String& error)
{
    std::vector<Entry> entries;
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    // Empty lines stay in the list as empty tokens, so i + 1 is the line's true number in
    // messages.
    for (int i = 0; i < lines.size(); ++i)
    {
        auto line = lines[i];
        if (line.endsWithChar ('\r'))
            line = line.dropLastCharacters (1);
        if (line.trim().isEmpty() || line.startsWithChar ('#'))
            continue;
        const auto where = sourceName + ":" + juce::String (i + 1) + ": ";
        juce::StringArray fields;
        fields.addTokens (line, "\t", {});
        if (fields.size() > 2)
            return fail (where + "more than two tab-separated names (INPUT, then OUTPUT)", error);
        // Catches a tab at the start or end of a name, as in "a.wav" followed by a tab, which
        // splits into "a.wav" and an empty field.
        if (fields.contains ({}))
            return fail (where + "an empty name beside a tab", error);
        Entry entry;
        entry.input = cwd.getChildFile (fields[0]);
        if (fields.size() == 2)
        {
            entry.output = (outDir != juce::File() ? outDir : cwd).getChildFile (fields[1]);
            // The slash is looked for in the text as written because juce::File drops a trailing
            // separator; isDirectory catches a folder that already exists.
            if (fields[1].endsWithChar ('/') || entry.output.isDirectory())
                return fail (where + "the output names a folder, not a file: " + fields[1], error);
        }
        entries.push_back (entry);
    }
    return entries;
}

std::vector<Entry> read (const juce::String& path, std::istream& standardInput, const juce::File& cwd, const juce::File& outDir,
                         juce::String& error)
{
    std::string bytes;
    const auto fromStdin = path == "-";
    const auto sourceName = fromStdin ? juce::String ("the manifest on stdin") : cwd.getChildFile (path).getFullPathName();
    if (fromStdin)
        bytes.assign (std::istreambuf_iterator<char> (standardInput), std::istreambuf_iterator<char>());
    else
    {
        const auto file = cwd.getChildFile (path);
        juce::MemoryBlock block;
        if (file.isDirectory() || ! file.loadFileAsData (block))
            return fail (sourceName + ": cannot read the manifest", error);
        bytes.assign (static_cast<const char*> (block.getData()), block.getSize());
    }
    // A zero byte would end the text early and drop the names after it without a word.
    const auto text = utf8TextFrom (bytes.data(), bytes.size());
    if (bytes.find ('\0') != std::string::npos || ! text.has_value())
        return fail (sourceName + ": the manifest is not UTF-8 text", error);
    auto entries = parse (*text, sourceName, cwd, outDir, error);
    // parse leaves its own message when a line is wrong, and that one is kept. The test needs
    // `error` to be empty on entry.
    if (entries.empty() && error.isEmpty())
        error = sourceName + ": the manifest lists no inputs";
    return entries;
}
} // namespace Manifest
