#pragma once

#include "editor/CardLayout.h"
#include "editor/EditorActions.h"
#include "editor/EditorFeeds.h"
#include "ui/ClickSparkView.h"
#include "ui/DeEssXYPad.h"
#include "ui/EqCurveView.h"
#include "ui/GrBarMeter.h"
#include "ui/LufsTargetMeter.h"
#include "ui/NoiseProfileView.h"
#include "ui/SmoothOutputMeter.h"
#include "ui/SpecChecklistView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// The seven module cards' controls below their title buttons: the bars, toggles, choice
// buttons and readouts of both views, each bound to its parameter. The controls are the
// editor's children; the drawing widgets stay the editor's and are only placed here.
class ModuleCards
{
public:
    // The editor's drawing widgets that sit in the cards.
    struct Widgets
    {
        ClickSparkView* clickSpark = nullptr;
        NoiseProfileView* noiseProfile = nullptr;
        EqCurveView* eqCurve = nullptr;
        LufsTargetMeter* lufsMeter = nullptr;
        GrBarMeter* levelGrMeter = nullptr;
        DeEssXYPad* deessPad = nullptr;
        SmoothOutputMeter* outputMeter = nullptr;
        SpecChecklistView* checklist = nullptr;
    };

    // Which modules run as the title buttons and the master pill show them this tick.
    struct ModuleStates
    {
        bool master = true, declick = true, denoise = true, toneEq = true, level = true, pause = true, deess = true,
             output = true;
    };

    // The output card's display values after the editor's ballistics.
    struct OutputDisplay
    {
        float peakHoldDb = -100.0f, limiterGrDb = 0.0f;
    };

    ModuleCards (juce::Component& editor, EditorActions& actions);

    // Creates, styles, adds and binds every control; call once the widgets exist.
    void build (const Widgets& widgets);

    // Shows the controls of one view and relabels the bars that differ by view.
    void applyView (bool fineTuneView);
    void layOut (const std::array<juce::Rectangle<int>, EditorLayout::cardCount>& cards, bool fineTuneView);

    // One refresh tick: enabled states, readout texts and colours, the choice buttons'
    // lights and the capture button's state.
    void refresh (const EditorFeeds& feeds, const ModuleStates& on, const OutputDisplay& output, bool fineTuneView);

    // Every control this class made (not the editor's widgets).
    std::vector<juce::Component*> controls();
    SpecChecklistView* checklist() const noexcept { return widgets.checklist; }

    // The noise-profile file buttons open their chooser through this (the editor owns it).
    std::function<void (bool save)> onProfileFileButton;

    // De-click.
    juce::Slider declickSens, declickReduce, declickHf;
    juce::TextButton declickListen;
    juce::Label clicksReadout;
    // Denoise.
    juce::TextButton captureButton;
    juce::Label profileStatus;
    juce::TextButton saveProfile, loadProfile;
    juce::Slider denoiseDepth;
    juce::Label denoiseReadout;
    // Tone EQ.
    juce::TextButton eqClean, eqDeMud, eqPresence, eqAir;
    juce::Slider eqHpf, eqDeMudDb, eqPresenceDb, eqAirDb;
    juce::TextButton resetCurve;
    // Level.
    std::array<juce::TextButton, 4> modeButtons;
    juce::Label loudnessReadout, modeReadout;
    juce::Slider target, density, attack, release;
    juce::Label grReadout;
    // De-ess.
    juce::TextButton maleButton, femaleButton;
    juce::Slider deessAmount, deessFreq, deessWidth;
    juce::TextButton deessListen;
    juce::Label deessReadout;
    // Pause cleanup.
    juce::Slider gateThreshold, gateRange, gateRelease;
    juce::Label pauseReadout;
    // Output.
    juce::Slider ceiling, trim;
    juce::Label ceilingCaption, peakCaption, ceilingReadout, peakReadout;
    juce::Label speedCaption;
    std::array<juce::TextButton, 3> speedButtons;
    juce::Label limiterCaption, limiterReadout;
    GrBarMeter limiterMeter { 12.0f };

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void styleGlassBar (juce::Slider&, const juce::String& title, const char* parameterId, const juce::String& tip);
    void styleToggle (juce::TextButton&, const juce::String& text, const char* parameterId, const juce::String& tip,
                      bool warn);
    void styleButton (juce::TextButton&, const juce::String& text, const juce::String& tip);
    void styleCaption (juce::Label&, const juce::String& text);
    void styleReadout (juce::Label&, juce::Colour);
    void setDefaultReturn (juce::Slider&, const char* parameterId);
    void attach (juce::Slider&, const char* parameterId);
    void buildDeclick();
    void buildDenoise();
    void buildToneEq();
    void buildLevel();
    void buildDeess();
    void buildPause();
    void buildOutput();
    void refreshNoiseLearning (const EditorFeeds&, bool denoiseEnabled);
    void refreshOutput (const EditorFeeds&, const OutputDisplay&, bool outputEnabled, bool fineTuneView);

    juce::Component& editor;
    EditorActions& actions;
    Widgets widgets;

    // Declared after the controls they bind, so they go first.
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<ButtonAttachment>> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE (ModuleCards)
};
