/*
 * Builds, lays out and paints two overlays that dim whatever lies behind them: a settings panel
 * hung under an anchor rectangle, and a centred about card. In each, resized() computes the
 * rectangle, paint() draws into it, and mouseDown() closes when a press lands outside it. Design
 * sizes are multiplied by the text scale and rounded to whole pixels, so paint() and resized()
 * have to use the same measures to stay aligned. Button clicks go out through the callbacks given
 * at construction, and setAnchorBounds() brings the editor's state back in.
 */
#include "ui/SettingsPopoverOverlay.h"

#include "ui/MarloLogo.h"
#include "ui/MarloLookAndFeel.h"
#include "ui/MarloStyle.h"
#include "ui/WidgetStyle.h"
#include "update/WebLinks.h"

#include <cmath>

namespace
{
int nearest (float v)
{
    return juce::roundToInt (v);
}

// Shadow, fill and outline go down in that order: the shadow is the same shape moved down by
// shadowDrop, so the fill must cover it, and the outline must come last to stay visible.
void paintPanel (juce::Graphics& g, juce::Rectangle<float> p, float radius, float shadowDrop, juce::uint8 shadowAlpha,
                 juce::Colour fill, juce::uint8 outlineAlpha, float outline)
{
    g.setColour (juce::Colours::black.withAlpha (shadowAlpha));
    g.fillRoundedRectangle (p.translated (0.0f, shadowDrop), radius);
    g.setColour (fill);
    g.fillRoundedRectangle (p, radius);
    WidgetStyle::outline (g, p, kAccent.withAlpha (outlineAlpha), radius, outline);
}
} // namespace

SettingsPopoverOverlay::SettingsPopoverOverlay (std::function<void (int, int)> scale, std::function<void()> folder,
                                                std::function<void()> resetAll, std::function<void()> toggleView,
                                                std::function<void()> toggleTips, std::function<void()> checkUpdates,
                                                std::function<void()> close)
    // clang-format off
    : onScale (std::move (scale))
    , onOpenPresetsFolder (std::move (folder))
    , onResetAll (std::move (resetAll))
    , onToggleView (std::move (toggleView))
    , onToggleHoverTips (std::move (toggleTips))
    , onCheckForUpdates (std::move (checkUpdates))
    , onClose (std::move (close))
// clang-format on
{
    // Makes a click handler for one window size. w and h are captured by value because the handler
    // runs long after this call has returned. The size is reported before the close.
    const auto sizeChoice = [this] (int w, int h) {
        return [this, w, h] {
            if (onScale)
                onScale (w, h);
            if (onClose)
                onClose();
        };
    };
    // These widths are the centres of the ranges that setAnchorBounds() tests to light a button,
    // so change both together.
    compact.onClick = sizeChoice (940, 538);
    defaultSize.onClick = sizeChoice (1140, 652);
    large.onClick = sizeChoice (1360, 778);
    studio.onClick = sizeChoice (1680, 960);
    viewSwitch.onClick = [this] { closeAfter (onToggleView); };
    presetsFolder.onClick = [this] { closeAfter (onOpenPresetsFolder); };
    reset.onClick = [this] { closeAfter (onResetAll); };
    // Hover tips and the update check leave the panel open, unlike the actions that go through
    // closeAfter().
    hoverTips.onClick = [this] {
        if (onToggleHoverTips)
            onToggleHoverTips();
    };
    updates.onClick = [this] {
        if (onCheckForUpdates)
            onCheckForUpdates();
    };
    for (auto* b : { &compact, &defaultSize, &large, &studio, &viewSwitch, &hoverTips, &presetsFolder, &reset, &updates })
    {
        // A click must not flip the lit state by itself; setAnchorBounds() sets it from the
        // editor's real state.
        b->setClickingTogglesState (false);
        addAndMakeVisible (*b);
    }
}

// Runs the action first, then closes. Either callback may be empty, and a missing action still
// closes the panel.
void SettingsPopoverOverlay::closeAfter (const std::function<void()>& action)
{
    if (action)
        action();
    if (onClose)
        onClose();
}

void SettingsPopoverOverlay::setText (juce::TextButton& b, const juce::String& text)
{
    if (b.getButtonText() != text)
        b.setButtonText (text);
}

// Takes the anchor in this overlay's coordinates. Call it again whenever the window width, view or
// tips setting changes, since the labels and lit buttons are refreshed here.
void SettingsPopoverOverlay::setAnchorBounds (juce::Rectangle<int> anchor, int editorWidth, bool fineTuneView,
                                              bool hoverTipsOn)
{
    anchorBounds = anchor;
    shownWidth = editorWidth;
    fineTune = fineTuneView;
    tipsOn = hoverTipsOn;
    // The ranges do not overlap: 861 to 1019 lights Compact, 1051 to 1229 Default, 1251 to 1469
    // Large, and 1520 upwards Studio. A width in a gap, such as 1240, lights none. No notification
    // is sent, so this cannot trigger a click handler.
    compact.setToggleState (std::abs (editorWidth - 940) < 80, juce::dontSendNotification);
    defaultSize.setToggleState (std::abs (editorWidth - 1140) < 90, juce::dontSendNotification);
    large.setToggleState (std::abs (editorWidth - 1360) < 110, juce::dontSendNotification);
    studio.setToggleState (editorWidth > 1519, juce::dontSendNotification);
    setText (viewSwitch, fineTuneView ? "Switch to Simple View" : "Switch to Fine-Tune Mode");
    setText (hoverTips, hoverTipsOn ? "Hover Tips: ON" : "Hover Tips: OFF");
    hoverTips.setToggleState (hoverTipsOn, juce::dontSendNotification);
    // Called directly because a moved anchor leaves the overlay's own size unchanged, and then
    // JUCE would not call it.
    resized();
}

// Shared by resized() and paint() so that text and buttons agree. At scale 1 the side inset is 14,
// the top 12 and the title 28; top is set first because the title's cap depends on it.
SettingsPopoverOverlay::Bands SettingsPopoverOverlay::bandsFor (float s, int panelHeight)
{
    Bands b;
    b.side = nearest (14.0f * s);
    b.top = nearest (12.0f * s);
    b.title = juce::jmin (panelHeight - 2 * b.top, nearest (28.0f * s));
    // Room for the label's text and a little under it, at any scale.
    b.label = juce::jmax (nearest (18.0f * s), (int) std::ceil (makeUiFont (11.5f, true, s).getHeight()) + 4);
    return b;
}

void SettingsPopoverOverlay::resized()
{
    const float s = textScaleOf (*this);
    const int w = nearest (312.0f * s), h = nearest (428.0f * s);
    // Lines the panel's right edge up with the anchor's, at least 12 px from the window's sides.
    // At scale 1 in a 1140 px window maxX is 816: an anchor ending at 1100 gives x = 788, one
    // ending at 1135 gives 823, clamped to 816. If the window is too narrow, x stays at 12, which
    // also keeps jlimit from getting reversed limits.
    const int maxX = getWidth() - w - 12;
    const int x = maxX < 12 ? 12 : juce::jlimit (12, maxX, anchorBounds.getRight() - w);
    panel = { x, anchorBounds.getBottom() + 6, w, h };

    const auto b = bandsFor (s, h);
    const int ps = b.side, bh = nearest (29.0f * s), g = nearest (6.0f * s);
    // Two columns with a gap: at scale 1, iw is 284 and hw is 139. The right column is given iw -
    // hw - g, so it takes the odd pixel when the halves do not divide evenly.
    const int iw = w - 2 * ps, hw = (iw - g) / 2;
    int y = panel.getY() + b.top + b.title + b.label;
    const int bottom = panel.getBottom();
    const int bx = panel.getX() + ps;
    // Both helpers share y by reference, so each row is placed before advancing. Heights are cut
    // at the panel's bottom and reach zero when no room is left, never negative.
    const auto place = [&] (juce::TextButton& button, int left, int width) { button.setBounds (left, y, width, juce::jmax (0, juce::jmin (bh, bottom - y))); };
    const auto advance = [&] (int gap) { y = juce::jmin (bottom, y + bh + gap); };
    place (compact, bx, hw);
    place (defaultSize, bx + hw + g, iw - hw - g);
    advance (g);
    place (large, bx, hw);
    place (studio, bx + hw + g, iw - hw - g);
    advance (nearest (12.0f * s));
    for (auto* button : { &viewSwitch, &hoverTips, &presetsFolder })
    {
        place (*button, bx, iw);
        advance (g);
    }
    place (reset, bx, iw);
    advance (nearest (14.0f * s) + nearest (18.0f * s));
    place (updates, bx, iw);
    // The panel may have moved without a resize, so the old and new places both need drawing.
    repaint();
}

void SettingsPopoverOverlay::paint (juce::Graphics& g)
{
    const float s = textScaleOf (*this);
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x52));
    paintPanel (g, panel.toFloat(), 11.0f, 8.0f, 0x8C, kPanelBg, 0x66, 1.0f);
    const int x = panel.getX(), y = panel.getY(), w = panel.getWidth(), h = panel.getHeight();

    // The title, the line under it and the section label each in their own band, from the
    // same measures as the buttons below, so none sits on another at any scale.
    const auto b = bandsFor (s, h);
    // At scale 1 the hairline sits 37 px below the panel's top, and the title gets the 23 px from
    // 12 to 35 above it.
    const int lineY = y + b.top + b.title - nearest (3.0f * s);
    g.setFont (makeUiFont (12.5f, true, s).withExtraKerningFactor (0.08f));
    g.setColour (kTextSecondary);
    g.drawText ("SETTINGS & UTILITIES", x + b.side, y + b.top, w - 2 * b.side, lineY - (y + b.top) - nearest (2.0f * s),
                juce::Justification::centredLeft, true);
    g.setColour (kHairline);
    // Inset by 1 px each side so the line does not run over the panel's outline.
    g.fillRect (x + 1, lineY, w - 2, 1);
    g.setFont (makeUiFont (11.5f, true, s).withExtraKerningFactor (0.08f));
    g.setColour (kTextMuted);
    // This band ends exactly where resized() starts the first row of buttons.
    g.drawText ("WINDOW SCALE", x + b.side, y + b.top + b.title, w - 2 * b.side, b.label,
                juce::Justification::centredLeft, true);

    const int footer = nearest (32.0f * s), ps = nearest (14.0f * s);
    g.setColour (kHairlineDim);
    g.fillRect (x + 10, y + h - footer, w - 20, 1);
    g.setFont (makeMonoFont (11.0f, false, s));
    g.setColour (kTextMuted);
    g.drawText ("Marlo v" + WebLinks::currentVersion(), x + ps, y + h - footer, w - 2 * ps, footer,
                juce::Justification::centredLeft, true);
}

// Presses on the buttons go to the buttons, and a press on bare panel does nothing.
void SettingsPopoverOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! panel.contains (e.getPosition()) && onClose)
        onClose();
}

//==============================================================================
AboutPopoverOverlay::AboutPopoverOverlay (std::function<void()> close)
    // clang-format off
    : onClose (std::move (close))
    , authorLink (WebLinks::authorPageText(), WebLinks::authorPage(), kAccentLight, 16.5f, false)
    , makerLink (WebLinks::makerPageText(), WebLinks::makerPage(), kAccentLight, 16.5f, false)
    , manualLink ("Marlo Online Manual", WebLinks::manualPage(), kAccentBright, 16.5f, true)
// clang-format on
{
    // The multiplication sign serves as the cross, built from its code point so the source file's
    // encoding does not matter.
    closeButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x00D7));
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    // The list type is spelled out because the pointers have different types and could not be
    // deduced.
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &closeButton, &authorLink, &makerLink, &manualLink })
        addAndMakeVisible (*c);
}

// At scale 1 the card is 410 by 390 and the links are 362 wide. The author link spans 192 to 224
// from the card's top, the maker link 226 to 258, and the manual link 334 to 370. paint() puts its
// line at 272 and the version at 286 to 312 in the gap between, so move them together.
void AboutPopoverOverlay::resized()
{
    const float s = textScaleOf (*this);
    const int w = nearest (410.0f * s), h = nearest (390.0f * s);
    card = { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };
    const int x = card.getX(), y = card.getY();
    const int lw = w - nearest (48.0f * s), lx = x + w / 2 - lw / 2;
    const int linkH = nearest (32.0f * s);
    authorLink.setBounds (lx, y + nearest (192.0f * s), lw, linkH);
    makerLink.setBounds (lx, authorLink.getBottom() + nearest (2.0f * s), lw, linkH);
    manualLink.setBounds (lx, y + h - nearest (56.0f * s), lw, linkH + nearest (4.0f * s));
    const int side = nearest (28.0f * s);
    closeButton.setBounds (x + w - nearest (38.0f * s), y + nearest (10.0f * s), side, side);
}

void AboutPopoverOverlay::paint (juce::Graphics& g)
{
    const float s = textScaleOf (*this);
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x94));
    paintPanel (g, card.toFloat(), 14.0f, 10.0f, 0xA6, kDialogBg, 0x80, 1.2f);
    const float x = (float) card.getX(), y = (float) card.getY(), w = (float) card.getWidth();

    const float logoSide = 68.0f * s;
    const juce::Rectangle<float> logoArea (x + w / 2.0f - logoSide / 2.0f, y + 26.0f * s, logoSide, logoSide);
    MarloBrand::paintLogo (g, logoArea, false);

    auto word = MarloBrand::makeWordMark (24.0f * s);
    // The word mark is centred by its measured bounds, wherever its path starts, with its middle
    // 22 scaled px below the logo. The bounds must be read before the transform.
    const auto wb = word.getBounds();
    word.applyTransform (juce::AffineTransform::translation (x + w / 2.0f - wb.getCentreX(),
                                                             logoArea.getBottom() + 22.0f * s - wb.getCentreY()));
    MarloBrand::paintWordMark (g, word);

    g.setColour (kHairlineDim);
    g.fillRect ((int) (x + 28.0f * s), (int) (y + 272.0f * s), (int) (w - 56.0f * s), 1);
    g.setFont (makeMonoFont (15.0f, false, s));
    g.setColour (kTextMuted);
    g.drawText ("Version " + WebLinks::currentVersion(), (int) x, (int) (y + 286.0f * s), (int) w, (int) (26.0f * s),
                juce::Justification::centred);
}

void AboutPopoverOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! card.contains (e.getPosition()) && onClose)
        onClose();
}
