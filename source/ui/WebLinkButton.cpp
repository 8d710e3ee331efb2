#include "ui/WebLinkButton.h"

#include "update/WebLinks.h"

WebLinkButton::WebLinkButton (const juce::String& text, juce::String pageToOpen, juce::Colour colour,
                              juce::Font font)
    : juce::HyperlinkButton (text, juce::URL()), page (std::move (pageToOpen))
{
    setColour (juce::HyperlinkButton::textColourId, colour);
    setFont (font, false, juce::Justification::centred);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void WebLinkButton::clicked() { WebLinks::open (page); }
