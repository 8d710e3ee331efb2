/*
 * Gives stock JUCE widgets the editor's look: text buttons, labels, bar sliders, alert windows and
 * the corner resizer. JUCE calls these overrides while laying out or painting, and variants are
 * chosen by flags that the widgets carry in their component properties. A slider is drawn in
 * layers, with well, ticks, fill and marker under a rounded clip, then outline and texts without
 * it. The look's text scale enters through the fonts, and textScaleOf passes it on to components
 * that paint themselves.
 */
#include "ui/MarloLookAndFeel.h"

#include "ui/MarloStyle.h"
#include "ui/SmoothOutputMeter.h"
#include "ui/WidgetStyle.h"

namespace
{
// A component that never had the property set counts as false, so only the exceptions need
// marking.
bool flagOf (const juce::Component& c, const char* key)
{
    return (bool) c.getProperties().getWithDefault (key, false);
}

float clampAlpha (float a, float lo, float hi) { return juce::jlimit (lo, hi, a); }

void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom, float radius)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillRoundedRectangle (area, radius);
}

void drawShadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                       juce::Justification just, juce::Colour shadow, juce::Colour colour)
{
    // The shadow is the same text one pixel lower and must be drawn first, or it would cover the
    // letters.
    g.setColour (shadow);
    g.drawText (text, area.translated (0, 1), just, false);
    g.setColour (colour);
    g.drawText (text, area, just, false);
}

// The texts inside a horizontal bar: the title at the left, the value at the right, and
// the boxes (each text's line, one pixel more below for its shadow, two at each side) the
// marker keeps clear of.
struct BarText
{
    juce::Rectangle<int> area;
    juce::String title, value;
    juce::Font titleFont, valueFont;
    std::vector<juce::Rectangle<int>> gaps;
};

BarText barTextFor (juce::Slider& slider, juce::Rectangle<float> bar, bool small, float textScale)
{
    BarText t;
    // Leaves 9 px free at each side. Title and value share this one area and are told apart only
    // by their justification.
    t.area = juce::Rectangle<float> (bar.getX() + 9.0f, bar.getY(), juce::jmax (bar.getWidth() - 18.0f, 0.0f),
                                     bar.getHeight())
                 .toNearestInt();
    t.title = slider.getProperties().getWithDefault (UiProperty::barTitle, juce::String()).toString();
    // Uses the slider's own formatting, so the bar shows the same text as the slider would
    // elsewhere.
    t.value = slider.getTextFromValue (slider.getValue());
    t.titleFont = makeUiFont (small ? 9.5f : 10.5f, true, textScale).withExtraKerningFactor (0.07f);
    t.valueFont = makeMonoFont (small ? 10.5f : 11.5f, true, textScale);
    auto gapFor = [&t] (const juce::Font& font, const juce::String& text, bool right) {
        // The box is never wider than the text area, even when the text is.
        const int w = juce::jmin (t.area.getWidth(), (int) std::ceil (font.getStringWidthFloat (text)));
        const int h = (int) std::ceil (font.getHeight());
        const int x = right ? t.area.getRight() - w : t.area.getX();
        // For a 40 px wide text with h = 14 centred on y = 20, the box is 44 px wide and covers y
        // 13 to 28: the line itself plus one pixel for the shadow.
        return juce::Rectangle<int> (x - 2, t.area.getCentreY() - h / 2, w + 4, h + 1);
    };
    // An untitled bar gets no title box; even an empty text would yield one 4 px wide, cutting the
    // marker near the left end.
    if (t.title.isNotEmpty())
        t.gaps.push_back (gapFor (t.titleFont, t.title, false));
    t.gaps.push_back (gapFor (t.valueFont, t.value, true));
    return t;
}
} // namespace

// Sets the colours that JUCE's own drawing code looks up by id; the overrides in this class mostly
// use the palette constants directly, so changing an id here does not recolour them.
MarloLookAndFeel::MarloLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, kBgTop);
    setColour (juce::Label::textColourId, kTextPrimary);
    setColour (juce::TextButton::buttonColourId, kControlTop);
    setColour (juce::TextButton::buttonOnColourId, kAccent);
    setColour (juce::TextButton::textColourOffId, kTextSecondary);
    setColour (juce::TextButton::textColourOnId, kTextWhite);
    // The save dialog's name field.
    setColour (juce::TextEditor::backgroundColourId, kWellBg);
    setColour (juce::TextEditor::textColourId, kTextPrimary);
    setColour (juce::TextEditor::outlineColourId, kHairlineStrong);
    setColour (juce::TextEditor::focusedOutlineColourId, kAccent);
    setColour (juce::TextEditor::highlightColourId, kAccent.withAlpha ((juce::uint8) 0x66));
    setColour (juce::CaretComponent::caretColourId, kAccentBright);
}

void MarloLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();

    // The hero flag is tested first and returns, so such a button looks the same whether toggled
    // or not.
    if (flagOf (button, UiProperty::heroFlip))
    {
        // d shifts the opacity, by half as much at the bottom: hovering gives 0.46 over 0.25,
        // pressing 0.31 over 0.175.
        const float d = down ? -0.05f : (highlighted ? 0.1f : 0.0f);
        fillVertical (g, bounds, kAccent.withAlpha (clampAlpha (0.36f + d, 0.1f, 0.9f)),
                      kAccentDim.withAlpha (clampAlpha (0.2f + d / 2.0f, 0.1f, 0.9f)), 8.0f);
        WidgetStyle::outline (g, bounds, highlighted ? kAccentBright : kAccent.withAlpha ((juce::uint8) 0x99), 8.0f);
        return;
    }

    if (button.getToggleState())
    {
        const bool warn = flagOf (button, UiProperty::warnStyle);
        const auto base = warn ? kWarnAmber : kAccent;
        const auto dark = warn ? kWarnAmber.darker (0.25f) : kAccentDim;
        // m fades a disabled button that is switched on, while its hue still shows the state. At
        // rest the top becomes 0.3 * 0.35 = 0.105; the bottom would be 0.049 and is raised to the
        // floor of 0.05.
        const float m = enabled ? 1.0f : 0.35f;
        const float d = down ? -0.04f : (highlighted ? 0.07f : 0.0f);
        fillVertical (g, bounds, base.withAlpha (clampAlpha ((0.3f + d) * m, 0.05f, 0.9f)),
                      dark.withAlpha (clampAlpha ((0.14f + d / 2.0f) * m, 0.05f, 0.9f)), 7.0f);
        WidgetStyle::outline (g, bounds, base.withAlpha ((highlighted ? 0.72f : 0.56f) * m), 7.0f);
        return;
    }

    // The states move along one scale of shades: hovering takes the resting top colour as its
    // bottom, and pressing takes the resting bottom colour as its top, so the surface seems to
    // rise or sink.
    auto top = down ? kControlBot : (highlighted ? kControlHover : kControlTop);
    auto bottom = down ? kWellBg : (highlighted ? kControlTop : kControlBot);
    top = top.withAlpha ((juce::uint8) (enabled ? 0xEB : 0x73));
    bottom = bottom.withAlpha ((juce::uint8) (enabled ? 0xF5 : 0x73));
    fillVertical (g, bounds, top, bottom, 7.0f);
    WidgetStyle::outline (g, bounds, highlighted && enabled ? kHairlineStrong : kHairline, 7.0f);
}

float textScaleOf (const juce::Component& component)
{
    // getLookAndFeel also finds a look inherited from a parent, so a child needs none of its own.
    // Under any other look the text is drawn unscaled.
    if (auto* marlo = dynamic_cast<const MarloLookAndFeel*> (&component.getLookAndFeel()))
        return marlo->getTextScale();
    return 1.0f;
}

juce::Font MarloLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The size follows the button's height within limits: 26 px gives 10.92, anything from about
    // 30 px up stays at 12.5, and low buttons keep 10. The text scale is applied after these
    // limits.
    return makeUiFont (juce::jlimit (10.0f, 12.5f, 0.42f * (float) buttonHeight), true, textScale)
        .withExtraKerningFactor (0.06f);
}

void MarloLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // The order of the tests is the precedence: disabled beats everything, then the hero flag,
    // then the toggle state, and hovering matters only for a plain button that is off.
    juce::Colour colour = kTextSecondary;
    if (! button.isEnabled())
        colour = kTextDim;
    else if (flagOf (button, UiProperty::heroFlip))
        colour = kTextWhite;
    else if (button.getToggleState())
        colour = flagOf (button, UiProperty::warnStyle) ? kWarnText : kTextWhite;
    else if (highlighted)
        colour = kTextPrimary;
    g.setColour (colour);

    // 6 px at each side, down to 3 when the text needs the room (a narrow row of three).
    const auto font = getTextButtonFont (button, button.getHeight());
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));
    // A 60 px button with a 52 px text gets 4 px at each side. When the text is wider than the
    // button the difference is negative and the inset stays at 3.
    const int inset = juce::jlimit (3, 6, (button.getWidth() - textWidth) / 2);
    const juce::Rectangle<int> area (inset, 0, juce::jmax (button.getWidth() - 2 * inset, 0), button.getHeight());
    // The minimum scale of 1 rules out squeezing the letters sideways to make them fit.
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1, 1.0f);
}

juce::Font MarloLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only the height is scaled, and only in the returned copy. The label keeps its unscaled font,
    // so repeated paints do not multiply the scale.
    const auto own = label.getFont();
    return own.withHeight (scaledTextHeight (own.getHeight(), textScale));
}

float MarloLookAndFeel::barProportion (double value, double minimum, double maximum) noexcept
{
    // Written as a negated comparison so that NaN limits are caught along with an empty or
    // reversed range; each gives 0 instead of a bad division.
    if (! (maximum > minimum))
        return 0.0f;
    // On a range of -12 to 12 a value of 3 gives 15 / 24 = 0.625; values outside the range stop at
    // the ends.
    return (float) juce::jlimit (0.0, 1.0, (value - minimum) / (maximum - minimum));
}

void MarloLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float, float, float,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The pixel positions JUCE passes in are left unnamed and unused; the fill is computed from
    // the slider's value below.
    const float x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;
    const bool vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;
    const bool enabled = slider.isEnabled();
    // Horizontal bars lower than 27 px switch to smaller fonts and a tighter corner radius.
    const bool small = ! vertical && h < 27.0f;
    // A level slider takes its proportion from the output meter's own mapping, so equal decibels
    // sit at equal fractions on both. Changing one scale without the other would break that match.
    const float p = vertical && flagOf (slider, UiProperty::levelScale)
                      ? SmoothOutputMeter::fractionFor ((float) slider.getValue())
                      : barProportion (slider.getValue(), slider.getMinimum(), slider.getMaximum());
    const float r = small ? 6.0f : 7.0f;
    const juce::Rectangle<float> bar (x, y, w, h);

    g.setGradientFill (
        juce::ColourGradient::vertical (kBarWellTop, y, kBarWellBottom, y + h));
    g.fillRoundedRectangle (bar, r);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x17 : 0x0A)));
    // Nine ticks at the tenths between the ends: short lines towards the right edge of a vertical
    // bar, or rising from near the bottom of a horizontal one.
    for (int k = 1; k <= 9; ++k)
    {
        if (vertical)
            g.fillRect (juce::Rectangle<float> (x + 0.66f * w, y + (float) k * h / 10.0f, 0.3f * w, 1.0f));
        else
            g.fillRect (juce::Rectangle<float> (x + (float) k * w / 10.0f, y + h - 0.32f * h - 1.0f, 1.0f, 0.32f * h));
    }

    // Prepared before the fill because the marker needs the text boxes; the same fonts and strings
    // are used again for the final drawing.
    const auto text = barTextFor (slider, bar, small, textScale);
    const auto inner = bar.reduced (1.0f);
    {
        // Limits the rounded clip and the text gaps cut out further down to this block. Without
        // the restore at its end, the texts would be clipped away by their own gaps.
        juce::Graphics::ScopedSaveState clipState (g);
        juce::Path clip;
        // The inner shape is inset by 1 px, so its radius is 1 px smaller to stay parallel to the
        // outer corner.
        clip.addRoundedRectangle (inner, juce::jmax (r - 1.0f, 1.0f));
        g.reduceClipRegion (clip);

        if (vertical)
        {
            const float length = p * inner.getHeight();
            // y grows downwards, so a vertical fill is measured up from the bottom: with the
            // bottom at 101, a height of 100 and p = 0.25, its top edge is at 76.
            const float top = inner.getBottom() - length;
            // Less than half a pixel of fill is skipped, but the marker below is drawn even at the
            // minimum.
            if (length > 0.5f)
            {
                if (enabled)
                {
                    juce::ColourGradient fill (kAccentBright.withAlpha ((juce::uint8) 0x47), inner.getX(), 0.0f,
                                               kAccentDim.withAlpha ((juce::uint8) 0x3D), inner.getRight(), 0.0f,
                                               false);
                    fill.addColour (0.5, kAccentMid.withAlpha ((juce::uint8) 0x29));
                    g.setGradientFill (fill);
                }
                else
                    g.setColour (kOrigSilver.withAlpha ((juce::uint8) 0x1F));
                g.fillRect (juce::Rectangle<float> (inner.getX(), top, inner.getWidth(), length));
            }
            if (enabled)
            {
                // Three bands of 10, 4.4 and 2 px, all centred on the value and each brighter than
                // the last, form the glowing marker. At either end of the range the clip cuts off
                // the half that sticks out.
                g.setColour (kAccent.withAlpha ((juce::uint8) 0x33));
                g.fillRect (juce::Rectangle<float> (inner.getX(), top - 5.0f, inner.getWidth(), 10.0f));
                g.setColour (kAccentBright.withAlpha ((juce::uint8) 0x6B));
                g.fillRect (juce::Rectangle<float> (inner.getX(), top - 2.2f, inner.getWidth(), 4.4f));
                g.setColour (kTextWhite);
                g.fillRect (juce::Rectangle<float> (inner.getX() + 1.0f, top - 1.0f, inner.getWidth() - 2.0f, 2.0f));
            }
            else
            {
                // A disabled slider still shows its position, with a single dim line and no glow.
                g.setColour (kTextDim);
                g.fillRect (juce::Rectangle<float> (inner.getX() + 2.0f, top - 1.0f, inner.getWidth() - 4.0f, 2.0f));
            }
        }
        else
        {
            const float length = p * inner.getWidth();
            if (length > 0.5f)
            {
                const juce::Rectangle<float> filled (inner.getX(), inner.getY(), length, inner.getHeight());
                if (enabled)
                {
                    juce::ColourGradient fill = juce::ColourGradient::vertical (
                        kAccentBright.withAlpha ((juce::uint8) 0x4F), inner.getY(),
                        kAccentDim.withAlpha ((juce::uint8) 0x40), inner.getBottom());
                    fill.addColour (0.55, kAccentMid.withAlpha ((juce::uint8) 0x29));
                    g.setGradientFill (fill);
                }
                else
                    g.setColour (kOrigSilver.withAlpha ((juce::uint8) 0x1F));
                g.fillRect (filled);
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x38 : 0x0F)));
                // A one pixel highlight along the top of the filled part, fainter when the slider
                // is disabled.
                g.fillRect (filled.withHeight (1.0f));
            }
            // Held 1.5 px inside the ends so that the 2 px core stays whole: with inner starting
            // at x = 1, the minimum puts the marker at 2.5 and its core at 1.5 to 3.5. The fill
            // keeps its true length. The gaps are cut only after the fill is drawn, so the fill
            // runs on behind the texts.
            const float marker = juce::jlimit (inner.getX() + 1.5f, inner.getRight() - 1.5f, inner.getX() + length);
            // The marker leaves a gap behind the texts, so no glyph is ever hidden under it.
            for (const auto& gap : text.gaps)
                g.excludeClipRegion (gap);
            if (enabled)
            {
                g.setColour (kAccent.withAlpha ((juce::uint8) 0x2E));
                g.fillRect (juce::Rectangle<float> (marker - 6.0f, inner.getY(), 12.0f, inner.getHeight()));
                g.setColour (kAccentBright.withAlpha ((juce::uint8) 0x66));
                g.fillRect (juce::Rectangle<float> (marker - 2.5f, inner.getY(), 5.0f, inner.getHeight()));
                g.setColour (kTextWhite);
                g.fillRect (juce::Rectangle<float> (marker - 1.0f, inner.getY() + 1.0f, 2.0f, inner.getHeight() - 2.0f));
            }
            else
            {
                g.setColour (kTextDim);
                g.fillRect (juce::Rectangle<float> (marker - 1.0f, inner.getY() + 2.0f, 2.0f, inner.getHeight() - 4.0f));
            }
        }
    }

    // A drag keeps the strong outline even when the pointer leaves the slider.
    const bool hot = slider.isMouseOverOrDragging();
    WidgetStyle::outline (g, bar, ! enabled ? kHairlineDim : (hot ? kHairlineStrong : kHairline), r);

    // Title and value are written only inside horizontal bars.
    if (vertical)
        return;
    if (text.title.isNotEmpty())
    {
        g.setFont (text.titleFont);
        drawShadowedText (g, text.title, text.area, juce::Justification::centredLeft,
                          juce::Colours::black.withAlpha ((juce::uint8) 0xBF), enabled ? kTextSecondary : kTextDim);
    }
    // The value is drawn even without a title, and a disabled slider keeps it a step brighter than
    // its title so that it can still be read.
    g.setFont (text.valueFont);
    drawShadowedText (g, text.value, text.area, juce::Justification::centredRight,
                      juce::Colours::black.withAlpha ((juce::uint8) 0xD9), enabled ? kTextWhite : kTextMuted);
}

juce::Slider::SliderLayout MarloLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);
    // The base layout insets a vertical slider at both ends for its thumb. Taking the full height
    // instead makes the drawn scale span the whole component, as the fill and marker expect.
    if (slider.isVertical() && flagOf (slider, UiProperty::levelScale))
        layout.sliderBounds = slider.getLocalBounds();
    return layout;
}

juce::AlertWindow* MarloLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType icon,
                                                        int numButtons, juce::Component* associatedComponent)
{
    // The base class builds the window with its buttons and keys; only look and text colour are
    // changed here, and the caller receives the window as the base class returned it.
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon, numButtons,
                                                            associatedComponent);
    // The window sits on the desktop, outside the editor: it draws in this look only when
    // told (a component holds its look and feel weakly, so the editor may close first).
    window->setLookAndFeel (this);
    window->setColour (juce::AlertWindow::textColourId, kTextPrimary);
    return window;
}

// The alert window asks for these three fonts when it lays itself out, so a larger text scale also
// makes it measure and wrap its text at that size.
juce::Font MarloLookAndFeel::getAlertWindowTitleFont() { return makeUiFont (15.0f, true, textScale); }
juce::Font MarloLookAndFeel::getAlertWindowMessageFont() { return makeUiFont (13.0f, false, textScale); }
juce::Font MarloLookAndFeel::getAlertWindowFont() { return makeUiFont (12.0f, false, textScale); }

void MarloLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                     juce::TextLayout& textLayout)
{
    // A window of its own, opaque and square: no corner is left unpainted.
    const auto box = alert.getLocalBounds().toFloat();
    // The dialog colour is forced to full opacity, so nothing behind the window can show through.
    g.fillAll (kDialogBg.withAlpha (1.0f));
    WidgetStyle::outline (g, box, kAccent.withAlpha ((juce::uint8) 0x8C), 0.0f);

    // The window lays its text out from x = 80 when it has an icon (its own fixed column)
    // and 30 down; the icon fills that column's top, inside the box.
    constexpr int iconColumn = 80, textTop = 30;
    const bool hasIcon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;
    if (hasIcon)
    {
        // The icon covers x 24 to 58 and y 28 to 62, which leaves 22 px before the text column at
        // 80.
        const juce::Rectangle<float> icon (24.0f, (float) textTop - 2.0f, 34.0f, 34.0f);
        const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
        juce::Path shape;
        if (warning)
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(),
                               icon.getBottom());
        else
            shape.addEllipse (icon);
        g.setColour (warning ? kWarnAmber : kAccent);
        g.fillPath (shape.createPathWithRoundedCorners (4.0f));
        g.setColour (kBgTop);
        // The mark keeps a scale of 1 because the icon around it has a fixed size; a scaled glyph
        // could outgrow it.
        g.setFont (makeUiFont (18.0f, true, 1.0f));
        // Any type other than a warning or an information box gets the question mark.
        const auto mark = warning ? "!" : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i"
                                                                                                     : "?";
        // A triangle is widest at its base, so the exclamation mark is centred in the part below
        // the top 8 px.
        g.drawText (mark, icon.withTrimmedTop (warning ? 8.0f : 0.0f), juce::Justification::centred, false);
    }
    const float left = hasIcon ? (float) iconColumn : 0.0f;
    // With an icon the text has 16 px free at its right: a 400 px wide box gives it x 80 to 384.
    // Without one it gets the full width, and the layout's own justification places it.
    textLayout.draw (g, juce::Rectangle<float> (left, (float) textTop, box.getWidth() - left - (hasIcon ? 16.0f : 0.0f),
                                                box.getHeight() - (float) textTop));
}

void MarloLookAndFeel::drawCornerResizer (juce::Graphics& g, int wi, int hi, bool isMouseOver, bool isMouseDragging)
{
    const float w = (float) wi, h = (float) hi;
    g.setColour (isMouseOver || isMouseDragging ? kAccentBright : kTextDim.withAlpha ((juce::uint8) 0x8C));
    // Three parallel diagonals across the bottom right corner, each cutting both edges k px from
    // it; the first joins (w - 4, h) to (w, h - 4).
    for (const float k : { 4.0f, 8.0f, 12.0f })
        g.drawLine (w - k, h, w, h - k, 1.3f);
}
