#pragma once

#include "ui/DeEssXYPad.h"
#include "ui/MarloButtons.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// The controls of the module cards and the header, each built from the typed parameter it
// changes (a parameter that does not exist does not compile) and each offering the host's
// menu for its parameters on a right-click, as a well-behaved plug-in does.

namespace HostParameterMenu
{
// Shows the host's menu for `parameters` at `position` (in the control's coordinates):
// the host's own menu for one parameter, one submenu per parameter for several. Nothing
// happens when the window has no host context (a standalone app, a host without menus).
void show (juce::Component& control, const std::vector<juce::AudioProcessorParameter*>& parameters,
           juce::Point<int> position);
} // namespace HostParameterMenu

// What every control that changes parameters tells: which ones (for the host's menu).
class ParameterControl
{
public:
    virtual ~ParameterControl() = default;

    void setMenuParameters (std::vector<juce::AudioProcessorParameter*> parameters)
    {
        menuParameters = std::move (parameters);
    }
    const std::vector<juce::AudioProcessorParameter*>& getMenuParameters() const noexcept { return menuParameters; }

protected:
    std::vector<juce::AudioProcessorParameter*> menuParameters;
};

// A control whose right-click opens the host's menu and never reaches the control itself
// (a slider would start a drag, a button would click).
template <typename Control>
class WithHostMenu : public Control,
                     public ParameterControl
{
public:
    using Control::Control;

    void mouseDown (const juce::MouseEvent& e) override
    {
        menuGesture = e.mods.isPopupMenu();
        if (menuGesture)
            HostParameterMenu::show (*this, this->menuParameters, e.getPosition());
        else
            Control::mouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! menuGesture)
            Control::mouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! std::exchange (menuGesture, false))
            Control::mouseUp (e);
    }
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            Control::mouseDoubleClick (e);
    }

private:
    bool menuGesture = false;
};

// A glass bar bound to its parameter; its title is drawn inside the bar. Double-click (or
// Alt-click) returns it to the parameter's default.
class ParameterBar : public WithHostMenu<juce::Slider>
{
public:
    ParameterBar (juce::RangedAudioParameter&, const juce::String& title, const juce::String& tip, juce::UndoManager*);

    void setTitle (const juce::String& title);
    // Horizontal (the glass bar) or vertical, with the cursor to match.
    void setVertical (bool vertical);
    // Upright, the value on the output meter's level scale (the ceiling beside the meter).
    void setOnLevelScale (bool onLevelScale);

    double valueToProportionOfLength (double value) override;
    double proportionOfLengthToValue (double proportion) override;

    juce::RangedAudioParameter& parameter;

private:
    juce::SliderParameterAttachment attachment;
};

// A switch chip bound to its parameter; "warn" draws it in amber while on.
class ParameterToggle : public WithHostMenu<juce::TextButton>
{
public:
    ParameterToggle (juce::AudioParameterBool&, const juce::String& buttonText, const juce::String& tip, bool warn,
                     juce::UndoManager*);

private:
    juce::ButtonParameterAttachment attachment;
};

// A button whose click sets a parameter (or applies a level mode); its light shows the
// current choice and is written by its card's refresh.
class ChoiceButton : public WithHostMenu<juce::TextButton>
{
public:
    ChoiceButton (juce::RangedAudioParameter& shown, const juce::String& buttonText, const juce::String& tip);
};

// A module card's title, bound to the module's switch.
class ModuleSwitch : public WithHostMenu<ModuleTitleButton>
{
public:
    ModuleSwitch (juce::AudioParameterBool&, const juce::String& name, const juce::String& tip, juce::UndoManager*);

private:
    juce::ButtonParameterAttachment attachment;
};

// A header pill bound to its switch.
class HeaderSwitch : public WithHostMenu<HeaderPillButton>
{
public:
    HeaderSwitch (juce::AudioParameterBool&, const juce::String& onLabel, const juce::String& offLabel, bool warnStyle,
                  const juce::String& tip, juce::UndoManager*);

private:
    juce::ButtonParameterAttachment attachment;
};

// The de-ess pad, whose right-click offers the menus of the two values it drags.
using DeEssPad = WithHostMenu<DeEssXYPad>;

// Labels: a caption above or beside a value, and a readout whose text the refresh writes.
// Their fonts are held at scale 1; the look and feel draws them at the window's scale.
void styleCaption (juce::Label&, const juce::String& text);
void styleReadout (juce::Label&, juce::Colour);
