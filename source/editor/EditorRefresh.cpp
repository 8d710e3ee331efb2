// The refresh tick's part for the module cards: which modules run, then the cards'
// enabled states, readouts and lights.
#include "editor/MarloEditor.h"

void MarloEditor::refreshCards()
{
    ModuleCards::ModuleStates on;
    on.master = masterOn();
    on.declick = declickTitle.getToggleState();
    on.denoise = denoiseTitle.getToggleState();
    on.toneEq = toneEqTitle.getToggleState();
    on.level = levelTitle.getToggleState();
    on.pause = pauseTitle.getToggleState();
    on.deess = deessTitle.getToggleState();
    on.output = outputTitle.getToggleState();

    // The header's mono check belongs to the output stage.
    monoButton.setEnabled (on.output && on.master);
    cards.refresh (feeds, on, { outPeakHold, limiterGrDisplay }, fineTuneView);
}
