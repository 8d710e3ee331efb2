#pragma once

#include "editor/ModuleCard.h"
#include "processor/MarloParameters.h"

// "PAUSE CLEANUP" (the pause reducer; its parameters keep their older "gate" names): the
// threshold and range, the release (fine-tune), and the reduction now.
class PauseCleanupCard : public ModuleCard
{
public:
    PauseCleanupCard (const MarloParameters::PauseCleanup&, juce::UndoManager&);

    void refresh (const EditorFeeds&, bool masterOn) override;

    ParameterBar threshold, range, release;
    juce::Label readout;

private:
    void showView (bool fineTuneView) override;
    void layOut (Rect content, bool fineTuneView, float textScale) override;
};
