#pragma once

#include <juce_core/juce_core.h>

// The user's window size and hover-tip choice: preferences shared by every instance,
// not part of a project.
struct UiSettings
{
    int editorWidth = 1140;
    int editorHeight = 652;
    bool showTooltips = true;
};

// The per-user settings file "Marlo/ui_settings.json" and the values it holds. It is the
// shared truth: read when an instance is built and whenever an editor opens, rewritten
// whole whenever the user changes a value. Message thread only.
class UiSettingsFile
{
public:
    // The sizes a file may set, inclusive: the editor's resize limits.
    static constexpr int minWidth = 940, maxWidth = 1680;
    static constexpr int minHeight = 538, maxHeight = 960;

    // The file; its folder is created when missing, the file itself is not.
    static juce::File location();

    // Reads the file over the current values. A missing, unreadable or malformed file
    // changes nothing; a size outside the limits keeps the current size.
    void load();
    // Replaces the file with the current values (write to a temporary, then move); a
    // failed write is not reported.
    void save() const;

    const UiSettings& values() const noexcept { return current; }
    void setEditorSize (int width, int height) noexcept;
    void setShowTooltips (bool on) noexcept { current.showTooltips = on; }

private:
    UiSettings current;
};
