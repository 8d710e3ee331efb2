#pragma once

#include "editor/CardControls.h"
#include "editor/DeClickCard.h"
#include "editor/DeEssCard.h"
#include "editor/DenoiseCard.h"
#include "editor/EditorActions.h"
#include "editor/EditorFeeds.h"
#include "editor/EditorLayout.h"
#include "editor/EditorSizeConstrainer.h"
#include "editor/EditorSizeRules.h"
#include "editor/FlipCard.h"
#include "editor/LevelCard.h"
#include "editor/OutputCard.h"
#include "editor/PauseCleanupCard.h"
#include "editor/SavePresetDialog.h"
#include "editor/ToneEqCard.h"
#include "ui/BeforeAfterWaveform.h"
#include "ui/FloatingTooltipOverlay.h"
#include "ui/MarloButtons.h"
#include "ui/MarloLookAndFeel.h"
#include "ui/PresetPopoverOverlay.h"
#include "ui/SettingsPopoverOverlay.h"
#include "update/UpdateModalOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class MarloProcessor;

// The plug-in's window: the header, the analysis band, the frames of the seven module cards
// and the flip card, and the overlays. Each card is a component of its own (source/editor/
// *Card); everything that must outlive the window lives in the processor.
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

    // For the snapshot tool and tests: the last layout applied, the view and the text scale.
    const EditorLayout::Rectangles& currentLayout() const noexcept { return layout; }
    const EditorSizeRules::SizeState& sizeRules() const noexcept { return sizeState; }
    bool isFineTuneView() const noexcept { return fineTuneView; }
    void setFineTuneView (bool fine);
    float getTextScale() const noexcept { return lookAndFeel.getTextScale(); }
    bool isCardLit (EditorLayout::Card card) const;

    // The module cards, in screen order (de-click, denoise, tone EQ, level, de-ess, pause
    // cleanup, output), and each by its name.
    std::array<ModuleCard*, 7> moduleCards() noexcept;
    std::array<const ModuleCard*, 7> moduleCards() const noexcept;
    DeClickCard& deClickCard() noexcept { return declick; }
    DenoiseCard& denoiseCard() noexcept { return denoise; }
    ToneEqCard& toneEqCard() noexcept { return toneEq; }
    LevelCard& levelCard() noexcept { return level; }
    DeEssCard& deEssCard() noexcept { return deess; }
    PauseCleanupCard& pauseCleanupCard() noexcept { return pause; }
    OutputCard& outputCard() noexcept { return output; }
    FlipCard& flipCard() noexcept { return flip; }

    // The preset trigger's dot: the colour of a preset's group, or the user presets' colour.
    static juce::Colour categoryDotForPreset (const juce::String& name);
    // The browser's rows: the factory presets by group, then the user's presets.
    static std::vector<PresetPopoverOverlay::Row> presetBrowserRows (const juce::StringArray& userPresets);

    // Header actions (EditorHeader.cpp); public for the tests.
    void stepPreset (int delta);
    void togglePresetBrowser();
    void toggleSettings();
    void openAbout();
    void promptSavePreset();
    // The save dialog as promptSavePreset shows it (the snapshot tool draws it in the window).
    std::unique_ptr<SavePresetDialog> makeSavePresetDialog();
    // The save dialog's answer: result 1 saves under the typed name.
    void finishSavePreset (int result, const juce::String& typedName);
    void checkForUpdatesNow();
    // Opens the update dialog in a state without checking (the snapshot tool).
    void showUpdateDialog (UpdateModalOverlay::State, const juce::String& latest, const juce::String& downloadUrl);
    // The dot on the gear that says a newer version is known.
    void setUpdateBadge (bool available);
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
    void buildHeader();
    void buildAnalysisBand();
    void buildCards();
    void closeAllOverlays();
    void closeOverlaysForClick (const juce::Component& closingOverlay);
    void buildOverlays();
    std::array<juce::Component*, 4> overlayList() const;
    void startDailyUpdateCheck();
    std::unique_ptr<juce::FileChooser> makeNoiseFileChooser (const juce::String& title);
    void onScaleChosen (int width, int height);
    void toggleHoverTips();
    void openOverlay (juce::Component& overlay);
    void choosePreset (const PresetPopoverOverlay::Row&);
    void deleteUserPreset (const juce::String& name);
    void refreshPresetTrigger();
    void refreshAnalysisBand();
    void refreshHoverTip();
    void refreshWaveform();
    void paintBackdrop (juce::Graphics&); // everything under the children; EditorBackdrop.cpp caches it
    juce::String backdropState() const;   // what the backdrop shows besides the size
    void paintHeader (juce::Graphics&);
    void paintAnalysisLegend (juce::Graphics&, juce::Rectangle<int> band);
    void paintStatusPill (juce::Graphics&);
    void paintCard (juce::Graphics&, juce::Rectangle<int> bounds, bool lit);
    bool masterOn() const { return masterButton.getToggleState(); }

    MarloProcessor& processor;

    // Look and feel, with this window's text scale.
    MarloLookAndFeel lookAndFeel;
    bool fineTuneView = false;

    // Header.
    HeaderSwitch masterButton;
    HeaderSwitch monoButton;
    IconButton prevPresetButton { IconButton::Kind::Prev };
    IconButton nextPresetButton { IconButton::Kind::Next };
    PresetTriggerButton presetButton;
    IconButton undoButton { IconButton::Kind::Undo };
    IconButton redoButton { IconButton::Kind::Redo };
    IconButton settingsButton { IconButton::Kind::Settings };

    // Overlays.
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
    std::array<MeterPoint, BeforeAfterWaveform::kMaxPointsPerDrain> drainedPoints {};
    juce::Label inCaption, inReadout, outCaption, outReadout, truePeakCaption, truePeakReadout, floorCaption,
        floorReadout;
    juce::Label statusLabel;
    bool statusLit = false; // the pill is drawn in the accent colours

    // The module cards and what they ask of the processor.
    EditorActions actions;
    DeClickCard declick;
    DenoiseCard denoise;
    ToneEqCard toneEq;
    LevelCard level;
    DeEssCard deess;
    PauseCleanupCard pause;
    OutputCard output;
    FlipCard flip;

    // Geometry.
    EditorLayout::Rectangles layout;

    // The painted backdrop and what it was painted for (EditorBackdrop.cpp).
    juce::Image backdrop;
    juce::String backdropKey;
    juce::String tickBackdropState; // as the last refresh tick found it

    // Hover tip; always on top.
    FloatingTooltipOverlay tooltipOverlay;

    // Size state.
    EditorSizeRules::SizeState sizeState;
    EditorSizeConstrainer sizeConstrainer {
        [this] { return resizableCorner != nullptr && resizableCorner->isMouseButtonDown(); }
    };

    EditorFeeds feeds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarloEditor)
};
