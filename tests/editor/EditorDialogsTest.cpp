#include "EditorFixture.h"
#include "MessagePump.h"
#include "editor/SavePresetDialog.h"

#include <gtest/gtest.h>

namespace
{
juce::Point<float> centreOf (const juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

// As a window delivers a key: to the focused component inside the dialog, or to the
// dialog itself, then up through the parents until one uses it.
void press (SavePresetDialog& dialog, const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    for (auto* c = (focused != nullptr && dialog.isParentOf (focused)) ? focused : &dialog; c != nullptr;
         c = c->getParentComponent())
        if (c->keyPressed (key))
            return;
}

void type (SavePresetDialog& dialog, const juce::String& text)
{
    for (const juce::juce_wchar c : text)
        press (dialog, juce::KeyPress ((int) c, {}, c));
}

const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);

template <typename Type>
std::vector<Type*> childrenOfType (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);
    return found;
}
} // namespace

// One click on the gear while the preset browser is open opens the settings (the browser
// covers the window, so the click reaches it first), and one click on the preset field
// while the settings are open opens the browser.
TEST (EditorDialogs, OneClickMovesFromOnePopoverToTheOther)
{
    ASSERT_TRUE (DesktopMouse::displayWithWindowManagerAtoms()) << "needs a display (run under xvfb-run)";
    EditorOnDesktop window;
    auto& editor = window.editor;
    auto& desktop = window.desktop;
    ASSERT_TRUE (desktop.hasWindow());
    auto& browser = editor.getPresetPopover();
    auto& settings = editor.getSettingsPopover();
    const auto gear = centreOf (editor.getSettingsButton());
    const auto presetField = centreOf (editor.getPresetTrigger());

    desktop.click (presetField);
    ASSERT_TRUE (browser.isVisible());
    desktop.click (gear);
    EXPECT_TRUE (settings.isVisible());
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (editor.getPresetTrigger().isOpen);

    desktop.click (presetField);
    EXPECT_TRUE (browser.isVisible());
    EXPECT_FALSE (settings.isVisible());

    // The button of the open popover closes it, and a click elsewhere only closes.
    desktop.click (presetField);
    EXPECT_FALSE (browser.isVisible());
    desktop.click (gear);
    ASSERT_TRUE (settings.isVisible());
    desktop.click (gear);
    EXPECT_FALSE (settings.isVisible());
    desktop.click (presetField);
    desktop.click ({ 600.0f, 600.0f });
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (settings.isVisible());
}

// Return saves and Escape cancels whatever has the focus, on the press itself; a button
// never takes the focus (with it on Cancel, Return cancelled); typing that reaches the
// window rather than the field still replaces the name.
TEST (EditorDialogs, ReturnInTheSaveDialogSavesTheTypedNameWhateverHasTheFocus)
{
    EditorFixture f;
    auto& editor = f.open();
    const auto folder = f.processor.presetsDir();

    const auto openDialog = [&editor]() -> SavePresetDialog* {
        editor.promptSavePreset();
        auto* d = dynamic_cast<SavePresetDialog*> (juce::Component::getCurrentlyModalComponent());
        // The window's own events (mapping, focus) first, as before a person can type: a
        // focus that arrives after synthetic keys puts the field's first text back.
        pumpUntil ([] { return false; }, 300);
        return d;
    };
    // The dialog is deleted after its answer has been handled.
    const auto answered = [] (SavePresetDialog* d) {
        juce::Component::SafePointer<SavePresetDialog> alive (d);
        return pumpUntil ([&alive] { return alive == nullptr; }, 2000);
    };

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save User Preset");
    for (auto* child : dialog->getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
        {
            EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getName();
        }
    type (*dialog, "Morning Read");
    EXPECT_EQ (dialog->typedName(), "Morning Read");
    press (*dialog, returnKey);
    ASSERT_TRUE (answered (dialog));
    EXPECT_TRUE (folder.getChildFile ("Morning Read.mrlpreset").existsAsFile());
    EXPECT_EQ (editor.getPresetTrigger().presetName, "Morning Read");

    // A click on Cancel or a focus search cannot put the focus on a button (with it on
    // Cancel, Return cancelled), and Return from the field saves.
    const auto cancelButton = [] (SavePresetDialog& d) -> juce::Component* {
        for (auto* child : d.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Cancel")
                return button;
        return nullptr;
    };
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (cancelButton (*dialog), nullptr);
    dialog->nameField().setText ("Evening Read");
    cancelButton (*dialog)->grabKeyboardFocus();
    EXPECT_NE (juce::Component::getCurrentlyFocusedComponent(), cancelButton (*dialog));
    press (*dialog, returnKey);
    ASSERT_TRUE (answered (dialog));
    EXPECT_TRUE (folder.getChildFile ("Evening Read.mrlpreset").existsAsFile());

    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->nameField().setText ("Never Saved");
    press (*dialog, escapeKey);
    ASSERT_TRUE (answered (dialog));
    EXPECT_FALSE (folder.getChildFile ("Never Saved.mrlpreset").exists());
}

// Without a desktop file dialog the framework's chooser opens inside the editor (as a
// window of its own it could open out of sight and hold every click); a second one
// replaces the first, and the window closes cleanly with one open.
TEST (EditorDialogs, TheNoiseFileChooserOpensInsideTheEditor)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a desktop file dialog (zenity or kdialog) is installed: it runs as a process of its own";
    EditorFixture f;
    auto& editor = f.open();
    editor.setFineTuneView (true);
    editor.chooseNoiseProfileToLoad();
    auto boxes = childrenOfType<juce::FileChooserDialogBox> (editor);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_TRUE (boxes[0]->isVisible());
    EXPECT_TRUE (editor.getLocalBounds().contains (boxes[0]->getBounds())) << boxes[0]->getBounds().toString();
    EXPECT_EQ (boxes[0]->getName(), "Load Noise Profile");

    editor.chooseNoiseProfileToSave();
    boxes = childrenOfType<juce::FileChooserDialogBox> (editor);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0]->getName(), "Save Noise Profile");
    f.close();
}
