#pragma once

#include "ui/MarloStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's buttons that draw themselves; plain text buttons go through
// MarloLookAndFeel. Clicks, attachments and callbacks are wired by the editor.

// A pill-shaped on/off switch of the header, with a status lamp.
class HeaderPillButton : public juce::Button
{
public:
    HeaderPillButton (const juce::String& onText, const juce::String& offText, bool warn);

    juce::String onText, offText;
    bool warn = false;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The preset name field between the previous and next arrows; opens the preset browser.
class PresetTriggerButton : public juce::Button
{
public:
    PresetTriggerButton();

    juce::String presetName; // written by the editor before the first paint
    juce::Colour dotColour { kOrigSilver };
    bool isOpen = false;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A module card's title, which is also the module's on/off switch.
class ModuleTitleButton : public juce::Button
{
public:
    explicit ModuleTitleButton (const juce::String& title);

    juce::String title;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A small square button with a vector icon.
class IconButton : public juce::Button
{
public:
    enum class Kind
    {
        Prev = 0,
        Next = 1,
        Undo = 2,
        Redo = 3,
        Settings = 4
    };

    explicit IconButton (Kind kind);

    Kind kind;
    bool showBadge = false; // settings only: a newer version is known to exist

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
