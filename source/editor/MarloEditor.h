#pragma once

#include "editor/EditorActions.h"
#include "editor/EditorFeeds.h"
#include "editor/EditorLayout.h"
#include "editor/EditorSizeRules.h"
#include "editor/ModuleCards.h"
#include "editor/PlaceholderView.h"
#include "ui/BeforeAfterWaveform.h"
#include "ui/ClickSparkView.h"
#include "ui/DeEssXYPad.h"
#include "ui/EqCurveView.h"
#include "ui/FloatingTooltipOverlay.h"
#include "ui/GrBarMeter.h"
#include "ui/LufsTargetMeter.h"
#include "ui/MarloButtons.h"
#include "ui/MarloLookAndFeel.h"
#include "ui/NoiseProfileView.h"
#include "ui/PresetPopoverOverlay.h"
#include "ui/SettingsPopoverOverlay.h"
#include "ui/SmoothOutputMeter.h"
#include "ui/SpecChecklistView.h"
#include "update/UpdateModalOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class MarloProcessor;

// The plug-in's window: header, analysis band, seven module cards and the flip card.
// Everything that must outlive it lives in the processor.
class MarloEditor : public juce::AudioProcessorEditor,
                    public juce::Timer
{
public:
    explicit MarloEditor (MarloProcessor&);
    ~MarloEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // For the snapshot tool and tests: the last layout applied and the view.
    const EditorLayout::Rectangles& currentLayout() const noexcept { return layout; }
    const EditorSizeRules::SizeState& sizeRules() const noexcept { return sizeState; }
    bool isFineTuneView() const noexcept { return fineTuneView; }
    void setFineTuneView (bool fine);
    bool isCardLit (EditorLayout::Card card) const;
    ModuleCards& moduleCards() noexcept { return cards; }

    // The preset trigger's dot: the category colour of a preset name.
    static juce::Colour categoryDotForPreset (const juce::String& name);

    // Header actions (EditorHeader.cpp); public for the tests.
    void stepPreset (int delta);
    void togglePresetBrowser();
    void toggleSettings();
    void openAbout();
    void promptSavePreset();
    // The save dialog's answer: result 1 saves under the typed name.
    void finishSavePreset (int result, const juce::String& typedName);
    void checkForUpdatesNow();
    // Opens the update dialog in a state without checking (the snapshot tool).
    void showUpdateDialog (UpdateModalOverlay::State, const juce::String& latest, const juce::String& downloadUrl);
    // The noise-profile SAVE and LOAD buttons, and what their choosers do with a file.
    void chooseNoiseProfileToSave();
    void chooseNoiseProfileToLoad();
    bool saveNoiseProfileTo (const juce::File& chosen);
    bool loadNoiseProfileFrom (const juce::File& chosen);
    // Why the last noise-profile load or save was refused; empty after a success.
    const juce::String& getNoiseFileMessage() const noexcept { return noiseFileMessage; }

    PresetPopoverOverlay& getPresetPopover() noexcept { return *presetPopover; }
    SettingsPopoverOverlay& getSettingsPopover() noexcept { return *settingsPopover; }
    AboutPopoverOverlay& getAboutPopover() noexcept { return *aboutPopover; }
    UpdateModalOverlay& getUpdateModal() noexcept { return *updateModal; }
    const PresetTriggerButton& getPresetTrigger() const noexcept { return presetButton; }
    const IconButton& getSettingsButton() const noexcept { return settingsButton; }

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void styleCaption (juce::Label&, const juce::String& text);
    void styleReadout (juce::Label&, juce::Colour);
    void addModuleTitle (ModuleTitleButton&, std::unique_ptr<ButtonAttachment>&, const char* parameterId,
                         const juce::String& tip);
    void updateGlobalFlipView();
    void closeAllOverlays();
    void buildOverlays();
    std::array<juce::Component*, 4> overlayList() const;
    void wireHeader();
    void startDailyUpdateCheck();
    void setUpdateBadge (bool available);
    void onScaleChosen (int width, int height);
    void toggleHoverTips();
    void openOverlay (juce::Component& overlay);
    void refreshAnalysisBand();
    void refreshPresetTrigger();
    void refreshWidgets();                // EditorWidgetRefresh.cpp
    void refreshCards();                  // EditorRefresh.cpp
    void paintBackdrop (juce::Graphics&); // everything under the children; EditorBackdrop.cpp caches it
    void cacheStaticChildren();           // EditorBackdrop.cpp
    void paintHeader (juce::Graphics&);
    void paintAnalysisLegend (juce::Graphics&, juce::Rectangle<int> band);
    void paintStatusPill (juce::Graphics&);
    void paintCard (juce::Graphics&, juce::Rectangle<int> bounds, bool lit);
    bool masterOn() const { return masterButton.getToggleState(); }

    MarloProcessor& processor;

    // Look and feel.
    MarloLookAndFeel lookAndFeel;
    bool fineTuneView = false;

    // Header.
    HeaderPillButton masterButton { "ACTIVE", "BYPASSED", false };
    HeaderPillButton monoButton { "MONO CHECK", "MONO CHECK", true };
    std::unique_ptr<ButtonAttachment> masterAttachment, monoAttachment;
    IconButton prevPresetButton { IconButton::Kind::Prev };
    IconButton nextPresetButton { IconButton::Kind::Next };
    PresetTriggerButton presetButton;
    IconButton undoButton { IconButton::Kind::Undo };
    IconButton redoButton { IconButton::Kind::Redo };
    IconButton settingsButton { IconButton::Kind::Settings };

    // Overlays (placeholders until the popovers exist).
    std::unique_ptr<juce::FileChooser> noiseFileChooser;
    std::unique_ptr<PresetPopoverOverlay> presetPopover;
    std::unique_ptr<SettingsPopoverOverlay> settingsPopover;
    std::unique_ptr<AboutPopoverOverlay> aboutPopover;
    std::unique_ptr<UpdateModalOverlay> updateModal;
    juce::String noiseFileMessage;

    // Brand: the logo and word mark open the about box.
    const juce::Rectangle<int> brandArea { 12, 8, 200, 40 };

    // Analysis band.
    BeforeAfterWaveform waveformView;
    juce::Label inCaption, inReadout, outCaption, outReadout, truePeakCaption, truePeakReadout, floorCaption,
        floorReadout;
    juce::Label statusLabel;

    // Module cards: the title buttons (module switches) and the drawing widgets' places.
    ModuleTitleButton declickTitle { "DE-CLICK" };
    std::unique_ptr<ButtonAttachment> declickTitleAttachment;
    ClickSparkView clickSparkView;
    ModuleTitleButton denoiseTitle { "DENOISE" };
    std::unique_ptr<ButtonAttachment> denoiseTitleAttachment;
    NoiseProfileView noiseProfileView;
    ModuleTitleButton toneEqTitle { "TONE EQ" };
    std::unique_ptr<ButtonAttachment> toneEqTitleAttachment;
    EqCurveView eqCurveView { processor };
    ModuleTitleButton levelTitle { "LEVEL" };
    std::unique_ptr<ButtonAttachment> levelTitleAttachment;
    LufsTargetMeter lufsMeter;
    GrBarMeter levelGrMeter { 16.0f };
    ModuleTitleButton deessTitle { "DE-ESS" };
    std::unique_ptr<ButtonAttachment> deessTitleAttachment;
    std::unique_ptr<DeEssXYPad> deessPad;
    ModuleTitleButton pauseTitle { "PAUSE CLEANUP" };
    std::unique_ptr<ButtonAttachment> pauseTitleAttachment;
    ModuleTitleButton outputTitle { "OUTPUT" };
    std::unique_ptr<ButtonAttachment> outputTitleAttachment;
    SmoothOutputMeter outputMeter;
    SpecChecklistView checklistView;

    // The cards' controls below the title buttons, and what they ask of the processor.
    EditorActions actions { processor };
    ModuleCards cards { *this, actions };

    // Flip card.
    juce::TextButton flipButton;
    juce::Label flipHintLabel;

    // Geometry.
    std::array<juce::Rectangle<int>, EditorLayout::cardCount> cardBounds;
    juce::Rectangle<int> presetGroupBounds;
    EditorLayout::Rectangles layout;

    // The painted backdrop and what it was painted for (EditorBackdrop.cpp).
    juce::Image backdrop;
    juce::String backdropKey;

    // Hover tip; always on top.
    FloatingTooltipOverlay tooltipOverlay;

    // Meter ballistics, used by the refresh.
    float outPeakDisplay = -100.0f, outPeakHold = -100.0f, limiterGrDisplay = 0.0f;
    int outPeakHoldTicks = 0;

    // Size state.
    EditorSizeRules::SizeState sizeState;

    EditorFeeds feeds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarloEditor)
};
