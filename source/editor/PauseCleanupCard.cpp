/*
 * Shows the pause settings as a column of bars above a readout of the reduction now at work.
 * layOut takes the readout's strip first and stacks three bars or two in what remains, depending
 * on the view, and refresh updates the enabled state and the readout.
 */
#include "editor/PauseCleanupCard.h"

#include "ui/MarloStyle.h"

using namespace CardGeometry;

PauseCleanupCard::PauseCleanupCard (const MarloParameters::PauseCleanup& p, juce::UndoManager& undo)
    : ModuleCard (p.on, "PAUSE CLEANUP",
                  "Gently quiets room tone and light breaths during pauses between your sentences.", undo, 7),
      threshold (p.thresholdDb, "THRESH", "Sets how quiet a pause must be before Marlo gently turns it down.", &undo),
      range (p.rangeDb, "RANGE", "Sets how much quieter pauses and light breaths get during silence.", &undo),
      release (p.releaseMs, "RELEASE", "Controls how smoothly pauses fade down after you finish speaking.", &undo)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &threshold, &range, &release })
        addControl (*c);
    styleReadout (readout, kAccentBright);
    addControl (readout);
}

void PauseCleanupCard::showView (bool fine) { showIn (fine, {}, { &release }); }

void PauseCleanupCard::layOut (Rect area, bool fine, float s)
{
    readout.setBounds (takeBottom (area, grown (16, s)));
    takeBottom (area, 4);
    const int r = area.getHeight();
    Rect bars[3];
    if (fine)
    {
        // Three bars of 20 px and two gaps of 6 need 72 px, and at 72 the formula gives (72 - 12)
        // / 3 = 20 too, so the height does not jump there. Below that it stays 20.
        stackCentred<3> (area, { &bars[0], &bars[1], &bars[2] }, r < 72 ? 20 : std::min ((r - 12) / 3, grown (26, s)),
                         6);
        release.setBounds (bars[2]);
    }
    else
        stackCentred<2> (area, { &bars[0], &bars[1] }, std::min (grown (38, s), std::max (30, (int) (0.36 * r))), 10);
    threshold.setBounds (bars[0]);
    range.setBounds (bars[1]);
}

void PauseCleanupCard::refresh (const EditorFeeds& f, bool masterOn)
{
    const bool gt = isOn() && masterOn;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &threshold, &range, &release })
        c->setEnabled (gt);
    // Switching the card or the master off dims the reading but does not blank it.
    setReadout (readout, reductionText (f.pauseGrDb, " dB"), gt ? kAccentBright : kTextDim);
}
