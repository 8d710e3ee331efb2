#pragma once

#include "editor/EditorActions.h"
#include "editor/ModuleCard.h"
#include "processor/MarloParameters.h"
#include "ui/GrBarMeter.h"
#include "ui/LufsTargetMeter.h"

#include <array>

// "LEVEL": the four level modes and the loudness against the target (simple), the mode's
// name and the levelling's four settings (fine-tune), and the compressor's reduction.
class LevelCard : public ModuleCard
{
public:
    LevelCard (const MarloParameters::Levelling&, juce::UndoManager&, EditorActions&);

    void refresh (const EditorFeeds&, bool masterOn) override;

    // "ACX", "PODCAST", "COMMERCIAL", "PROMO", in the order of the level modes.
    std::array<ChoiceButton, 4> modeButtons;
    LufsTargetMeter lufsMeter;
    juce::Label loudnessReadout, modeReadout;
    ParameterBar target, density, attack, release;
    GrBarMeter grMeter { 16.0f };
    juce::Label grReadout;

private:
    void showView (bool fineTuneView) override;
    void layOut (Rect content, bool fineTuneView, float textScale) override;
};
