/*
 * Builds the noise reduction card, places its controls and brings them up to date from each
 * EditorFeeds it is given. Clicks leave the card by two routes: the capture button calls
 * EditorActions, SAVE and LOAD call onProfileFile. The results come back only through refresh(),
 * which rewrites what has changed. The status well is painted apart from the widgets, into the
 * window's cached backdrop, so paintBackdrop() and backdropState() have to test the same
 * condition.
 */
#include "editor/DenoiseCard.h"

#include "ui/MarloStyle.h"
#include "ui/WidgetStyle.h"

#include <cmath>

using namespace CardGeometry;

namespace
{
constexpr int kMinViewHeight = 44;
} // namespace

// refresh() copies the feeds' preview array into the view's field, so both must have the same
// number of bands.
static_assert (NoiseProfileView::kBands == SpectralDenoiser::previewBands);

DenoiseCard::DenoiseCard (const MarloParameters::Denoise& p, juce::UndoManager& undo, EditorActions& actions)
    : ModuleCard (p.on, "DENOISE", "Quiets steady background noise like AC hum, computer fans, or room hiss.", undo, 7),
      depth (p.depth, "DEPTH",
             "Sets how strongly background noise is reduced. Higher cleans louder hum/hiss; lower sounds extra "
             "natural.",
             &undo)
{
    captureButton.setButtonText ("CAPTURE NOISE");
    captureButton.setTooltip ("1. Press this and play 2-3 seconds of quiet room tone.\n2. Press STOP so Marlo learns "
                              "what noise to remove.");
    // Holds a reference, not a copy: the EditorActions object must outlive this button.
    captureButton.onClick = [&actions] { actions.pressCapture(); };
    addControl (captureButton);
    styleReadout (profileStatus, kTextMuted);
    profileStatus.setFont (makeUiFont (9.8f, true, 1.0f));
    addControl (profileStatus);
    addAndMakeVisible (profileView);
    saveProfile.setButtonText ("SAVE");
    saveProfile.setTooltip ("Save your learned room-noise profile to reuse on future recordings in this room.");
    // The callback is tested at the click, so it may be set after construction or left empty.
    saveProfile.onClick = [this] {
        if (onProfileFile)
            onProfileFile (true);
    };
    loadProfile.setButtonText ("LOAD");
    loadProfile.setTooltip ("Load a previously saved room-noise profile for this recording space.");
    loadProfile.onClick = [this] {
        if (onProfileFile)
            onProfileFile (false);
    };
    addControl (saveProfile);
    addControl (loadProfile);
    addControl (depth);
    styleReadout (reductionReadout, kAccentBright);
    addControl (reductionReadout);
}

void DenoiseCard::showView (bool fine) { showIn (fine, {}, { &saveProfile, &loadProfile }); }

void DenoiseCard::layOut (Rect area, bool fine, float s)
{
    // In a short card the rows give up a little of their height before the profile view
    // gives up its own: a view under kMinViewHeight shows no spectrum to read.
    const int rows = fine ? 3 : 2;
    // The fixed gaps below added up: 6 + 6 in the simple view, 5 more for the SAVE and LOAD row.
    // Change them together.
    const int rowGaps = fine ? 17 : 12;
    // Simple view, 100 high: (100 - 44 - 12) / 2 = 22 per row. Fine-tune view, 100 high: (100 - 44
    // - 17) / 3 = 13, raised to 20. std::clamp needs grown (25, s) to be at least 20.
    const int rowHeight = std::clamp ((area.getHeight() - kMinViewHeight - rowGaps) / rows, 20, grown (25, s));
    auto [capture, status] = splitPair (takeTop (area, rowHeight));
    captureButton.setBounds (capture);
    profileStatus.setBounds (status);
    takeTop (area, 6);
    // The bar is cut from the bottom and the capture row from the top, so whatever remains in the
    // middle goes to the profile view.
    auto [bar, readout] = barAndReadout (takeBottom (area, std::min (rowHeight, grown (23, s))),
                                         readoutWidthFor ("-00.0 dB", s));
    depth.setBounds (bar);
    reductionReadout.setBounds (readout);
    takeBottom (area, 6);
    // With 100 high and rows of 20, 48 remain here; a row of its own would leave 48 - 20 - 5 = 23
    // for the view, under 44, so the buttons move to the side.
    if (fine && area.getHeight() - rowHeight - 5 < kMinViewHeight)
    {
        // Too short for a row of its own: SAVE and LOAD stand beside the view, one above the other.
        auto side = takeRight (area, std::min (area.getWidth() / 3, grown (64, s)));
        takeRight (area, 6);
        const int h = (side.getHeight() - 4) / 2;
        saveProfile.setBounds (takeTop (side, h));
        takeTop (side, 4);
        loadProfile.setBounds (takeTop (side, h));
    }
    else if (fine)
    {
        auto [save, load] = splitPair (takeBottom (area, std::min (rowHeight, grown (23, s))));
        saveProfile.setBounds (save);
        loadProfile.setBounds (load);
        takeBottom (area, 5);
    }
    profileView.setBounds (area);
}

bool DenoiseCard::isLit (bool masterOn, const EditorFeeds& f) const { return masterOn && (isOn() || f.learningNoise); }

juce::String DenoiseCard::backdropState (const EditorFeeds& f) const
{
    // The window repaints its cached backdrop only when this key changes, so the letter must
    // differ whenever paintBackdrop() would take its other branch.
    return f.hasNoiseProfile || f.learningNoise ? "W" : "w";
}

// The well behind the status label: lit while there is a profile or learning runs.
void DenoiseCard::paintBackdrop (juce::Graphics& g, const EditorFeeds& f) const
{
    const auto well = profileStatus.getBounds().toFloat();
    // A label that has not been given any size has no well to paint.
    if (well.isEmpty())
        return;
    if (f.hasNoiseProfile || f.learningNoise)
    {
        g.setGradientFill (juce::ColourGradient::vertical (kAccent.withAlpha ((juce::uint8) 0x42), well.getY(),
                                                           kAccentDim.withAlpha ((juce::uint8) 0x1F), well.getBottom()));
        g.fillRoundedRectangle (well, 6.5f);
        WidgetStyle::outline (g, well, kAccent.withAlpha ((juce::uint8) 0x73), 6.5f);
    }
    else
    {
        g.setColour (kWellBg);
        g.fillRoundedRectangle (well, 6.5f);
        WidgetStyle::outline (g, well, kHairlineDim, 6.5f);
    }
}

void DenoiseCard::refresh (const EditorFeeds& f, bool masterOn)
{
    // Learning counts as active with the module off, but the master switch overrides both.
    const bool dn = (isOn() || f.learningNoise) && masterOn;
    depth.setEnabled (dn);

    juce::String buttonText, statusText;
    juce::Colour statusColour = kTextWhite;
    if (f.learningNoise)
    {
        buttonText = "STOP (" + juce::String (f.captureSeconds, 1) + "s)";
        // Both limits are exclusive: -95.0 and -18.0 still read "Listening...", -17.9 reads "Too
        // Loud!".
        statusText = f.capturePeakDb < -95.0f ? "No Signal" : f.capturePeakDb > -18.0f ? "Too Loud!"
                                                                                       : "Listening...";
    }
    else
    {
        buttonText = f.hasNoiseProfile ? "RE-CAPTURE" : "CAPTURE NOISE";
        // A failed capture is reported ahead of a profile that is still there: the status asks for
        // a retry while the button reads RE-CAPTURE.
        if (f.captureState == (int) NoiseCaptureState::TooShort || f.captureState == (int) NoiseCaptureState::Silent)
        {
            statusText = f.captureState == (int) NoiseCaptureState::TooShort ? "Unstable - Retry" : "No Audio - Retry";
            statusColour = kWarnAmber;
        }
        else if (f.hasNoiseProfile)
        {
            statusText = "LEARNED (" + juce::String ((juce::int64) std::round (f.profileFloorDb)) + " dB)";
        }
        else
        {
            statusText = "No Profile";
            statusColour = kTextMuted;
        }
    }
    setLit (captureButton, f.learningNoise);
    if (captureButton.getButtonText() != buttonText)
        captureButton.setButtonText (buttonText);
    setReadout (profileStatus, statusText, statusColour);

    // The single | is deliberate: each changeField() has to run. With || the first change would
    // skip the rest and leave those fields stale until a later refresh.
    if (changeField (profileView.profileDb, f.profilePreview) | changeField (profileView.hasProfile, f.hasNoiseProfile)
        | changeField (profileView.active, dn) | changeField (profileView.capturing, f.learningNoise))
        profileView.repaint();

    setReadout (reductionReadout, reductionText (f.denoiseGrDb, " dB"), dn ? kAccentBright : kTextDim);
}
