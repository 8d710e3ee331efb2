/*
 * Sets up a hyperlink button whose click passes its page to WebLinks; page is read at click time,
 * so a later setPage() takes effect.
 */
#include "ui/WebLinkButton.h"

#include "update/WebLinks.h"

WebLinkButton::WebLinkButton (const juce::String& linkText, juce::String pageToOpen, juce::Colour colour,
                              juce::Font linkFont)
    : juce::HyperlinkButton (linkText, juce::URL()), page (std::move (pageToOpen))
{
    setColour (juce::HyperlinkButton::textColourId, colour);
    setFont (linkFont, false, juce::Justification::centred);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { WebLinks::open (page); };
}
