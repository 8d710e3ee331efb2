/*
 * Binds sliders and buttons to plug-in parameters and gives them the host's context menu. Apart
 * from ChoiceButton, whose click is left to its owner, each control's constructor first builds an
 * attachment that ties the widget to its parameter, then sets its look and registers the parameter
 * for the menu. A right-click reaches HostParameterMenu::show, which finds the enclosing editor
 * and asks its host context for the menus. ParameterBar keeps its title and scale mode as
 * component properties.
 */
#include "editor/CardControls.h"

#include "ui/MarloStyle.h"
#include "ui/SmoothOutputMeter.h"

namespace HostParameterMenu
{
void show (juce::Component& control, const std::vector<juce::AudioProcessorParameter*>& parameters,
           juce::Point<int> position)
{
    // The control can be the editor itself, and findParentComponentOfClass searches only
    // ancestors, so the cast comes first.
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&control);
    if (editor == nullptr)
        editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr || parameters.empty())
        return;
    auto* host = editor->getHostContext();
    if (host == nullptr)
        return;

    const auto inEditor = editor->getLocalPoint (&control, position);
    if (parameters.size() == 1)
    {
        // The native menu takes its position relative to the editor, not the control.
        if (auto menu = host->getContextMenuForParameter (parameters.front()))
            menu->showNativeMenu (inEditor);
        return;
    }
    juce::PopupMenu combined;
    // Each host menu becomes a JUCE menu so that it can hang under its parameter's name.
    // Parameters without a menu are skipped, which can leave combined empty.
    for (auto* parameter : parameters)
        if (auto menu = host->getContextMenuForParameter (parameter))
            combined.addSubMenu (parameter->getName (64), menu->getEquivalentPopupMenu());
    // withTargetScreenArea must follow withTargetComponent, which sets the area to the whole
    // control. The 1 by 1 pixel area makes the menu open at the click.
    if (combined.getNumItems() > 0)
        combined.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control).withTargetScreenArea (
            { editor->localPointToGlobal (inEditor), editor->localPointToGlobal (inEditor + juce::Point<int> (1, 1)) }));
}
} // namespace HostParameterMenu

ParameterBar::ParameterBar (juce::RangedAudioParameter& p, const juce::String& title, const juce::String& tip,
                            juce::UndoManager* undo)
    : parameter (p), attachment (p, *this, undo)
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setVertical (false);
    setTitle (title);
    setTooltip (tip);
    // getDefaultValue is normalised to 0..1 while the slider works in the parameter's own units,
    // hence the conversion.
    setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()), juce::ModifierKeys::altModifier);
    setMenuParameters ({ &p });
}

void ParameterBar::setTitle (const juce::String& title)
{
    if (getProperties()[UiProperty::barTitle].toString() != title)
    {
        getProperties().set (UiProperty::barTitle, title);
        repaint();
    }
}

void ParameterBar::setVertical (bool vertical)
{
    setSliderStyle (vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
    setMouseCursor (vertical ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor);
}

void ParameterBar::setOnLevelScale (bool onLevelScale)
{
    getProperties().set (UiProperty::levelScale, onLevelScale);
    resized(); // the slider keeps the look and feel's layout for its bounds: ask for it anew
    repaint();
}

// Upright on the level scale a drag follows the meter's scale, so the value under the mouse
// is the level the meter shows at that height.
double ParameterBar::valueToProportionOfLength (double value)
{
    if (isVertical() && (bool) getProperties()[UiProperty::levelScale])
        return SmoothOutputMeter::fractionFor ((float) value);
    return juce::Slider::valueToProportionOfLength (value);
}

double ParameterBar::proportionOfLengthToValue (double proportion)
{
    // Has to stay the inverse of valueToProportionOfLength, or the bar would drift from the mouse.
    // The meter's scale can reach past the parameter's range, so the level is clamped: with a
    // range of -6 to 0, a height that reads -20 gives -6.
    if (isVertical() && (bool) getProperties()[UiProperty::levelScale])
        return juce::jlimit (getMinimum(), getMaximum(), (double) SmoothOutputMeter::dbForFraction ((float) proportion));
    return juce::Slider::proportionOfLengthToValue (proportion);
}

ParameterToggle::ParameterToggle (juce::AudioParameterBool& p, const juce::String& buttonText, const juce::String& tip,
                                  bool warn, juce::UndoManager* undo)
    : attachment (p, *this, undo)
{
    setButtonText (buttonText);
    // The attachment passes on the button's toggle state, so a click has to flip that state to
    // change the parameter.
    setClickingTogglesState (true);
    setTooltip (tip);
    if (warn)
        getProperties().set (UiProperty::warnStyle, true);
    setMenuParameters ({ &p });
}

// The parameter serves only the host's menu here; nothing in the constructor makes a click change
// it.
ChoiceButton::ChoiceButton (juce::RangedAudioParameter& shown, const juce::String& buttonText, const juce::String& tip)
{
    setButtonText (buttonText);
    setTooltip (tip);
    setMenuParameters ({ &shown });
}

ModuleSwitch::ModuleSwitch (juce::AudioParameterBool& p, const juce::String& name, const juce::String& tip,
                            juce::UndoManager* undo)
    : WithHostMenu<ModuleTitleButton> (name), attachment (p, *this, undo)
{
    setTooltip (tip);
    setMenuParameters ({ &p });
}

HeaderSwitch::HeaderSwitch (juce::AudioParameterBool& p, const juce::String& onLabel, const juce::String& offLabel,
                            bool warnStyle, const juce::String& tip, juce::UndoManager* undo)
    : WithHostMenu<HeaderPillButton> (onLabel, offLabel, warnStyle), attachment (p, *this, undo)
{
    setTooltip (tip);
    setMenuParameters ({ &p });
}

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, kTextMuted);
    label.setFont (makeUiFont (9.5f, true, 1.0f).withExtraKerningFactor (0.08f));
}

void styleReadout (juce::Label& label, juce::Colour colour)
{
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({ 1, 2, 1, 2 }); // numbers use the width they are given
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (makeMonoFont (11.0f, true, 1.0f));
}
