#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/FixedDelay.h"
#include "dsp/SpectralDenoiser.h"
#include "processor/TransportTracker.h"

#include <array>
#include <atomic>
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

    struct FactoryPreset
    {
        juce::String name;
        juce::String description;
    };

    MarloProcessor();
    ~MarloProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //== host answers ==========================================================
    const juce::String getName() const override { return "Marlo"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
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
    static juce::File getUiSettingsFile();
    void loadGlobalUiSettings();
    void saveGlobalUiSettings() const;
    void resetAgcAndDynamicsOnSeek();
    void syncVoiceEqFromParams();

    //== noise learning and profiles (message thread) ==========================
    // The learn button: starts learning, or asks for it to end.
    void toggleNoiseLearning();
    // True when a stop is waiting and no audio has run for 120 ms: the editor's tick then
    // calls runNoiseLearningIdleFallback().
    bool noiseLearningIdleFallbackDue() const noexcept;
    void runNoiseLearningIdleFallback();
    // Ends learning; the caller holds stateLock.
    void finalizeNoiseCaptureLocked (bool calledFromAudioThread);

    // Shows a profile at once and hands it to the audio thread. Only 2048 finite,
    // non-negative values are accepted; anything else leaves the current profile.
    bool installNoiseProfile (const std::vector<float>& values);
    // Drops the profile: shown at once, the audio thread follows at its next block.
    void clearNoiseProfile();

    enum class NoiseFileResult
    {
        loaded,
        unreadable, // missing, a directory, or not readable
        wrongSize,  // not exactly 8192 bytes
        badValues   // NaN, infinite or negative powers
    };
    NoiseFileResult loadNoiseProfile (const juce::File& file);
    // Writes the current profile to `chosen` with the extension ".mrlnoise"; false when
    // there is no profile or the write failed.
    bool saveNoiseProfile (const juce::File& chosen) const;
    static juce::File noiseProfileFileFor (const juce::File& chosen);
    static constexpr const char* noiseProfileExtension = ".mrlnoise";

    std::vector<float> getProfileForEditor() const;
    std::array<float, SpectralDenoiser::previewBands> getProfilePreview() const;

    // Latency of the chain at a sample rate, from the modules' fixed delays.
    static int computeLatencySamples (double effectiveRate);
    static double effectiveSampleRate (double hostRate) { return hostRate > 8000.0 ? hostRate : 48000.0; }
    static int lookaheadSamples (double sr, double milliseconds, int minimum);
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
    juce::AudioProcessorValueTreeState parameters;
    juce::String currentPresetName { "INIT - Default" };
    int editorWidth = 1140;
    int editorHeight = 652;
    bool showTooltips = true;

private:
    void processSlice (juce::AudioBuffer<float>& buffer, bool masterOn);
    void runInputLoop (const juce::AudioBuffer<float>& buffer) noexcept;
    float runMasterCrossfade (juce::AudioBuffer<float>& buffer, bool masterOn) noexcept;
    void sizeRings (int maximumBlock);
    void lookUpParameterPointers();

    //== chain state ===========================================================
    double sr = 48000.0;
    int numChannels = 2;
    int latencySamples = 0;
    int maxSliceSamples = 4096; // longer host blocks are processed in slices of this length

    // Modules in chain order. A FixedDelay stands in for a module not built yet.
    FixedDelay declickDelay;    // de-clicker
    SpectralDenoiser denoiser;
    FixedDelay compressorDelay; // levelling compressor look-ahead
    FixedDelay pauseDelay;      // pause reducer look-ahead
    FixedDelay deessDelay;      // de-esser look-ahead
    FixedDelay limiterDelay;    // limiter look-ahead

    std::vector<float> dryRing;       // interleaved channel 0 / channel 1 raw input
    std::vector<float> inputPeakRing; // per sample, the largest absolute input over all channels
    int ringMask = 16383;             // ring length - 1 (a power of two)
    int dryRingWrite = 0;
    float masterMix = 1.0f;
    float masterMixCoeff = 0.002f;
    float blockInputPeak = 0.0f;

    TransportTracker transport;
    bool lastTransportPlaying = false;
    bool lastPositionValid = false;

    //== noise-learning hand-over, audio side ==================================
    void runNoiseHandOver() noexcept;
    void takePendingProfile() noexcept;
    void runDenoiserStep (juce::AudioBuffer<float>& buffer, int channels) noexcept;
    // Copies the denoiser's profile, preview and floor to the editor's side. Without
    // waiting (audio thread) it may find previewLock busy and return false.
    bool publishDenoiserProfile (bool mayWait) noexcept;
    std::vector<float> profileToSave();
    // Noise learning ran in the current block: the later modules step aside.
    bool isLearningNoise() const noexcept { return learningInBlock; }

    bool learningInBlock = false;       // audio thread only
    bool profilePublishWanted = false;  // audio thread only: retry a publish that found previewLock busy
    float denoiseReductionDb = 0.0f;    // audio thread only

    // pendingLock guards pendingProfile. It is not stateLock, so that a profile load or a
    // state restore never pushes the running denoiser into its locked-out pass-through.
    juce::SpinLock pendingLock;
    std::vector<float> pendingProfile;
    std::atomic<bool> pendingProfileFlag { false };
    std::atomic<bool> dropProfileRequest { false };

public:
    //== published to the editor and threads ===================================
    std::atomic<bool> audioRunning { false };
    std::atomic<juce::uint32> lastProcessMs { 0 };
    std::atomic<bool> autoApplyDenoisePending { false };
    std::atomic<bool> hostNotifyPending { false };
    std::atomic<bool> suppressDirtyNotify { false };
    std::atomic<float> suggestedDenoiseDepth { 0.38f };

    // Noise learning: requests taken by exchange, learning values written whole.
    juce::SpinLock stateLock;   // learning state and profile installation; the audio thread only try-locks it
    std::atomic<bool> startCaptureRequest { false };
    std::atomic<bool> stopCaptureRequest { false };
    std::atomic<juce::uint32> stopRequestedMs { 0 };
    std::atomic<int> captureState { (int) NoiseCaptureState::Idle };
    std::atomic<float> captureSeconds { 0.0f };
    std::atomic<float> capturePeakDb { -100.0f };
    std::atomic<float> profileFloorDb { -100.0f };
    std::atomic<bool> hasNoiseProfile { false };
    std::atomic<float> grDenoiseDb { 0.0f };

    // previewLock guards profilePreview and profileForEditor (lock order: stateLock, then previewLock).
    mutable juce::SpinLock previewLock;
    std::array<float, SpectralDenoiser::previewBands> profilePreview = [] {
        std::array<float, SpectralDenoiser::previewBands> p {};
        p.fill (-100.0f);
        return p;
    }();
    std::vector<float> profileForEditor; // the installed profile as floats, empty when none

    //== typed parameter pointers, in table order ==============================
    juce::AudioParameterBool* pMasterActive = nullptr;
    juce::AudioParameterBool* pDeclickOn = nullptr;
    juce::AudioParameterFloat* pDeclickSens = nullptr;
    juce::AudioParameterFloat* pDeclickReduce = nullptr;
    juce::AudioParameterFloat* pDeclickHf = nullptr;
    juce::AudioParameterBool* pDeclickListen = nullptr;
    juce::AudioParameterBool* pDenoiseOn = nullptr;
    juce::AudioParameterFloat* pDenoiseDepth = nullptr;
    juce::AudioParameterBool* pEqOn = nullptr;
    juce::AudioParameterBool* pEqClean = nullptr;
    juce::AudioParameterBool* pEqDeMud = nullptr;
    juce::AudioParameterBool* pEqPresence = nullptr;
    juce::AudioParameterBool* pEqAir = nullptr;
    juce::AudioParameterFloat* pEqHpfHz = nullptr;
    juce::AudioParameterFloat* pEqDeMudDb = nullptr;
    juce::AudioParameterFloat* pEqPresenceDb = nullptr;
    juce::AudioParameterFloat* pEqAirDb = nullptr;
    juce::AudioParameterBool* pAuto = nullptr;
    juce::AudioParameterChoice* pLevelMode = nullptr;
    juce::AudioParameterFloat* pTargetRms = nullptr;
    juce::AudioParameterFloat* pCompDensity = nullptr;
    juce::AudioParameterFloat* pCompAttack = nullptr;
    juce::AudioParameterFloat* pCompRelease = nullptr;
    juce::AudioParameterBool* pGateOn = nullptr;
    juce::AudioParameterFloat* pGateThreshold = nullptr;
    juce::AudioParameterFloat* pGateRange = nullptr;
    juce::AudioParameterFloat* pGateRelease = nullptr;
    juce::AudioParameterBool* pDeessOn = nullptr;
    juce::AudioParameterFloat* pDeessFreq = nullptr;
    juce::AudioParameterFloat* pDeessAmount = nullptr;
    juce::AudioParameterFloat* pDeessWidth = nullptr;
    juce::AudioParameterBool* pDeessListen = nullptr;
    juce::AudioParameterBool* pOutputOn = nullptr;
    juce::AudioParameterFloat* pCeiling = nullptr;
    juce::AudioParameterChoice* pLimiterSpeed = nullptr;
    juce::AudioParameterFloat* pOutputTrim = nullptr;
    juce::AudioParameterBool* pMonoCheck = nullptr;

private:
    ParamDirtyWatcher dirtyWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarloProcessor)
};

// Reads a bool parameter as the chain does: on at 0.5 and above; a missing one reads as `fallback`.
inline bool isOn (const juce::AudioParameterBool* p, bool fallback = false) noexcept
{
    return p != nullptr ? p->get() : fallback;
}
