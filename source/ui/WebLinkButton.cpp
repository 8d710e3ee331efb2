/*
 * Wires a hyperlink button's click to WebLinks and refreshes its font when its surroundings
 * change.
 */
#include "ui/WebLinkButton.h"

#include "ui/MarloLookAndFeel.h"
#include "ui/MarloStyle.h"
#include "update/WebLinks.h"

WebLinkButton::WebLinkButton (const juce::String& linkText, juce::String pageToOpen, juce::Colour colour,
                              float size, bool boldFace)
    : juce::HyperlinkButton (linkText, juce::URL()), page (std::move (pageToOpen)), fontSize (size), bold (boldFace)
{
    setColour (juce::HyperlinkButton::textColourId, colour);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Reads page at click time, so a later setPage() takes effect.
    onClick = [this] { WebLinks::open (page); };
    applyFont();
}

// Passing false stops JUCE resizing the font to the button's height, which would override the text
// scale.
void WebLinkButton::applyFont()
{
    setFont (makeUiFont (fontSize, bold, textScaleOf (*this)), false, juce::Justification::centred);
}

void WebLinkButton::lookAndFeelChanged()
{
    juce::HyperlinkButton::lookAndFeelChanged();
    applyFont();
}

void WebLinkButton::parentHierarchyChanged()
{
    juce::HyperlinkButton::parentHierarchyChanged();
    applyFont();
}
