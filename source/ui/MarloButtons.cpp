/*
 * Paints the editor's self-drawn buttons from plain shapes, with shared helpers for gradients,
 * lamps and rounded strokes. Each paintButton reads the button's state afresh, whether toggle
 * state, hover, press or a public field such as isOpen, and keeps nothing between paints. Code
 * that changes one of those public fields therefore has to see that a repaint follows. Backgrounds
 * go down first, then lamps, text or icons on top.
 */
#include "ui/MarloButtons.h"

#include "ui/MarloLookAndFeel.h"
#include "ui/MarloStyle.h"
#include "ui/WidgetStyle.h"

#include <cmath>

namespace
{
void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom, float radius)
{
    // The gradient runs over exactly the filled area's height, so both end colours are reached
    // whatever the button's size.
    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillRoundedRectangle (area, radius);
}

void disc (juce::Graphics& g, float cx, float cy, float diameter, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}

// The stroke is centred on the given diameter, so the ring reaches half the thickness further out:
// diameter 6.4 with thickness 1.3 measures 7.7 across.
void ring (juce::Graphics& g, float cx, float cy, float diameter, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter, thickness);
}

void strokeRounded (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    // The path stays open, since its users stroke it as chevrons and arrowheads; an empty list
    // gives an empty path.
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    return p;
}

// The cast picks the Colour::withAlpha overload that takes 0 to 255; the float overload expects 0
// to 1.
juce::Colour withByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }
} // namespace

//== HeaderPillButton ========================================================
HeaderPillButton::HeaderPillButton (const juce::String& on, const juce::String& off, bool warnStyle)
    : juce::Button (on), onText (on), offText (off), warn (warnStyle)
{
    // JUCE flips the toggle state on a click, and paintButton takes both the colours and the
    // choice of text from that state.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HeaderPillButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    // A radius of half the height makes the ends full semicircles.
    const float h = bounds.getHeight(), w = bounds.getWidth(), cy = h / 2.0f, r = h / 2.0f;
    const bool on = getToggleState();

    if (on)
    {
        const auto base = warn ? kWarnAmber : kAccent;
        fillVertical (g, bounds, withByte (base, highlighted ? 0x57 : 0x40), withByte (base.darker (0.3f), 0x1F), r);
        WidgetStyle::outline (g, bounds, withByte (base, highlighted ? 0xB8 : 0x80), r);
        // The larger, fainter disc under the solid one reads as the lamp's glow, so it has to be
        // drawn first.
        disc (g, 12.0f, cy, 10.4f, withByte (base, 0x73));
        disc (g, 12.0f, cy, 6.4f, warn ? kWarnText : kAccentBright);
    }
    else
    {
        g.setColour (highlighted ? withByte (kControlHover, 0xBF) : withByte (juce::Colours::white, 0x08));
        g.fillRoundedRectangle (bounds, r);
        WidgetStyle::outline (g, bounds, highlighted ? kHairlineStrong : kHairline, r);
        ring (g, 12.0f, cy, 6.4f, 1.3f, kTextMuted);
    }

    g.setFont (makeUiFont (10.5f, true, textScaleOf (*this)).withExtraKerningFactor (0.07f));
    g.setColour (on ? (warn ? kWarnText : kTextWhite) : (highlighted ? kTextPrimary : kTextMuted));
    // The text is centred in what is left after 21 px for the lamp and 8 px at the right: a 90 px
    // pill leaves 61 px. The limit at 0 keeps a very narrow pill from getting a negative width.
    g.drawText (on ? onText : offText, juce::Rectangle<float> (21.0f, 0.0f, juce::jmax (w - 29.0f, 0.0f), h),
                juce::Justification::centred, false);
}

//== PresetTriggerButton =====================================================
PresetTriggerButton::PresetTriggerButton() : juce::Button ({}) {}

void PresetTriggerButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight(), cy = h / 2.0f;

    if (highlighted || isOpen)
    {
        // An open browser takes precedence over hovering and keeps the stronger tint even when the
        // pointer has left.
        g.setColour (withByte (juce::Colours::white, isOpen ? 0x14 : 0x0A));
        g.fillRect (getLocalBounds());
    }

    g.setColour (kHairlineDim);
    // Hairlines at both sides stop 4 px short of the top and bottom, separating the field from its
    // neighbours.
    g.fillRect (juce::Rectangle<float> (0.0f, 4.0f, 1.0f, juce::jmax (h - 8.0f, 0.0f)));
    g.fillRect (juce::Rectangle<float> (w - 1.0f, 4.0f, 1.0f, juce::jmax (h - 8.0f, 0.0f)));

    disc (g, 14.0f, cy, 10.0f, withByte (dotColour, 0x59));
    disc (g, 14.0f, cy, 6.4f, dotColour);

    g.setFont (makeUiFont (12.0f, true, textScaleOf (*this)));
    g.setColour (kTextPrimary);
    // 25 px at the left clear the dot and 24 px at the right clear the chevron. A long name is
    // squeezed or shortened to fit the single line.
    g.drawFittedText (presetName, juce::Rectangle<float> (25.0f, 0.0f, juce::jmax (w - 49.0f, 0.0f), h).toNearestInt(),
                      juce::Justification::centredLeft, 1);

    g.setColour (isOpen ? kAccentBright : kTextMuted);
    strokeRounded (g, polyline ({ { w - 16.6f, cy - 1.6f }, { w - 13.0f, cy + 2.0f }, { w - 9.4f, cy - 1.6f } }), 1.5f);
}

//== ModuleTitleButton =======================================================
ModuleTitleButton::ModuleTitleButton (const juce::String& titleText) : juce::Button (titleText), title (titleText)
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ModuleTitleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight(), cy = h / 2.0f;
    const bool on = getToggleState();

    if (on)
    {
        fillVertical (g, bounds, withByte (kAccent, highlighted ? 0x5C : 0x47),
                      withByte (kAccentDim, highlighted ? 0x30 : 0x21), 7.0f);
        WidgetStyle::outline (g, bounds, highlighted ? withByte (kAccentBright, 0xA6) : withByte (kAccent, 0x6B), 7.0f);
    }
    else
    {
        g.setColour (highlighted ? withByte (kControlHover, 0xA6) : withByte (juce::Colours::white, 0x08));
        g.fillRoundedRectangle (bounds, 7.0f);
        WidgetStyle::outline (g, bounds, kHairlineDim, 7.0f);
    }

    const auto font = makeUiFont (11.5f, true, textScaleOf (*this)).withExtraKerningFactor (0.08f);
    // Measured with the same kerned and scaled font that draws the title; any other font would put
    // the lamp and title off centre.
    const float tw = std::ceil (font.getStringWidthFloat (title));
    // Lamp and title are centred as one group, with 13 px from the lamp's left edge to the text.
    // For w = 160 and tw = 67, x0 is 40, the lamp's centre 43 and the text starts at 53.
    const float x0 = w / 2.0f - (13.0f + tw) / 2.0f;
    if (on)
    {
        disc (g, x0 + 3.0f, cy, 10.0f, withByte (kAccent, 0x73));
        disc (g, x0 + 3.0f, cy, 6.0f, kAccentBright);
    }
    else
        ring (g, x0 + 3.0f, cy, 6.0f, 1.3f, kTextMuted);

    g.setFont (font);
    g.setColour (on ? kTextWhite : kTextMuted);
    // The start is rounded to a whole pixel, and 6 px of spare width keep that rounding from
    // cutting the last letter.
    g.drawText (title, juce::Rectangle<float> ((float) juce::roundToInt (x0 + 13.0f), 0.0f, tw + 6.0f, h),
                juce::Justification::centredLeft, false);
}

//== IconButton ==============================================================
IconButton::IconButton (Kind k) : juce::Button ("icon"), kind (k)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight(), cx = w / 2.0f, cy = h / 2.0f;
    const bool enabled = isEnabled();
    // These three kinds have a permanent box; the arrows get a background only while hovered or
    // pressed.
    const bool boxed = kind == Kind::Undo || kind == Kind::Redo || kind == Kind::Settings;
    const bool arrow = kind == Kind::Prev || kind == Kind::Next;

    if (boxed)
    {
        // A press wins over hovering, and hovering brightens the box only while the button is
        // enabled.
        auto top = down ? kControlBot : (highlighted && enabled ? kControlHover : kControlTop);
        auto bottom = down ? kWellBg : (highlighted && enabled ? kControlTop : kControlBot);
        fillVertical (g, bounds, withByte (top, enabled ? 0xE6 : 0x66), withByte (bottom, enabled ? 0xF2 : 0x66), 8.0f);
        WidgetStyle::outline (g, bounds, highlighted && enabled ? kHairlineStrong : kHairline, 8.0f);
    }
    else if (arrow && (highlighted || down))
    {
        g.setColour (withByte (juce::Colours::white, down ? 0x1A : 0x0F));
        g.fillRoundedRectangle (bounds.reduced (1.0f), 6.0f);
    }

    const auto iconColour = ! enabled ? kTextDim : (highlighted || down ? kTextWhite : kTextSecondary);
    g.setColour (iconColour);

    if (arrow)
    {
        // s mirrors one shape about the centre: the tip lies at cx + 2.2 * s, so Prev points left
        // and Next right.
        const float s = kind == Kind::Prev ? -1.0f : 1.0f;
        strokeRounded (g, polyline ({ { cx - 2.2f * s, cy - 4.2f }, { cx + 2.2f * s, cy }, { cx - 2.2f * s, cy + 4.2f } }),
                       1.6f);
    }
    else if (kind == Kind::Undo || kind == Kind::Redo)
    {
        // The same mirroring serves both history icons; with s = -1 the arrowhead's tip is at cx -
        // 5.2, to the left.
        const float s = kind == Kind::Undo ? -1.0f : 1.0f;
        juce::Path body;
        body.startNewSubPath (cx + 4.2f * s, cy - 2.0f);
        body.lineTo (cx - 1.4f * s, cy - 2.0f);
        // Both control points share one x, which makes the curve a round U-turn from the upper
        // line, at cy - 2, to the lower one, at cy + 4.4.
        body.cubicTo (cx - 5.4f * s, cy - 2.0f, cx - 5.4f * s, cy + 4.4f, cx - 1.4f * s, cy + 4.4f);
        body.lineTo (cx + 2.2f * s, cy + 4.4f);
        strokeRounded (g, body, 1.6f);
        strokeRounded (g, polyline ({ { cx + 2.1f * s, cy - 4.8f }, { cx + 5.2f * s, cy - 2.0f }, { cx + 2.1f * s, cy + 0.8f } }),
                       1.6f);
    }
    else if (kind == Kind::Settings)
    {
        // Polar to pixel coordinates around the icon's centre; as y grows downwards, angles run
        // clockwise from the right.
        auto at = [cx, cy] (float radius, float degrees) {
            const float a = juce::degreesToRadians (degrees);
            return juce::Point<float> (cx + radius * std::cos (a), cy + radius * std::sin (a));
        };
        juce::Path gear;
        gear.startNewSubPath (at (5.3f, 0.0f));
        for (int k = 0; k < 8; ++k)
        {
            // Each pass adds one tooth in a 45 degree sector. For k = 1 the outer edge runs from
            // 51.3 to 61.2 degrees at radius 7.2, then the path drops to radius 5.3 at 69.3 and
            // follows the root to 85.5.
            const float base = 45.0f * (float) k;
            gear.lineTo (at (7.2f, base + 6.3f));
            gear.lineTo (at (7.2f, base + 16.2f));
            gear.lineTo (at (5.3f, base + 24.3f));
            gear.lineTo (at (5.3f, base + 40.5f));
        }
        gear.closeSubPath();
        g.strokePath (gear, juce::PathStrokeType (1.35f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        ring (g, cx, cy, 4.6f, 1.35f, iconColour);

        if (showBadge)
        {
            // The badge lies 2 px inside the right edge and is drawn after the gear; its rim in
            // the background colour separates the two.
            const juce::Rectangle<float> badge (w - 8.5f, 2.5f, 6.5f, 6.5f);
            g.setColour (kAccentBright);
            g.fillEllipse (badge);
            g.setColour (kBgTop);
            g.drawEllipse (badge, 1.0f);
        }
    }
}
