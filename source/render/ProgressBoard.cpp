/*
 * Keeps one text line per started job and redraws the active ones in place with terminal escape
 * codes. A mutex guards the lines, so several threads can report at once; the functions ending in
 * Locked expect it to be held. The count of lines on screen tells how far to move up before
 * erasing, so other terminal output should go through printAbove.
 */
#include "render/ProgressBoard.h"

ProgressBoard::ProgressBoard (std::ostream& terminal, bool isEnabled) : out (terminal), enabled (isEnabled) {}

juce::String ProgressBoard::formatLine (const juce::String& name, juce::int64 done, juce::int64 total, double audioSeconds,
                                        double wallSeconds)
{
    // An empty total counts as finished. With 25 of 100 samples done, 30 s of audio in 10 s gives
    // 25%, 3.0x and 10 * 0.75 / 0.25 = 30 s left.
    const auto fraction = total > 0 ? (double) done / (double) total : 1.0;
    const auto speed = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
    juce::String line = name + "  " + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";
    if (speed > 0.0 && done > 0)
    {
        const auto secondsLeft = juce::roundToInt (wallSeconds * (1.0 - fraction) / std::max (fraction, 1.0e-9));
        line << "  " << juce::String (speed, 1) << "x real time  " << secondsLeft / 60 << ":"
             << juce::String (secondsLeft % 60).paddedLeft ('0', 2) << " left";
    }
    return line;
}

int ProgressBoard::start (const juce::String& name, double sampleRate)
{
    const std::scoped_lock guard (lock);
    lines.push_back ({ name, sampleRate, juce::Time::getMillisecondCounter(), name + "    0%", true });
    if (enabled)
        redrawLocked();
    return (int) lines.size() - 1;
}

void ProgressBoard::update (int slot, juce::int64 done, juce::int64 total)
{
    if (! enabled)
        return;
    const std::scoped_lock guard (lock);
    auto& line = lines[(size_t) slot];
    const auto now = juce::Time::getMillisecondCounter();
    line.text = formatLine (line.name, done, total, (double) done / line.sampleRate, (now - line.startMs) / 1000.0);
    // Redraws are held to one per 100 ms, but the last block is drawn at once. The unsigned
    // difference stays right when the counter wraps.
    if (now - lastDrawMs >= 100 || done == total)
        redrawLocked();
}

void ProgressBoard::finish (int slot)
{
    const std::scoped_lock guard (lock);
    // The entry stays in the list, because slots are indices and removing one would shift the
    // others.
    lines[(size_t) slot].active = false;
    if (enabled)
        redrawLocked();
}

void ProgressBoard::printAbove (std::ostream& stream, const juce::String& text)
{
    const std::scoped_lock guard (lock);
    if (enabled)
        eraseLocked();
    // Text should end in a newline; otherwise the first live line shares its row and the next
    // erase wipes both.
    stream << text << std::flush;
    if (enabled)
        redrawLocked();
}

void ProgressBoard::eraseLocked()
{
    // Cursor up over the live lines, then clear to the end of the screen.
    if (linesOnScreen > 0)
        out << "\x1b[" << linesOnScreen << "F\x1b[J";
    linesOnScreen = 0;
}

void ProgressBoard::redrawLocked()
{
    eraseLocked();
    for (const auto& line : lines)
        if (line.active)
        {
            out << line.text.toStdString() << "\n";
            ++linesOnScreen;
        }
    out << std::flush;
    lastDrawMs = juce::Time::getMillisecondCounter();
}
