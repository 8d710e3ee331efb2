#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "dsp/SpectralDenoiser.h"

#include <array>
#include <atomic>
#include <optional>
#include <vector>

// Noise learning for one SpectralDenoiser and the hand-over of profiles between the
// message thread and the audio thread: the learning state machine and its requests, the
// profile and preview published to the editor, and the .mrlnoise files.
//
// Threads: the message thread sets requests (atomic flags the audio thread takes by
// exchange) and hands profiles over through pendingProfile; the audio thread only
// try-locks. stateLock orders every change of the denoiser's learning state and profile
// (lock order: stateLock, then previewLock). A caller that runs the audio itself (the
// offline renderer) learns on its own thread with beginNow() and endNow().
class NoiseLearning
{
public:
    enum class FileResult
    {
        loaded,
        unreadable, // missing, a directory, or not readable
        wrongSize,  // not exactly 8192 bytes
        badValues   // NaN, infinite or negative powers
    };
    static constexpr const char* profileExtension = ".mrlnoise";
    using Preview = std::array<float, SpectralDenoiser::previewBands>;

    explicit NoiseLearning (SpectralDenoiser& denoiserToTeach);

    //== message thread ========================================================
    // The learn button: starts learning, or asks for it to end. True when learning ended
    // here with a profile: the caller then applies the suggested depth.
    bool toggle();
    // True when a stop is waiting and no audio has run for 120 ms.
    bool idleFallbackDue() const noexcept;
    // Ends a waiting stop on this thread; true when it learned a profile.
    bool runIdleFallback();

    // Shows a profile at once and hands it to the audio thread. Only 2048 finite,
    // non-negative values are accepted; anything else leaves the current profile.
    bool installProfile (const std::vector<float>& values);
    // Drops the profile: shown at once, the audio thread follows at its next block.
    void clearProfile();

    FileResult loadProfileFile (const juce::File& file);
    // Writes the current profile to `chosen` with the extension ".mrlnoise"; false when
    // there is no profile or the write failed.
    bool saveProfileFile (const juce::File& chosen) const;
    static juce::File profileFileFor (const juce::File& chosen);

    std::vector<float> profileForEditor() const;
    Preview profilePreview() const;
    // The profile a saved state carries: the editor's copy, else one waiting for the audio
    // thread, else the denoiser's own.
    std::vector<float> profileToSave();

    //== learning on the calling thread ========================================
    // For a caller that runs the audio itself: arms the capture at once, so the next
    // block it processes is learned from, and ends it at once (true when it learned).
    void beginNow();
    bool endNow();

    //== published values (any thread) =========================================
    NoiseCaptureState captureState() const noexcept { return (NoiseCaptureState) state.load (relaxed); }
    bool isCapturing() const noexcept { return captureState() == NoiseCaptureState::Capturing; }
    float captureSeconds() const noexcept { return seconds.load (relaxed); }
    float capturePeakDb() const noexcept { return peakDb.load (relaxed); }
    float profileFloorDb() const noexcept { return floorDb.load (relaxed); }
    bool hasProfile() const noexcept { return hasNoiseProfile.load (relaxed); }
    bool startRequested() const noexcept { return startCaptureRequest.load(); }
    bool stopRequested() const noexcept { return stopCaptureRequest.load(); }
    // The depth a learned profile suggests, and whether it still waits to be applied.
    float suggestedDepth() const noexcept { return suggestedDenoiseDepth.load(); }
    bool depthToApplyPending() const noexcept { return autoApplyDenoisePending.load(); }
    // Taken once by the processor's update after learning.
    std::optional<float> takeDepthToApply() noexcept;

    //== audio thread ==========================================================
    // Called at the start of every block: the idle fallback knows audio runs.
    void noteAudioBlock() noexcept;
    // The hand-over at the start of a block: a pending profile, then a start request, then
    // a stop request. True when learning ended here with a profile: the caller then asks
    // for its asynchronous update.
    bool runHandOver() noexcept;
    // Runs the denoiser on the block, or its locked-out pass-through while stateLock is busy.
    void runDenoiserStep (juce::AudioBuffer<float>& buffer, int channels) noexcept;
    // After the denoiser was prepared: a kept profile is shown again.
    void publishAfterPrepare() noexcept;
    // Noise learning ran in the current block: the later modules step aside.
    bool ranInBlock() const noexcept { return learningInBlock; }
    float denoiseReductionDb() const noexcept { return reductionDb; }

private:
    static constexpr auto relaxed = std::memory_order_relaxed;

    void storeState (NoiseCaptureState value) noexcept { state.store ((int) value, relaxed); }
    void showProfileStateUnlessLearning (NoiseCaptureState value) noexcept;
    // Ends learning; the caller holds stateLock. True when a profile was learned (or one
    // was already installed and published again).
    bool finalizeNoiseCaptureLocked (bool calledFromAudioThread) noexcept;
    void takePendingProfile() noexcept;
    // Copies the denoiser's profile, preview and floor to the editor's side. Without
    // waiting (audio thread) it may find previewLock busy and return false.
    bool publishDenoiserProfile (bool mayWait) noexcept;

    SpectralDenoiser& denoiser;

    // Audio thread only.
    bool learningInBlock = false;
    bool profilePublishWanted = false; // retry a publish that found previewLock busy
    float reductionDb = 0.0f;

    std::atomic<bool> audioRunning { false };
    std::atomic<juce::uint32> lastProcessMs { 0 };

    // Requests taken by exchange, learning values written whole.
    juce::SpinLock stateLock; // learning state and profile installation; the audio thread only try-locks it
    std::atomic<bool> startCaptureRequest { false };
    std::atomic<bool> stopCaptureRequest { false };
    std::atomic<juce::uint32> stopRequestedMs { 0 };
    std::atomic<int> state { (int) NoiseCaptureState::Idle };
    std::atomic<float> seconds { 0.0f };
    std::atomic<float> peakDb { -100.0f };
    std::atomic<float> floorDb { -100.0f };
    std::atomic<bool> hasNoiseProfile { false };
    std::atomic<bool> autoApplyDenoisePending { false };
    std::atomic<float> suggestedDenoiseDepth { 0.38f };

    // pendingLock guards pendingProfile. It is not stateLock, so that a profile load or a
    // state restore never pushes the running denoiser into its locked-out pass-through.
    juce::SpinLock pendingLock;
    std::vector<float> pendingProfile;
    std::atomic<bool> pendingProfileFlag { false };
    std::atomic<bool> dropProfileRequest { false };

    // previewLock guards profilePreview and profileForEditor.
    mutable juce::SpinLock previewLock;
    Preview preview = [] {
        Preview p {};
        p.fill (-100.0f);
        return p;
    }();
    std::vector<float> editorProfile; // the installed profile as floats, empty when none

    JUCE_DECLARE_NON_COPYABLE (NoiseLearning)
};
