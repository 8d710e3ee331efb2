/*
 * Builds the de-ess card, arranges it for either view and shows the live frequency and reduction.
 * The voice buttons, the FREQ bar and the pad all work on the same frequency parameter, so none of
 * them holds the setting itself. The button lights follow the frequency that refresh receives, not
 * the last click, and so also react to changes made elsewhere.
 */
#include "editor/DeEssCard.h"

#include "editor/EditorActions.h"
#include "ui/MarloStyle.h"

#include <cmath>

using namespace CardGeometry;

namespace
{
// Below this height the pad is too thin to aim: in a short card the three bars stand beside
// it instead of under it.
constexpr int kMinPadHeight = 56;
} // namespace

DeEssCard::DeEssCard (const MarloParameters::DeEss& p, juce::UndoManager& undo)
    : ModuleCard (p.on, "DE-ESS",
                  "Softens sharp or harsh 'S', 'SH', and 'T' sounds without making your voice sound dull.", undo, 7),
      maleButton (p.freqHz, "MALE", "Aims the 'S' softener at the typical range for deeper/male voices."),
      femaleButton (p.freqHz, "FEMALE", "Aims the 'S' softener at the typical range for higher/female voices."),
      pad (&p.freqHz, &p.amount, &p.width),
      amount (p.amount, "AMOUNT", "Controls how strongly sharp 'S' and 'SH' sounds are softened.", &undo),
      freq (p.freqHz, "FREQ", "Slides the softener left or right to match the sharpest part of your 'S' sound.", &undo),
      width (p.width, "WIDTH", "Makes the 'S' softening narrow and surgical or slightly wider and smoother.", &undo),
      listen (p.listen, "LISTEN S", "Lets you hear only the sharp 'S' sounds being reduced so you can aim it accurately.",
              true, &undo)
{
    auto& frequency = p.freqHz;
    // The lambdas hold a reference to the parameter itself, not to p, so the parameter must
    // outlive the buttons.
    maleButton.onClick = [&frequency] { EditorActions::setParameterAsUser (frequency, maleHz); };
    femaleButton.onClick = [&frequency] { EditorActions::setParameterAsUser (frequency, femaleHz); };
    addControl (maleButton);
    addControl (femaleButton);
    // With two parameters registered, a right-click on the pad opens one submenu for each.
    pad.setMenuParameters ({ &p.freqHz, &p.amount });
    addAndMakeVisible (pad);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &amount, &freq, &width, &listen })
        addControl (*c);
    styleReadout (readout, kAccentBright);
    // Has to come after styleReadout, which centres the text.
    readout.setJustificationType (juce::Justification::centredRight);
    addControl (readout);
}

void DeEssCard::showView (bool fine) { showIn (fine, { &maleButton, &femaleButton }, { &freq, &width, &listen }); }

void DeEssCard::layOut (Rect area, bool fine, float s)
{
    if (fine)
    {
        auto row = takeBottom (area, grown (23, s));
        listen.setBounds (takeLeft (row, std::min (row.getWidth(), grown (80, s))));
        takeLeft (row, 6);
        readout.setBounds (row);
        takeBottom (area, 5);
        const int bar = grown (22, s);
        auto bars = area;
        // The 13 is the gaps under the pad and between the bars, 5 + 4 + 4. At scale 1 the bars
        // and gaps take 66 + 13 = 79, so the stacked form needs a height of at least 135.
        if (area.getHeight() - 3 * bar - 13 < kMinPadHeight)
        {
            // Side by side: the pad at the left, the bars stacked beside it.
            bars = takeRight (area, (area.getWidth() - 6) * 11 / 20);
            // The bars get 11/20 of the width left after the gap: 206 px splits into 110 for the
            // bars, 6 for the gap and 90 for the pad.
            takeRight (area, 6);
            pad.setBounds (area);
            Rect places[3];
            stackCentred<3> (bars, { &places[0], &places[1], &places[2] }, bar, 4);
            freq.setBounds (places[0]);
            amount.setBounds (places[1]);
            width.setBounds (places[2]);
            return;
        }
        // Slicing from the bottom up gives the order freq, amount, width from the top, and the pad
        // takes whatever remains.
        width.setBounds (takeBottom (area, bar));
        takeBottom (area, 4);
        amount.setBounds (takeBottom (area, bar));
        takeBottom (area, 4);
        freq.setBounds (takeBottom (area, bar));
        takeBottom (area, 5);
        pad.setBounds (area);
        return;
    }
    const auto [male, female] = splitPair (takeTop (area, grown (25, s)));
    maleButton.setBounds (male);
    femaleButton.setBounds (female);
    takeTop (area, 6);
    // The width comes from a fixed sample text rather than the current value, so the bar does not
    // change length as the readout changes.
    const auto [bar, value] = barAndReadout (takeBottom (area, grown (23, s)), readoutWidthFor ("-00.0 dB", s));
    amount.setBounds (bar);
    readout.setBounds (value);
    takeBottom (area, 6);
    pad.setBounds (area);
}

void DeEssCard::refresh (const EditorFeeds& f, bool masterOn)
{
    const bool ds = isOn() && masterOn;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &maleButton, &femaleButton, &amount, &freq,
                                                                        &width, &listen })
        c->setEnabled (ds);

    // Without a frequency in the feed, the lights and the readout keep their last state.
    if (f.hasDeessFreq)
    {
        const float hz = f.deessFreqHz;
        setLit (maleButton, std::abs (hz - maleHz) < voiceLightHz);
        setLit (femaleButton, std::abs (hz - femaleHz) < voiceLightHz);
        auto text = juce::String (hz / 1000.0f, 1) + " kHz";
        // Above 0.2 dB, 6500 Hz with 3.2 dB of reduction reads "6.5 kHz (-3.2)" in the fine-tune
        // view; the simple view replaces the frequency with the reduction.
        if (f.deessGrDb > 0.2f)
            text = isFineTuneView() ? text + " (-" + juce::String (f.deessGrDb, 1) + ")"
                                    : reductionText (f.deessGrDb, " dB");
        setReadout (readout, text, ds ? kAccentBright : kTextDim);
    }

    const std::array<double, 4> band { freq.getValue(), amount.getValue(), width.getValue(), pad.dragging ? 1.0 : 0.0 };
    // The single | is deliberate: || would stop at the first change and leave the later fields
    // holding old values for this repaint.
    if (changeField (pad.active, ds) | changeField (pad.liveReductionDb, f.deessGrDb) | changeField (padBand, band))
        pad.repaint();
}
