#pragma once

#include "editor/ModuleCard.h"
#include "processor/MarloParameters.h"
#include "ui/GrBarMeter.h"
#include "ui/SmoothOutputMeter.h"
#include "ui/SpecChecklistView.h"

#include <array>

// "OUTPUT": the ceiling (a vertical bar in the simple view), the output level with its
// peak hold; trim, limiter speed, the limiter's reduction and the delivery checklist
// (fine-tune). The meters' ballistics live here.
class OutputCard : public ModuleCard
{
public:
    OutputCard (const MarloParameters::Output&, juce::UndoManager&);

    void refresh (const EditorFeeds&, bool masterOn) override;

    ParameterBar ceiling, trim;
    juce::Label ceilingCaption, peakCaption, ceilingReadout, peakReadout;
    SmoothOutputMeter meter;
    juce::Label speedCaption;
    // "AUTO", "FAST", "SMOOTH", in the order of the limiter speeds.
    std::array<ChoiceButton, 3> speedButtons;
    juce::Label limiterCaption, limiterReadout;
    GrBarMeter limiterMeter { 12.0f };
    SpecChecklistView checklist;

    // The meters' display values after the ballistics (dB).
    float levelDisplayDb = -100.0f, peakHoldDb = -100.0f, limiterDisplayDb = 0.0f;
    int peakHoldTicks = 0;

private:
    void showView (bool fineTuneView) override;
    void layOut (Rect content, bool fineTuneView, float textScale) override;
    void stepBallistics (const EditorFeeds&);
};
