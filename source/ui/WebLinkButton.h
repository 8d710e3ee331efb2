#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A link drawn as JUCE's hyperlink button that opens its page through WebLinks, so tests
// record the page instead of starting a browser. JUCE's own URL stays empty, so its
// click opens nothing by itself. Its text follows its window's text scale.
class WebLinkButton : public juce::HyperlinkButton
{
public:
    WebLinkButton (const juce::String& linkText, juce::String page, juce::Colour colour, float fontSize, bool bold);

    const juce::String& getPage() const noexcept { return page; }
    void setPage (juce::String newPage) { page = std::move (newPage); }

    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    void applyFont();

    juce::String page;
    float fontSize;
    bool bold;
};
