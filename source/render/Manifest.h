#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A list of inputs in a file, one a line, each with an optional output name:
//   INPUT
//   INPUT<TAB>OUTPUT
// Names are taken as written, spaces and all (no quoting, no escapes), so a name cannot hold
// a tab or a line break. A line that is empty or only blanks is skipped, and so is a line
// whose first character is '#'. A CR before the line's end is dropped. Relative inputs are
// resolved against the working folder, relative outputs against --out-dir when given, else
// the working folder.
namespace Manifest
{
struct Entry
{
    juce::File input;
    juce::File output; // unset: the usual name
};

// The entries of `text`, or none and one line in `error` ("NAME:LINE: what is wrong"), where
// `sourceName` names the manifest in messages.
std::vector<Entry> parse (const juce::String& text, const juce::String& sourceName, const juce::File& workingDirectory,
                          const juce::File& outDir, juce::String& error);

// Reads the manifest from `path` ("-": from `standardInput`) and parses it; an empty list is an error too.
std::vector<Entry> read (const juce::String& path, std::istream& standardInput, const juce::File& workingDirectory,
                         const juce::File& outDir, juce::String& error);
} // namespace Manifest
