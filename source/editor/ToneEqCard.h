#pragma once

#include "editor/EditorActions.h"
#include "editor/ModuleCard.h"
#include "processor/MarloParameters.h"
#include "ui/EqCurveView.h"

// "TONE EQ": the response curve and the four switches (simple), the four amounts and
// "RESET CURVE" (fine-tune).
class ToneEqCard : public ModuleCard
{
public:
    ToneEqCard (const MarloParameters::ToneEq&, juce::UndoManager&, EditorActions&);

    void refresh (const EditorFeeds&, bool masterOn) override;

    EqCurveView curveView;
    ParameterToggle clean, deMud, presence, air;
    ParameterBar hpf, deMudDb, presenceDb, airDb;
    juce::TextButton resetCurve;

private:
    void showView (bool fineTuneView) override;
    void layOut (Rect content, bool fineTuneView, float textScale) override;
};
