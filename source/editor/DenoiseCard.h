#pragma once

#include "editor/EditorActions.h"
#include "editor/ModuleCard.h"
#include "processor/MarloParameters.h"
#include "ui/NoiseProfileView.h"

#include <functional>

// "DENOISE": noise learning (the capture button and its status in a lit well), the learned
// profile, its files (fine-tune), the depth and the reduction now.
class DenoiseCard : public ModuleCard
{
public:
    DenoiseCard (const MarloParameters::Denoise&, juce::UndoManager&, EditorActions&);

    // The lit card and the status well include learning, which runs with the module off.
    bool isLit (bool masterOn, const EditorFeeds&) const override;
    void refresh (const EditorFeeds&, bool masterOn) override;
    void paintBackdrop (juce::Graphics&, const EditorFeeds&) const override;
    juce::String backdropState (const EditorFeeds&) const override;

    // SAVE and LOAD open the editor's file chooser through this.
    std::function<void (bool save)> onProfileFile;

    juce::TextButton captureButton;
    juce::Label profileStatus;
    NoiseProfileView profileView;
    juce::TextButton saveProfile, loadProfile;
    ParameterBar depth;
    juce::Label reductionReadout;

private:
    void showView (bool fineTuneView) override;
    void layOut (Rect content, bool fineTuneView, float textScale) override;
};
