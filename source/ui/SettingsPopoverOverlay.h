/*
 * Declares the settings panel and the about box, two overlays that report to their owner through
 * callbacks and hold no settings logic. The owner constructs each with its callbacks and gives it
 * bounds; the settings panel also needs setAnchorBounds() to place it and show the current state.
 * Accessors expose the computed rectangles and the live buttons.
 */
#pragma once

#include "ui/WebLinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The utility panel under the settings gear: window size, view, hover tips, presets
// folder, reset and the update check. What each action does is the editor's.
class SettingsPopoverOverlay : public juce::Component
{
public:
    // Any callback may be empty; each is checked before it is called. onScale receives the chosen
    // width and height in that order.
    SettingsPopoverOverlay (std::function<void (int, int)> onScale, std::function<void()> onOpenPresetsFolder,
                            std::function<void()> onResetAll, std::function<void()> onToggleView,
                            std::function<void()> onToggleHoverTips, std::function<void()> onCheckForUpdates,
                            std::function<void()> onClose);

    void setAnchorBounds (juce::Rectangle<int> anchor, int editorWidth, bool fineTuneView, bool hoverTipsOn);

    // In overlay coordinates, and empty until the first resized().
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    // These return the live buttons, so assigning a new onClick replaces the wiring made in the
    // constructor.
    juce::TextButton& compactButton() noexcept { return compact; }
    juce::TextButton& defaultSizeButton() noexcept { return defaultSize; }
    juce::TextButton& largeButton() noexcept { return large; }
    juce::TextButton& studioButton() noexcept { return studio; }
    juce::TextButton& viewButton() noexcept { return viewSwitch; }
    juce::TextButton& hoverTipsButton() noexcept { return hoverTips; }
    juce::TextButton& presetsFolderButton() noexcept { return presetsFolder; }
    juce::TextButton& resetButton() noexcept { return reset; }
    juce::TextButton& updatesButton() noexcept { return updates; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    // The panel's bands from its top: side inset, top inset, title, section label.
    struct Bands
    {
        int side = 0, top = 0, title = 0, label = 0;
    };
    // Static, so the measures depend on nothing but the scale and height passed in.
    static Bands bandsFor (float textScale, int panelHeight);
    static void setText (juce::TextButton&, const juce::String&);
    void closeAfter (const std::function<void()>&);

    std::function<void (int, int)> onScale;
    std::function<void()> onOpenPresetsFolder, onResetAll, onToggleView, onToggleHoverTips, onCheckForUpdates, onClose;

    // The anchor is kept so that a plain window resize can place the panel again without the
    // editor.
    juce::Rectangle<int> panel, anchorBounds;
    int shownWidth = 1140;
    bool fineTune = false, tipsOn = true;
    // The view and hover tips texts are starting values, replaced by setAnchorBounds().
    juce::TextButton compact { "Compact" }, defaultSize { "Default" }, large { "Large" }, studio { "Studio 4K" },
        viewSwitch { "Switch to Fine-Tune Mode" }, hoverTips { "Hover Tips: ON" }, presetsFolder { "Open Presets Folder" },
        reset { "Reset All to INIT" }, updates { "Check for Updates" };
};

// The about box: logo, word mark, links to the author, the maker and the manual, version.
class AboutPopoverOverlay : public juce::Component
{
public:
    explicit AboutPopoverOverlay (std::function<void()> onClose);

    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    WebLinkButton& getManualLink() noexcept { return manualLink; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    std::function<void()> onClose;
    // Set by resized(), then read by paint() and by the outside-press test.
    juce::Rectangle<int> card;
    juce::TextButton closeButton;
    WebLinkButton authorLink, makerLink, manualLink;
};
