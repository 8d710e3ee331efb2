#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one look and feel: text buttons in their three styles (idle, toggled,
// the "heroFlip" accent), flat glass-bar sliders and the corner resizer. The editor owns
// it and sets it on itself only, never as the process-wide default.
class MarloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MarloLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // The glass bar's fill proportion: linear in the raw value, whatever the slider's skew.
    static float barProportion (double value, double minimum, double maximum) noexcept;
};
