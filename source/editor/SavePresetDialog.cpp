#include "editor/SavePresetDialog.h"

SavePresetDialog::SavePresetDialog()
    : juce::AlertWindow ("Save User Preset", "Enter a name for this preset:", juce::MessageBoxIconType::NoIcon,
                         nullptr)
{
    addTextEditor ("name", "My Broadcast Voice");
    addButton ("Save", 1);
    addButton ("Cancel", 0);
    for (auto* child : getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            child->setWantsKeyboardFocus (false);
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::escapeKey))
    {
        exitModalState (key.isKeyCode (juce::KeyPress::returnKey) ? 1 : 0);
        return true;
    }
    // A key that reached the window rather than the field (the field had no focus yet).
    auto& field = nameField();
    if (&field == getCurrentlyFocusedComponent())
        return false;
    field.grabKeyboardFocus();
    if (! field.hasKeyboardFocus (false) && ! typingForwarded)
        field.selectAll(); // as the field does when it takes the focus: typing replaces the name
    typingForwarded = true;
    return field.keyPressed (key);
}
