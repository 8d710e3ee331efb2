/*
 * Builds, arranges and updates the levelling card in its two views. The constructor binds the
 * controls to the parameters and sends mode clicks to the editor's actions. showView() picks which
 * controls belong to a view, layOut() places that same set, and refresh() brings the values of a
 * feeds snapshot into the buttons, meters and readouts. A control added to one view has to appear
 * in both showView() and the matching branch of layOut().
 */
#include "editor/LevelCard.h"

#include "processor/LevelModes.h"
#include "ui/MarloStyle.h"

#include <algorithm>

using namespace CardGeometry;

namespace
{
// Paired by index with LevelModes::names, so the two must keep the same order.
const char* const kModeTips[] = {
    "Sets loudness and peak limits to match Audible / ACX audiobook requirements.",
    "Sets smooth, balanced loudness ideal for podcasts and spoken-word shows.",
    "Adds extra punch and forward loudness suited for commercial voiceovers.",
    "Maximum broadcast energy and loudness for radio promos and imaging.",
};

// A meter row: the readout at the right, the meter left of it after a 6 gap, 3 below the
// row's top and 6 shorter than the row.
std::pair<Rect, Rect> meterRow (Rect row, int readoutWidth)
{
    auto [meter, readout] = barAndReadout (row, readoutWidth);
    // A row 16 high gives a meter of 10; the max keeps a row under 6 from giving a negative
    // height.
    return { Rect (meter.getX(), meter.getY() + 3, meter.getWidth(), std::max (meter.getHeight() - 6, 0)), readout };
}
} // namespace

LevelCard::LevelCard (const MarloParameters::Levelling& p, juce::UndoManager& undo, EditorActions& actions)
    : ModuleCard (p.on, "LEVEL",
                  "Automatically brings your voice up to the right loudness and keeps quiet and loud words balanced.",
                  undo, 7),
      modeButtons { ChoiceButton (p.mode, LevelModes::names[0], kModeTips[0]),
                    ChoiceButton (p.mode, LevelModes::names[1], kModeTips[1]),
                    ChoiceButton (p.mode, LevelModes::names[2], kModeTips[2]),
                    ChoiceButton (p.mode, LevelModes::names[3], kModeTips[3]) },
      target (p.targetDb, "TARGET", "Sets the target loudness your voice will automatically be brought up to.", &undo),
      density (p.density, "DENSITY", "Controls how tightly quiet and loud words are evened out.", &undo),
      attack (p.attackMs, "ATTACK", "Controls how quickly loud words are gently caught and smoothed down.", &undo),
      release (p.releaseMs, "RELEASE", "Controls how smoothly the volume recovers after a loud word.", &undo)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        auto& button = modeButtons[(size_t) mode];
        // The mode number is copied, but actions is held by reference and must outlive this
        // button.
        button.onClick = [&actions, mode] { actions.applyLevelMode (mode); };
        addControl (button);
    }
    addAndMakeVisible (lufsMeter);
    styleReadout (loudnessReadout, kAccentBright);
    loudnessReadout.setJustificationType (juce::Justification::centredRight);
    addControl (loudnessReadout);
    styleReadout (modeReadout, kAccentBright);
    modeReadout.setFont (makeUiFont (9.5f, true, 1.0f));
    addControl (modeReadout);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &target, &density, &attack, &release })
        addControl (*c);
    addAndMakeVisible (grMeter);
    styleReadout (grReadout, kTextSecondary);
    grReadout.setJustificationType (juce::Justification::centredRight);
    addControl (grReadout);
}

void LevelCard::showView (bool fine)
{
    // The reduction meter and its readout are in neither list, so they stay visible in both views.
    showIn (fine, { &modeButtons[0], &modeButtons[1], &modeButtons[2], &modeButtons[3], &lufsMeter, &loudnessReadout },
            { &modeReadout, &target, &density, &attack, &release });
}

void LevelCard::layOut (Rect area, bool fine, float s)
{
    const int readoutWidth = readoutWidthFor ("-00.0 dB GR", s); // the longer of it and "-00.0 LUFS"
    // Taken from the bottom before the views part ways, so the reduction row does not move when
    // the card flips. Each take shortens the area, which makes the order of the calls the layout
    // itself.
    const auto [meter, readout] = meterRow (takeBottom (area, grown (16, s)), readoutWidth);
    grMeter.setBounds (meter);
    grReadout.setBounds (readout);
    if (fine)
    {
        takeBottom (area, 5);
        modeReadout.setBounds (takeTop (area, grown (13, s)));
        takeTop (area, 3);
        const int r = area.getHeight();
        // The 12 is three gaps of 4. At r = 84 the division gives (84 - 12) / 4 = 18, so it meets
        // the fixed 18 used below that without a jump; taller areas grow the bars up to the scaled
        // 24.
        const int b = r > 83 ? std::min ((r - 12) / 4, grown (24, s)) : 18;
        Rect bars[4];
        stackFromTop<4> (area, { &bars[0], &bars[1], &bars[2], &bars[3] }, b, 4);
        target.setBounds (bars[0]);
        density.setBounds (bars[1]);
        attack.setBounds (bars[2]);
        release.setBounds (bars[3]);
        // The simple view's controls keep their old bounds here, which does no harm while
        // showView() has them hidden.
        return;
    }
    takeBottom (area, 6);
    const auto [loudnessMeter, loudness] = meterRow (takeBottom (area, grown (16, s)), readoutWidth);
    lufsMeter.setBounds (loudnessMeter);
    loudnessReadout.setBounds (loudness);
    takeBottom (area, 8);
    // Two equal rows share what is left after a gap of 6: an area 50 high gives 22 each, unless
    // the scaled 28 is smaller. The max stops a tiny area from giving negative rows.
    const int rowHeight = std::min (grown (28, s), std::max (area.getHeight() - 6, 0) / 2);
    auto first = takeTop (area, rowHeight);
    takeTop (area, 6);
    auto second = takeTop (area, rowHeight);
    const auto [acx, podcast] = splitPair (first);
    const auto [commercial, promo] = splitPair (second);
    modeButtons[0].setBounds (acx);
    modeButtons[1].setBounds (podcast);
    modeButtons[2].setBounds (commercial);
    modeButtons[3].setBounds (promo);
}

void LevelCard::refresh (const EditorFeeds& f, bool masterOn)
{
    const bool lv = isOn() && masterOn;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &modeButtons[0], &modeButtons[1], &modeButtons[2],
                                                                        &modeButtons[3], &target, &density, &attack,
                                                                        &release })
        c->setEnabled (lv);

    // Keeps the value a valid index for the four names and buttons, whatever the feed holds.
    const int mode = std::clamp (f.levelMode, 0, 3);
    for (int i = 0; i < 4; ++i)
        setLit (modeButtons[(size_t) i], mode == i);
    modeReadout.setText (juce::String (LevelModes::names[(size_t) mode]) + " BASE", juce::dontSendNotification);

    // The single | is needed: changeField() also stores the new value, and || would skip the later
    // fields once one had changed, leaving them stale for this repaint.
    if (changeField (lufsMeter.levelDb, f.outputDb) | changeField (lufsMeter.targetDb, f.targetDb)
        | changeField (lufsMeter.active, lv))
        lufsMeter.repaint();
    // Mode 0 reads in dB and the other modes in LUFS; the analysis band applies the same rule.
    setReadout (loudnessReadout, levelText (f.outputDb, mode == 0 ? " dB" : " LUFS"), lv ? kAccentBright : kTextDim);

    // The meter gets the reduction clamped to its range, while the readout below shows the figure
    // as it came.
    if (changeField (grMeter.valueDb, std::clamp (f.compGrDb, 0.0f, grMeter.rangeDb)) | changeField (grMeter.active, lv))
        grMeter.repaint();
    setReadout (grReadout, reductionText (f.compGrDb, " dB GR"), lv ? kTextSecondary : kTextDim);
}
