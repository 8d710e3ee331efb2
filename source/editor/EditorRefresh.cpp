// The refresh tick's part for the module cards: which modules run, then the cards'
// enabled states, readouts and lights; and the noise-profile file buttons' chooser.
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

void MarloEditor::openNoiseProfileChooser (bool save)
{
    noiseFileChooser = std::make_unique<juce::FileChooser> (save ? "Save Noise Profile" : "Load Noise Profile",
                                                            actions.noiseProfileFolder(), "*.mrlnoise");
    const int chooserFlags = (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<MarloEditor> self (this);
    noiseFileChooser->launchAsync (chooserFlags, [self, save] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        if (self == nullptr || file == juce::File())
            return;
        if (save)
            self->actions.saveNoiseProfile (file);
        else if (file.existsAsFile())
            self->actions.loadNoiseProfile (file);
    });
}
