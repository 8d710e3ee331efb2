/*
 * Draws a centred card over a dimmed backdrop as a view with four states. setState stores the
 * state and strings, picks the link target and button label, then lays out and repaints; paint
 * asks titleText, bodyText and eyebrowColour for what suits the state. resized computes the card
 * rectangle that paint and mouseDown also use. The overlay never removes itself: both buttons and
 * a click outside the card call onClose and leave the rest to the owner.
 */
#include "update/UpdateModalOverlay.h"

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
} // namespace

UpdateModalOverlay::UpdateModalOverlay (std::function<void()> onCloseCallback)
    : onClose (std::move (onCloseCallback)), changelogLink ("View Changelog", WebLinks::changelogPage(), kAccentLight, 13.0f, true)
{
    // The multiplication sign serves as the close cross; building it from its code point keeps the
    // source plain ASCII.
    closeButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x00D7));
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    primaryButton.onClick = [this] { primaryClicked(); };
    for (juce::Component* c : std::initializer_list<juce::Component*> { &closeButton, &primaryButton, &changelogLink })
        addAndMakeVisible (*c);
    // Comes after the children are added, since it labels and lays them out. The overlay has no
    // size yet, so at scale 1 the card starts at (-205, -124) until the owner sets the bounds and
    // resized runs again.
    setState (State::Checking, {}, {});
}

void UpdateModalOverlay::setState (State newState, const juce::String& latestVersion, const juce::String& downloadUrl)
{
    state = newState;
    latest = latestVersion;
    // The manifest's address is outside input: only an https page is opened.
    targetUrl = state == State::Failed || downloadUrl.isEmpty() ? WebLinks::downloadsPage()
                                                                : WebLinks::downloadTarget (downloadUrl);

    juce::String text;
    switch (state)
    {
        case State::Checking:
            text = "Close";
            break;
        case State::UpToDate:
            text = "OK";
            break;
        case State::UpdateAvailable:
            text = "Download v" + latest + juce::String::fromUTF8 (" \xe2\x86\x92"); // an arrow
            break;
        case State::Failed:
            text = "Open My Downloads";
            break;
    }
    if (primaryButton.getButtonText() != text)
        primaryButton.setButtonText (text);
    // A download is the dialog's main action: drawn as the accent button.
    primaryButton.getProperties().set (UiProperty::heroFlip, state == State::UpdateAvailable);
    // Only visibility changes: resized reserves the link's row in every state, so the primary
    // button does not jump when a result arrives.
    changelogLink.setVisible (state == State::UpToDate || state == State::UpdateAvailable);
    resized();
    repaint();
}

juce::String UpdateModalOverlay::titleText() const
{
    switch (state)
    {
        case State::Checking:
            return "Checking for Updates...";
        case State::UpToDate:
            return "You're Up to Date!";
        case State::UpdateAvailable:
            return "Update Available: v" + latest;
        // Leaves the switch for the return below, so every path yields a title. Without a default
        // case, the compiler can warn about a state added later.
        case State::Failed:
            break;
    }
    return "Couldn't Check for Updates";
}

juce::String UpdateModalOverlay::bodyText() const
{
    const auto version = WebLinks::currentVersion();
    switch (state)
    {
        case State::Checking:
            return "Current version: v" + version;
        case State::UpToDate:
            return "You are running the latest version of Marlo (v" + version + ").";
        case State::UpdateAvailable:
            return "A newer version of Marlo is ready to download.\nYou are currently running v" + version + ".";
        case State::Failed:
            break;
    }
    return "Could not reach the update server.\nVisit My Downloads anytime to check manually.";
}

juce::Colour UpdateModalOverlay::eyebrowColour() const
{
    if (state == State::UpdateAvailable)
        return kAccentBright;
    return state == State::Failed ? kWarnAmber : kAccentLight;
}

// Closes in every state but opens a page only for an update or a failure. onClose comes last
// because the owner may take the overlay down in it, and targetUrl is needed before that.
void UpdateModalOverlay::primaryClicked()
{
    if (state == State::UpdateAvailable || state == State::Failed)
        WebLinks::open (targetUrl);
    if (onClose)
        onClose();
}

void UpdateModalOverlay::resized()
{
    const float s = textScaleOf (*this);
    const int w = nearest (410.0f * s), h = nearest (248.0f * s);
    // An overlay smaller than the card gives a negative origin, so the card is cropped equally on
    // both sides: width 400 with a card of 410 starts at -5.
    card = { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };

    const int closeSide = nearest (28.0f * s);
    // An offset of 38 less the side of 28 leaves 10 to the right edge, the same as the gap above.
    closeButton.setBounds (card.getRight() - nearest (38.0f * s), card.getY() + nearest (10.0f * s), closeSide,
                           closeSide);

    const int m = nearest (22.0f * s), f = nearest (28.0f * s);
    const int bottom = card.getBottom() - m;
    // 82 and 56 are the top and height of the body text in paint; change them together, or the
    // controls may overlap the text.
    const int top = card.getY() + nearest (82.0f * s) + nearest (56.0f * s);
    // The controls stack upwards from the bottom margin, the link taking its height first. At
    // scale 1, with y from the card's top, the link spans 202 to 226 and the button 156 to 194,
    // below the text's end at 138. The clamps shrink a control, down to 0, rather than let it rise
    // into the text.
    const int linkH = juce::jmax (0, juce::jmin (nearest (24.0f * s), bottom - top));
    changelogLink.setBounds (card.getX() + f, bottom - linkH, w - 2 * f, linkH);
    const int buttonBottom = bottom - linkH - nearest (8.0f * s);
    const int buttonH = juce::jmax (0, juce::jmin (nearest (38.0f * s), buttonBottom - top));
    primaryButton.setBounds (card.getX() + f, buttonBottom - buttonH, w - 2 * f, buttonH);
}

void UpdateModalOverlay::paint (juce::Graphics& g)
{
    const float s = textScaleOf (*this);
    // The cast selects the withAlpha overload for 0 to 255 instead of the one for 0.0 to 1.0. 0x9E
    // is 158 of 255, about 62 percent black.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x9E));
    const auto c = card.toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xA6));
    // The shadow goes down before the card, which then covers all but the strip 10 pixels below
    // it. This shift and the corner radius do not follow the text scale.
    g.fillRoundedRectangle (c.translated (0.0f, 10.0f), 14.0f);
    g.setColour (kDialogBg);
    g.fillRoundedRectangle (c, 14.0f);
    WidgetStyle::outline (g, c, kAccent.withAlpha ((juce::uint8) 0x8C), 14.0f, 1.2f);

    const int x = card.getX(), y = card.getY(), w = card.getWidth();
    g.setFont (makeUiFont (12.0f, true, s));
    g.setColour (eyebrowColour());
    g.drawText ("SOFTWARE UPDATE", x, y + nearest (22.0f * s), w, nearest (18.0f * s), juce::Justification::centred);

    g.setFont (makeUiFont (19.0f, true, s));
    g.setColour (kTextWhite);
    g.drawText (titleText(), x + nearest (24.0f * s), y + nearest (46.0f * s), w - nearest (48.0f * s),
                nearest (28.0f * s), juce::Justification::centred, true);

    g.setFont (makeUiFont (13.5f, false, s));
    g.setColour (kTextSecondary);
    g.drawFittedText (bodyText(), x + nearest (28.0f * s), y + nearest (82.0f * s), w - nearest (56.0f * s),
                      nearest (56.0f * s), juce::Justification::centred, 3);
}

void UpdateModalOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the buttons and the link go to those children, so this sees only the backdrop and
    // the card's bare areas; the latter must not close the dialog.
    if (! card.contains (e.getPosition()) && onClose)
        onClose();
}
