#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A link drawn as JUCE's hyperlink button that opens its page through WebLinks, so tests
// record the page instead of starting a browser.
class WebLinkButton : public juce::HyperlinkButton
{
public:
    WebLinkButton (const juce::String& text, juce::String page, juce::Colour colour, juce::Font font);

    const juce::String& getPage() const noexcept { return page; }
    void setPage (juce::String newPage) { page = std::move (newPage); }

protected:
    void clicked() override;

private:
    juce::String page;
};
