#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one look and feel: text buttons in their three styles (idle, toggled,
// the "heroFlip" accent), flat glass-bar sliders and the corner resizer. The editor owns
// it and sets it on itself only, never as the process-wide default. It carries its
// window's text scale, so two windows of different sizes each draw their own text.
class MarloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MarloLookAndFeel();

    float getTextScale() const noexcept { return textScale; }
    void setTextScale (float scale) noexcept { textScale = scale; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    // A label's own font, at the window's text scale (labels hold their fonts at scale 1).
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    // A bar on the level scale fills its whole component (no thumb indent), so its inside
    // lines up with the meter beside it, for the drawing and for the mouse.
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Alerts (a refused noise-profile file): drawn in this look, the icon inside the box
    // in the column the window keeps free for it, beside the title rather than under it.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType, int numButtons,
                                          juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // The glass bar's fill proportion: linear in the raw value, whatever the slider's skew.
    static float barProportion (double value, double minimum, double maximum) noexcept;

private:
    float textScale = 1.0f;
};

// The text scale of the window a component is in: its MarloLookAndFeel's, or 1 outside one.
float textScaleOf (const juce::Component&);
