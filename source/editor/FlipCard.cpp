/*
 * Builds the card with the view switch button and its hint. A click only calls onFlip; the owner
 * changes the view and reports back through setFineTuneView(), which sets both texts. resized()
 * places the two children from placesFor().
 */
#include "editor/FlipCard.h"

#include "ui/MarloStyle.h"

#include <algorithm>

FlipCard::FlipCard()
{
    // The card's bare area lets clicks through, while its children still receive them.
    setInterceptsMouseClicks (false, true);
    flipButton.getProperties().set (UiProperty::heroFlip, true);
    flipButton.setTooltip ("Switch between the easy Simple View and the extra fine-tuning controls.");
    flipButton.onClick = [this] {
        // Looked up at click time, so the owner can set it after construction.
        if (onFlip)
            onFlip();
    };
    hintLabel.setJustificationType (juce::Justification::centred);
    hintLabel.setColour (juce::Label::textColourId, kTextMuted);
    hintLabel.setFont (makeUiFont (10.5f, false, 1.0f));
    for (juce::Component* c : std::initializer_list<juce::Component*> { &flipButton, &hintLabel })
    {
        c->setBufferedToImage (true);
        addAndMakeVisible (*c);
    }
    setFineTuneView (false);
}

void FlipCard::setFineTuneView (bool fine)
{
    // The button names the view a click leads to, not the one shown.
    const auto text = fine ? "SIMPLE VIEW" : "FINE-TUNE MODE";
    if (flipButton.getButtonText() != text)
        flipButton.setButtonText (text);
    hintLabel.setText (fine ? "Showing pro controls on all modules" : "Flip all modules to pro controls",
                       juce::dontSendNotification);
}

FlipCard::Places FlipCard::placesFor (juce::Rectangle<int> b) noexcept
{
    const int ih = std::max (b.getHeight() - 16, 0);
    const int bh = std::min (ih, 56);
    // In a card 79 high, ih is 63, the block is 56 and starts at 3 + 8 = 11; the button gets 34
    // and the hint 56 - 34 - 5 = 17. At height 40 the button takes all 24 and the hint is empty.
    const int by = b.getY() + (ih - bh) / 2 + 8;
    const int bb = std::min (ih, 34);
    const int fw = std::max (b.getWidth() - 22, 0);
    const int hintGap = std::min (bh - bb, 5);
    return { { b.getX() + 11, by, fw, bb }, { b.getX() + 11, by + bb + hintGap, fw, bh - bb - hintGap } };
}

void FlipCard::resized()
{
    const auto places = placesFor (getLocalBounds());
    flipButton.setBounds (places.button);
    hintLabel.setBounds (places.hint);
}
