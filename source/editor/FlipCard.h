#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The card under the output card that switches every module between the simple and the
// fine-tune view: the accent ("heroFlip") button and a hint below it.
class FlipCard : public juce::Component
{
public:
    FlipCard();

    // Called when the button is clicked; the editor flips the view.
    std::function<void()> onFlip;

    // The texts of the view shown now.
    void setFineTuneView (bool fineTuneView);

    // The button and the hint as a block centred in the card: 8 px margins above and
    // below, the button up to 34 high, a gap of up to 5, the hint in the rest of 56.
    struct Places
    {
        juce::Rectangle<int> button, hint;
    };
    static Places placesFor (juce::Rectangle<int> bounds) noexcept;

    void resized() override;

    juce::TextButton flipButton;
    juce::Label hintLabel;
};
