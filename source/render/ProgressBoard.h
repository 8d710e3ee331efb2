#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <ostream>
#include <vector>

// One live line per file being rendered, redrawn in place on a terminal:
// percent, speed as a multiple of real time and time left. Inactive (prints
// nothing) when not enabled, so callers need no checks of their own.
class ProgressBoard
{
public:
    ProgressBoard (std::ostream& terminal, bool enabled);

    int start (const juce::String& name, double sampleRate); // returns the line's slot
    void update (int slot, juce::int64 done, juce::int64 total);
    void finish (int slot);

    // Prints text (for example a file's summary) above the live lines.
    void printAbove (std::ostream& stream, const juce::String& text);

    static juce::String formatLine (const juce::String& name, juce::int64 done, juce::int64 total, double audioSeconds,
                                    double wallSeconds);

private:
    struct Line
    {
        juce::String name;
        double sampleRate = 48000.0;
        juce::uint32 startMs = 0;
        juce::String text;
        bool active = false;
    };

    void redrawLocked();
    void eraseLocked();

    std::ostream& out;
    bool enabled;
    std::mutex lock;
    std::vector<Line> lines;
    int linesOnScreen = 0;
    juce::uint32 lastDrawMs = 0;
};
