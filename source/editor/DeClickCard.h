#pragma once

#include "editor/ModuleCard.h"
#include "processor/MarloParameters.h"
#include "ui/ClickSparkView.h"

// "DE-CLICK": the click sparks and the strength bar (simple), sensitivity, reduction,
// HF focus and the click listen switch (fine-tune), and the count of removed clicks.
class DeClickCard : public ModuleCard
{
public:
    DeClickCard (const MarloParameters::DeClick&, juce::UndoManager&);

    void refresh (const EditorFeeds&, bool masterOn) override;

    ClickSparkView sparkView;
    ParameterBar sensitivity, maxReduce, hfFocus;
    ParameterToggle listen;
    juce::Label clicksReadout;

private:
    void showView (bool fineTuneView) override;
    void layOut (Rect content, bool fineTuneView, float textScale) override;
};
