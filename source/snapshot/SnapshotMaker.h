#pragma once

#include "snapshot/SnapshotOptions.h"

#include <memory>

class MarloEditor;

// Builds a processor and its editor off screen, feeds audio if asked, and writes the
// editor as a PNG. Needs no display (JUCE draws the components into an image), except for
// the save dialog, a window of its own.
namespace SnapshotMaker
{
// Returns an empty string on success, else what went wrong (one line).
juce::String run (const SnapshotOptions& options);

// Processes `reader` through `processor` in blocks at its own rate, calling `tick` every
// 1/30 s of audio, as the editor's refresh would run while a host plays.
bool feedAudio (MarloProcessor& processor, juce::AudioFormatReader& reader, const std::function<void()>& tick,
                juce::String& error);

// Interns the window manager's atoms on a bare X server (xvfb-run) so that a window of its
// own (the save-preset dialog) can open there; false without a display. Called before
// JUCE opens its own connection, which looks them up once.
bool displayWithWindowManagerAtoms();

// Puts a window, after any feed, into the state the options ask for, as the picture shows it:
// a noise capture, the update badge, an overlay, the save dialog (a child of the window,
// kept in `dialog`), a hover tip. False, with what went wrong, when it cannot.
bool stage (MarloProcessor& processor, MarloEditor& editor, const SnapshotOptions& options,
            std::unique_ptr<juce::Component>& dialog, juce::String& error);

// Opens one of SnapshotOptions::overlayNames on the editor.
void openOverlay (MarloEditor& editor, const juce::String& overlay);
} // namespace SnapshotMaker
