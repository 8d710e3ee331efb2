#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/AutoLeveller.h"
#include "dsp/Compressor.h"
#include "dsp/DeClicker.h"
#include "dsp/DeEsser.h"
#include "dsp/LoudnessAnalyzer.h"
#include "dsp/PauseReducer.h"
#include "dsp/SpectralDenoiser.h"
#include "dsp/VoiceEQ.h"
#include "processor/CellMeterCollector.h"
#include "processor/MarloParameters.h"
#include "processor/MasterBypass.h"
#include "processor/MeterFeed.h"
#include "processor/NoiseLearning.h"
#include "processor/OutputStage.h"
#include "processor/PresetLibrary.h"
#include "processor/StateCodec.h"
#include "processor/TransportTracker.h"
#include "processor/UiSettingsFile.h"
#include "update/UpdateChecker.h"

#include <atomic>
#include <optional>
#include <vector>

class MarloProcessor : public juce::AudioProcessor,
                       public juce::AsyncUpdater
{
public:
    enum LevelMode
    {
        ACX = 0,
        PODCAST = 1,
        COMMERCIAL = 2,
        PROMO = 3
    };

    // The factory presets' groups, in the order the preset browser lists them.
    enum class PresetGroup
    {
        defaults,
        broadcastTargets,
        toneAndPolish,
        problemSolvers
    };
    static constexpr int presetGroupCount = 4;
    static const char* presetGroupHeading (PresetGroup); // "DEFAULT", "BROADCAST TARGETS", ...

    struct FactoryPreset
    {
        juce::String name;
        juce::String description;
        PresetGroup group;
    };

    MarloProcessor();
    ~MarloProcessor() override;

    //== host answers ==========================================================
    const juce::String getName() const override { return "Marlo"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    // The shared processor has no window; the plug-in's entry point (source/editor) adds it.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return currentPresetName; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void handleAsyncUpdate() override;

    //== operations on the message thread ======================================
    void notifyHostNonParamStateChanged();

    // Factory presets and level modes: every change is a host-notifying gesture.
    static const std::vector<FactoryPreset>& getFactoryPresets();
    void applyFactoryPreset (int index);
    void applyLevelModePreset (LevelMode mode);

    // User preset library: one state block per file in presetsDir().
    static constexpr const char* kPresetExtension = PresetLibrary::extension;
    juce::File presetsDir() const;
    juce::StringArray listPresets() const;
    void loadPreset (const juce::String& name);
    void deletePreset (const juce::String& name);
    // What the editor's save dialog calls with the typed name.
    void saveUserPreset (const juce::String& typedName);
    // Loads a preset file from anywhere; false when it could not be read.
    bool loadPresetFile (const juce::File& file);
    // The file name (without extension) a typed name is stored under: never a path.
    static juce::String presetFileStem (const juce::String& name);
    // The existing file a listed or typed name refers to, inside presetsDir(), or File() if none.
    juce::File findPresetFile (const juce::String& name) const;

    void resetAgcAndDynamicsOnSeek();
    void syncVoiceEqFromParams();

    //== noise learning and profiles (message thread; NoiseLearning does the work) ==
    // The learn button: starts learning, or asks for it to end.
    void toggleNoiseLearning();
    // True when a stop is waiting and no audio has run for 120 ms: the editor's tick then
    // calls runNoiseLearningIdleFallback().
    bool noiseLearningIdleFallbackDue() const noexcept { return noiseLearning.idleFallbackDue(); }
    void runNoiseLearningIdleFallback();

    // Shows a profile at once and hands it to the audio thread. Only 2048 finite,
    // non-negative values are accepted; anything else leaves the current profile.
    bool installNoiseProfile (const std::vector<float>& values) { return noiseLearning.installProfile (values); }
    // Drops the profile: shown at once, the audio thread follows at its next block.
    void clearNoiseProfile() { noiseLearning.clearProfile(); }

    using NoiseFileResult = NoiseLearning::FileResult;
    NoiseFileResult loadNoiseProfile (const juce::File& file);
    // Writes the current profile to `chosen` with the extension ".mrlnoise"; false when
    // there is no profile or the write failed.
    bool saveNoiseProfile (const juce::File& chosen) const { return noiseLearning.saveProfileFile (chosen); }
    static juce::File noiseProfileFileFor (const juce::File& chosen) { return NoiseLearning::profileFileFor (chosen); }
    static constexpr const char* noiseProfileExtension = NoiseLearning::profileExtension;

    std::vector<float> getProfileForEditor() const { return noiseLearning.profileForEditor(); }
    NoiseLearning::Preview getProfilePreview() const { return noiseLearning.profilePreview(); }

    // Learns the room noise from a clip on the calling thread, for a caller that runs the
    // audio itself (the offline renderer): the processor is reset, the clip runs through
    // the chain in 512-sample blocks while the denoiser captures, learning ends at once,
    // the suggested depth is applied as the learning's undo step, and the processor is
    // reset again. Returns how learning ended (Ready when it learned a profile).
    NoiseCaptureState learnNoiseFrom (juce::AudioBuffer<float>& roomTone);

    // Latency of the chain at a sample rate, from the modules' fixed delays.
    static int computeLatencySamples (double effectiveRate);
    static double effectiveSampleRate (double hostRate) { return hostRate > 8000.0 ? hostRate : 48000.0; }
    double getEffectiveSampleRate() const noexcept { return sr; }

    class ParamDirtyWatcher : public juce::AudioProcessorParameter::Listener
    {
    public:
        explicit ParamDirtyWatcher (MarloProcessor& ownerToNotify) : owner (ownerToNotify) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    private:
        MarloProcessor& owner;
    };

    //== members, in the order of construction =================================
    juce::UndoManager undoManager;
    const MarloParameters params; // typed references, built with the layout `parameters` holds
    juce::AudioProcessorValueTreeState parameters;
    juce::String currentPresetName { getFactoryPresets().front().name };
    // Window size and hover tips: read from the user's settings file, saved there by the editor.
    UiSettingsFile uiSettings;
    // The last update check's result survives closing and reopening the window.
    UpdateChecker updateChecker;

private:
    explicit MarloProcessor (MarloParameters::Layout layout);

    void runChain (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void beginCell (bool masterOn) noexcept;
    void processPiece (juce::AudioBuffer<float>& buffer, bool masterRequested);
    OutputStage::Settings outputSettingsFromParams() const noexcept;
    void publishMeters (bool masterOn) noexcept;
    bool isRmsStyle() const noexcept;

    void syncPauseReducerFromParams (bool notLearning) noexcept;
    void syncDeEsserFromParams (bool notLearning) noexcept;

    // Levelling: the AGC and the compressor it sets (Levelling.cpp).
    void stepLevelling (bool notLearning) noexcept;
    void runLevelling (juce::AudioBuffer<float>& buffer) noexcept;

    // Mean power of the learned noise profile in dB while the denoiser holds one.
    std::optional<float> learnedProfileFloorDb() const noexcept
    {
        return denoiser.hasProfile() ? std::optional<float> (denoiser.profileFloorDb()) : std::nullopt;
    }

    //== chain state ===========================================================
    double sr = 48000.0;
    int numChannels = 2;

public:
    // Everything done once per stretch of audio (the levelling step, the modules' settings,
    // the meters and checks) happens at points of this grid of the stream, counted from the
    // last reset; host blocks are cut at the grid points they hold.
    static constexpr int kControlGridSamples = 512;

private:
    int gridPhase = 0; // samples of the current cell already processed

    // Modules in chain order.
    LoudnessAnalyzer inputAnalyzer;
    DeClicker declicker;
    SpectralDenoiser denoiser;
    VoiceEQ voiceEq;
    LoudnessAnalyzer levelAnalyzer;
    AutoLeveller leveller; // the AGC with its priming
    Compressor compressor; // levelling compressor, 5 ms look-ahead
    PauseReducer pauseReducer;
    DeEsser deEsser;
    OutputStage outputStage;   // trim, limiter, safety clipper, mono check
    MasterBypass masterBypass; // the delayed input the master switch fades to
    LoudnessAnalyzer outputAnalyzer;

    TransportTracker transport;
    bool lastTransportPlaying = false;
    bool lastPositionValid = false;

    // Noise learning ran in the current block: the later modules step aside.
    bool isLearningNoise() const noexcept { return noiseLearning.ranInBlock(); }
    std::vector<float> profileToSave() { return noiseLearning.profileToSave(); }

public:
    //== published to the editor and threads ===================================
    std::atomic<bool> hostNotifyPending { false };

    MeterFeed meters; // meter values, click flash and waveform history for the editor and the renderer
    // Learning state, requests and the profile hand-over for the denoiser above; the
    // editor reads its published values.
    NoiseLearning noiseLearning { denoiser };

    //== levelling, read-only for meters and tests ================================
    const AutoLeveller& getLeveller() const noexcept { return leveller; }
    const Compressor& getCompressor() const noexcept { return compressor; }

private:
    CellMeterCollector cellMeters { meters }; // the current cell's meter sums, published into `meters`
    const StateCodec stateCodec { parameters };
    // Set while a restore swaps the parameter tree: the host asked for the restore, so
    // nothing it changes is reported back as a user change.
    std::atomic<bool> suppressDirtyNotify { false };
    ParamDirtyWatcher dirtyWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarloProcessor)
};
