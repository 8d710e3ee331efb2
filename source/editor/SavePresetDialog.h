#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The name dialog for a new user preset: "Save User Preset" with the name field and the
// Save (result 1) and Cancel (result 0) buttons. Return saves and Escape cancels on the
// key press itself, whatever has the keyboard focus: the framework's button shortcuts
// fire on the key's release and a focused button takes Return as its own click, so with
// the focus on Cancel (where the framework's focus order can put it) Return cancelled,
// or nothing happened while the button stayed drawn down. The buttons never take the
// focus; the name field has it, and typing reaches it even before the window has it.
class SavePresetDialog : public juce::AlertWindow
{
public:
    SavePresetDialog();

    juce::String typedName() const { return getTextEditorContents ("name"); }
    juce::TextEditor& nameField() { return *getTextEditor ("name"); }

    bool keyPressed (const juce::KeyPress&) override;

private:
    bool typingForwarded = false;
};
