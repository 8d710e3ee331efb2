/*
 * Presents the voice equaliser in two forms: a response curve over a two-by-two grid of switches,
 * or four amount bars over a reset button. Both forms are children of the card from the start, and
 * showView and layOut choose between them. The controls write to their parameters, while the curve
 * is drawn from the settings that refresh receives in the feed, so it follows a change from any
 * source.
 */
#include "editor/ToneEqCard.h"

using namespace CardGeometry;

// The tooltip holds a character outside ASCII, so it goes through fromUTF8; a plain char literal
// would be read as ASCII. The reset button keeps a reference to actions, which has to outlive the
// card.
ToneEqCard::ToneEqCard (const MarloParameters::ToneEq& p, juce::UndoManager& undo, EditorActions& actions)
    : ModuleCard (p.on, "TONE EQ",
                  juce::String::fromUTF8 ("Shapes the tone of your voice \xe2\x80\x94 cutting rumble and muddiness "
                                          "while adding clarity and sparkle."),
                  undo, 7),
      clean (p.clean, "CLEAN HPF", "Removes low rumble like air conditioning, footsteps, or desk bumps.", false, &undo),
      deMud (p.deMud, "DE-MUD", "Trims boxy or boomy thickness so your voice sounds clearer and less muddy.", false,
             &undo),
      presence (p.presence, "PRESENCE", "Adds gentle clarity so your words cut through and sound easy to understand.",
                false, &undo),
      air (p.air, "AIR", "Adds a touch of top-end brightness and polish, like a high-end studio mic.", false, &undo),
      hpf (p.hpfHz, "HPF CUTOFF", "Adjusts how much deep low rumble gets trimmed below your voice.", &undo),
      deMudDb (p.deMudDb, "DE-MUD CUT", "Adjusts how much boxy/boomy sound is dipped out of the lower middle.", &undo),
      presenceDb (p.presenceDb, "PRESENCE", "Adjusts how much extra vocal clarity is added.", &undo),
      airDb (p.airDb, "AIR SHELF", "Adjusts how much silky brightness is added at the very top.", &undo)
{
    addAndMakeVisible (curveView);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &clean, &deMud, &presence, &air, &hpf, &deMudDb,
                                                                        &presenceDb, &airDb })
        addControl (*c);
    resetCurve.setButtonText ("RESET CURVE");
    resetCurve.setTooltip ("Resets all Tone EQ sliders back to their balanced starting point.");
    resetCurve.onClick = [&actions] { actions.resetToneCurve(); };
    addControl (resetCurve);
}

void ToneEqCard::showView (bool fine)
{
    showIn (fine, { &curveView, &clean, &deMud, &presence, &air }, { &hpf, &deMudDb, &presenceDb, &airDb, &resetCurve });
}

void ToneEqCard::layOut (Rect area, bool fine, float s)
{
    if (fine)
    {
        resetCurve.setBounds (takeBottom (area, grown (23, s)));
        takeBottom (area, 6);
        const int r = area.getHeight();
        // Four bars and three gaps of 5 px: at r = 91 this gives (91 - 15) / 4 = 19, the same as
        // the fixed height for smaller areas, so the size changes without a jump.
        const int b = r > 90 ? std::min ((r - 15) / 4, grown (25, s)) : 19;
        Rect bars[4];
        stackFromTop<4> (area, { &bars[0], &bars[1], &bars[2], &bars[3] }, b, 5);
        hpf.setBounds (bars[0]);
        deMudDb.setBounds (bars[1]);
        presenceDb.setBounds (bars[2]);
        airDb.setBounds (bars[3]);
        return;
    }
    // The grid is taken from the bottom first and the curve gets all the height left over. Before
    // text scaling, 62 px is a row of 28, a gap of 6 and a second row of 28.
    auto grid = takeBottom (area, grown (62, s));
    auto top = takeTop (grid, grown (28, s));
    takeTop (grid, 6);
    const auto [cleanPlace, deMudPlace] = splitPair (top);
    const auto [presencePlace, airPlace] = splitPair (grid);
    clean.setBounds (cleanPlace);
    deMud.setBounds (deMudPlace);
    presence.setBounds (presencePlace);
    air.setBounds (airPlace);
    takeBottom (area, 7);
    curveView.setBounds (area);
}

void ToneEqCard::refresh (const EditorFeeds& f, bool masterOn)
{
    const bool eq = isOn() && masterOn;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &clean, &deMud, &presence, &air, &hpf, &deMudDb,
                                                                        &presenceDb, &airDb })
        c->setEnabled (eq);
    // This has to be a copy, not a reference: showSettings updates the curve's response in place,
    // and comparing old with new is what spares a repaint when the settings have not moved.
    const auto shownBefore = curveView.responseDb;
    curveView.showSettings (f.toneEq, f.sampleRate);
    if (changeField (curveView.active, eq) | (curveView.responseDb != shownBefore))
        curveView.repaint();
}
