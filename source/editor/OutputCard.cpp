/*
 * Shows the end of the chain on one card: the output level against its ceiling, the limiter's work
 * and the delivery checks. The constructor binds the controls to their parameters, showView picks
 * what a view shows and layOut places it. Readings come in through refresh, which advances the
 * display values by one tick, writes them into the meters and repaints a meter only when something
 * it draws has changed. A click on a speed button goes out to the parameter, and the lit button
 * follows the speed in the feed.
 */
#include "editor/OutputCard.h"

#include "editor/DeliveryStatus.h"
#include "editor/EditorActions.h"
#include "ui/MarloStyle.h"

#include <algorithm>
#include <cmath>

using namespace CardGeometry;

namespace
{
// The index is the limiter speed itself: a click writes it to the parameter and refresh compares
// it with the feed, so the order here and in kSpeedTips must stay that of the parameter's values.
const char* const kSpeedNames[] = { "AUTO", "FAST", "SMOOTH" };
const char* const kSpeedTips[] = {
    "Balanced automatic safety response for most voiceovers.",
    "Faster recovery for punchy commercials and high-energy reads.",
    "Extra-gentle recovery for natural audiobooks and intimate narration.",
};
} // namespace

OutputCard::OutputCard (const MarloParameters::Output& p, juce::UndoManager& undo)
    : ModuleCard (p.on, "OUTPUT", "Prevents your audio from ever going too loud or distorting at the very end.", undo, 8),
      ceiling (p.ceilingDbtp, "CEILING",
               "Sets the absolute maximum peak volume so your audio never clips or fails delivery specs.", &undo),
      trim (p.trimDb, "TRIM", "Small final volume nudge up or down right before the safety ceiling.", &undo),
      speedButtons { ChoiceButton (p.limiterSpeed, kSpeedNames[0], kSpeedTips[0]),
                     ChoiceButton (p.limiterSpeed, kSpeedNames[1], kSpeedTips[1]),
                     ChoiceButton (p.limiterSpeed, kSpeedNames[2], kSpeedTips[2]) }
{
    addControl (ceiling);
    addControl (trim);
    styleCaption (ceilingCaption, "CEILING");
    styleCaption (peakCaption, "PEAK");
    styleReadout (ceilingReadout, kAccentBright);
    styleReadout (peakReadout, kTextPrimary);
    for (auto* label : { &ceilingCaption, &peakCaption, &ceilingReadout, &peakReadout })
        addControl (*label);
    addAndMakeVisible (meter);
    styleCaption (speedCaption, "RELEASE SPEED");
    speedCaption.setJustificationType (juce::Justification::centredLeft);
    addControl (speedCaption);
    auto& speed = p.limiterSpeed;
    for (int index = 0; index < 3; ++index)
    {
        auto& button = speedButtons[(size_t) index];
        // The index is captured by value because the loop variable is gone by the time of a click.
        // The captured speed refers to the parameter itself, which therefore has to outlive the
        // button.
        button.onClick = [&speed, index] { EditorActions::setParameterAsUser (speed, (float) index); };
        addControl (button);
    }
    styleCaption (limiterCaption, "LIMITER GR");
    limiterCaption.setJustificationType (juce::Justification::centredLeft);
    addControl (limiterCaption);
    styleReadout (limiterReadout, kAccentBright);
    limiterReadout.setJustificationType (juce::Justification::centredRight);
    addControl (limiterReadout);
    addAndMakeVisible (limiterMeter);
    addChildComponent (checklist);
}

// The level meter, the peak readout and the ceiling bar stand in neither list because both views
// use them; each branch of layOut gives them a place.
void OutputCard::showView (bool fine)
{
    showIn (fine, { &ceilingCaption, &peakCaption, &ceilingReadout },
            { &trim, &speedCaption, &speedButtons[0], &speedButtons[1], &speedButtons[2], &limiterCaption,
              &limiterReadout, &limiterMeter, &checklist });
    // The ceiling stands upright beside the meter in the simple view, on the meter's scale.
    ceiling.setVertical (! fine);
    ceiling.setOnLevelScale (! fine);
}

void OutputCard::layOut (Rect area, bool fine, float s)
{
    const int iw = area.getWidth();
    if (fine)
    {
        const int v = std::min (iw, std::max (38, readoutWidthFor ("-00.0", s)));
        auto right = takeRight (area, v);
        peakReadout.setBounds (takeBottom (right, grown (16, s)));
        takeBottom (right, 4);
        meter.setBounds (right.reduced (std::min (3, right.getWidth() / 2), 0));
        // The 10 px gap shrinks before the width can go negative: a 200 px card with v = 38 gives
        // 200 - 38 - 10 = 152, while 40 px leaves 2, which the gap takes, and lw is 0.
        const int lw = iw - v - std::min (iw - v, 10);
        auto left = area.withWidth (lw);
        ceiling.setBounds (takeTop (left, grown (24, s)));
        takeTop (left, 7);
        trim.setBounds (takeTop (left, grown (24, s)));
        takeTop (left, 9);
        speedCaption.setBounds (takeTop (left, grown (13, s)));
        takeTop (left, 4);
        auto speedRow = takeTop (left, grown (24, s));
        // Two gaps of 4 px leave lw - 8 for three buttons: 152 gives 48 each. The last button
        // takes what remains of the row, so at 153 it is 49 wide and no pixel is lost. A very
        // narrow card gives 0, not a negative width.
        const int bw = std::max ((lw - 8) / 3, 0);
        speedButtons[0].setBounds (takeLeft (speedRow, bw));
        takeLeft (speedRow, 4);
        speedButtons[1].setBounds (takeLeft (speedRow, bw));
        takeLeft (speedRow, 4);
        speedButtons[2].setBounds (speedRow);
        takeTop (left, 10);
        auto limiterRow = takeTop (left, grown (14, s));
        limiterReadout.setBounds (takeRight (limiterRow, std::min (lw / 2, readoutWidthFor ("-00.0 dB", s))));
        limiterCaption.setBounds (limiterRow);
        takeTop (left, 3);
        limiterMeter.setBounds (takeTop (left, grown (10, s)));
        takeTop (left, 10);
        checklist.setBounds (left);
        return;
    }
    const int half = iw / 2;
    auto captions = takeTop (area, grown (14, s));
    ceilingCaption.setBounds (captions.withWidth (half));
    peakCaption.setBounds (captions.withTrimmedLeft (half));
    auto readouts = takeBottom (area, grown (16, s));
    ceilingReadout.setBounds (readouts.withWidth (half));
    peakReadout.setBounds (readouts.withTrimmedLeft (half));
    takeBottom (area, 5);
    takeTop (area, 4);
    auto leftHalf = area.withWidth (half), rightHalf = area.withTrimmedLeft (half);
    const int columnWidth = std::min (grown (42, s), std::min (leftHalf.getWidth(), rightHalf.getWidth()));
    meter.setBounds (rightHalf.withSizeKeepingCentre (columnWidth, rightHalf.getHeight()));
    // The ceiling's inside spans the meter's inside (the meter's well is 4 px, the bar's 1),
    // so both put a level at the same height.
    ceiling.setBounds (leftHalf.withSizeKeepingCentre (columnWidth, rightHalf.getHeight()).reduced (0, 3));
}

// The level rises at once and falls 22 dB/s (0.7333333 dB a tick, the float nearest 11/15);
// the hold keeps a peak 45 ticks (1.5 s), then falls 12 dB/s; the limiter's reading jumps
// up and falls 0.35 dB a tick.
void OutputCard::stepBallistics (const EditorFeeds& f)
{
    const float truePeak = f.truePeakDb;
    // Steps are per call and refresh makes one call, so the rates per second hold at 30 refreshes
    // a second. A level of -6 whose peak has gone to -20 shows -6.73, then -7.47, and stops at the
    // peak.
    const float fallen = levelDisplayDb - 0.7333333f;
    levelDisplayDb = fallen > truePeak && ! (levelDisplayDb < truePeak) ? fallen : truePeak;
    if (peakHoldDb <= truePeak)
    {
        peakHoldDb = truePeak;
        peakHoldTicks = 45;
    }
    else if (peakHoldTicks-- <= 1)
    {
        // The count is tested before it is lowered: after a peak sets 45, the next 44 quieter
        // ticks only count down and the 45th makes the first fall of 0.4 dB. The falls go on until
        // the hold meets the current peak, which rearms it.
        peakHoldDb = std::max (peakHoldDb - 0.4f, truePeak);
    }
    limiterDisplayDb = limiterDisplayDb < f.limiterGrDb ? f.limiterGrDb : std::max (limiterDisplayDb - 0.35f, 0.0f);
}

void OutputCard::refresh (const EditorFeeds& f, bool masterOn)
{
    const bool out = isOn() && masterOn;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &ceiling, &trim, &speedButtons[0],
                                                                        &speedButtons[1], &speedButtons[2] })
        c->setEnabled (out);

    stepBallistics (f);
    // A plain | evaluates each operand; || would stop at the first change and leave the later
    // fields with old values.
    if (changeField (meter.levelDb, levelDisplayDb) | changeField (meter.peakDb, peakHoldDb)
        | changeField (meter.ceilingDb, f.ceilingDb) | changeField (meter.active, out))
        meter.repaint();

    const auto valueColour = out ? kAccentBright : kTextDim;
    setReadout (ceilingReadout, juce::String (f.ceilingDb, 1) + " dBTP", valueColour);
    // Within 0.05 of zero the text is a bare "0.0", since -0.03 would otherwise round to "-0.0"
    // and 0.03 to "+0.0".
    const float hold = peakHoldDb;
    // A peak over full scale carries its sign: "+2.9" is over, "2.9" would read as under.
    const auto peak = hold <= -95.0f          ? juce::String ("-inf")
                    : std::abs (hold) < 0.05f ? juce::String ("0.0")
                                              : (hold > 0.0f ? "+" : "") + juce::String (hold, 1);
    // The fine-tune column is sized for the number alone, so " pk" is added only in the simple
    // view. Dimming wins over red when the card or the master is off.
    setReadout (peakReadout, isFineTuneView() ? peak : peak + " pk",
                ! out ? kTextDim : hold > 0.0f ? kClipRed
                                               : kTextPrimary);

    if (changeField (limiterMeter.valueDb, std::clamp (limiterDisplayDb, 0.0f, limiterMeter.rangeDb))
        | changeField (limiterMeter.active, out))
        limiterMeter.repaint();
    setReadout (limiterReadout, reductionText (limiterDisplayDb, " dB"), valueColour);

    // The checklist's active flag follows the master alone, so switching off this card leaves it
    // as it was.
    const auto rows = DeliveryStatus::checklistFor (f);
    if (changeField (checklist.title, rows.title) | changeField (checklist.rowLabel, rows.labels)
        | changeField (checklist.rows, rows.rows) | changeField (checklist.active, masterOn))
        checklist.repaint();

    for (int i = 0; i < 3; ++i)
        setLit (speedButtons[(size_t) i], f.limiterSpeed == i);
}
