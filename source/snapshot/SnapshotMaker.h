#pragma once

#include "snapshot/SnapshotOptions.h"

class MarloEditor;

// Builds a processor and its editor off screen, feeds audio if asked, and writes the
// editor as a PNG. Needs no display: JUCE draws the components into an image.
namespace SnapshotMaker
{
// Returns an empty string on success, else what went wrong (one line).
juce::String run (const SnapshotOptions& options);

// Processes `reader` through `processor` in blocks at its own rate, calling `tick` every
// 1/30 s of audio, as the editor's refresh would run while a host plays.
bool feedAudio (MarloProcessor& processor, juce::AudioFormatReader& reader, const std::function<void()>& tick,
                juce::String& error);

// Opens one of SnapshotOptions::overlayNames on the editor.
void openOverlay (MarloEditor& editor, const juce::String& overlay);
} // namespace SnapshotMaker
