#pragma once

#include "editor/ModuleCard.h"
#include "processor/MarloParameters.h"

#include <array>

// "DE-ESS": the voice buttons (simple), the pad that aims the band, the amount; frequency,
// width and the sibilance listen switch (fine-tune); the band and its reduction now.
class DeEssCard : public ModuleCard
{
public:
    // The voice buttons aim the band here; a frequency within 400 Hz lights the button.
    static constexpr float maleHz = 6000.0f, femaleHz = 7500.0f, voiceLightHz = 400.0f;

    DeEssCard (const MarloParameters::DeEss&, juce::UndoManager&);

    void refresh (const EditorFeeds&, bool masterOn) override;

    ChoiceButton maleButton, femaleButton;
    DeEssPad pad;
    ParameterBar amount, freq, width;
    ParameterToggle listen;
    juce::Label readout;

private:
    // What the pad draws besides its fields: the band it reads from the parameters and
    // whether a drag is open; it is repainted when any of it moves.
    std::array<double, 4> padBand {};

    void showView (bool fineTuneView) override;
    void layOut (Rect content, bool fineTuneView, float textScale) override;
};
