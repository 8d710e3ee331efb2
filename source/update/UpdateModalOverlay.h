#pragma once

#include "ui/WebLinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The update dialog: a dimmed editor with a centred card that shows the progress and
// the result of a check started from the settings popover, and offers the download page.
class UpdateModalOverlay : public juce::Component
{
public:
    enum class State
    {
        Checking = 0,
        UpToDate = 1,
        UpdateAvailable = 2,
        Failed = 3
    };

    explicit UpdateModalOverlay (std::function<void()> onClose);

    void setState (State, const juce::String& latestVersion, const juce::String& downloadUrl);

    State getState() const noexcept { return state; }
    const juce::String& getTargetUrl() const noexcept { return targetUrl; }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    juce::String titleText() const;
    juce::String bodyText() const;

    juce::TextButton& getPrimaryButton() noexcept { return primaryButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    WebLinkButton& getChangelogLink() noexcept { return changelogLink; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void primaryClicked();
    juce::Colour eyebrowColour() const;

    std::function<void()> onClose;
    State state = State::Checking;
    juce::String latest, targetUrl;
    juce::Rectangle<int> card;

    juce::TextButton closeButton;
    juce::TextButton primaryButton;
    WebLinkButton changelogLink;
};
