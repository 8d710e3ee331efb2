#include "processor/PluginProcessor.h"
#include "processor/ProfileBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr juce::uint32 kAudioIdleMs = 120;
// Room tone whose peak stays below -95 dBFS is taken as silence, never as a profile.
const float kAudiblePeak = std::pow (10.0f, -95.0f / 20.0f);
constexpr juce::int64 kMinLearnSamples = 3 * SpectralDenoiser::fftSize;
constexpr int kProfileBytes = SpectralDenoiser::fftSize * (int) sizeof (float);

void storeState (std::atomic<int>& state, NoiseCaptureState value) noexcept
{
    state.store ((int) value, std::memory_order_relaxed);
}
// A profile loaded or restored while learning runs must not hide the running capture:
// the learn button would otherwise need two presses to stop it.
void showProfileStateUnlessLearning (std::atomic<int>& state, NoiseCaptureState value) noexcept
{
    auto current = state.load();
    while (current != (int) NoiseCaptureState::Capturing && ! state.compare_exchange_weak (current, (int) value))
    {
    }
}
} // namespace

//== message thread ===========================================================

void MarloProcessor::toggleNoiseLearning()
{
    if (captureState.load() != (int) NoiseCaptureState::Capturing)
    {
        stopRequestedMs.store (0);
        stopCaptureRequest.store (false);
        startCaptureRequest.store (true);
        storeState (captureState, NoiseCaptureState::Capturing);
        captureSeconds.store (0.0f, std::memory_order_relaxed);
        capturePeakDb.store (-100.0f, std::memory_order_relaxed);
        return;
    }

    const auto now = juce::Time::getMillisecondCounter();
    stopRequestedMs.store (now == 0 ? 1 : now);
    stopCaptureRequest.store (true);
    if (audioRunning.load() && now - lastProcessMs.load() <= kAudioIdleMs)
        return; // the audio thread ends learning at its next block
    runNoiseLearningIdleFallback();
}

bool MarloProcessor::noiseLearningIdleFallbackDue() const noexcept
{
    return stopCaptureRequest.load()
        && (! audioRunning.load() || juce::Time::getMillisecondCounter() - lastProcessMs.load() > kAudioIdleMs);
}

void MarloProcessor::runNoiseLearningIdleFallback()
{
    const juce::SpinLock::ScopedLockType lock (stateLock);
    if (! stopCaptureRequest.exchange (false))
        return; // the audio thread got there first
    stopRequestedMs.store (0);
    if (startCaptureRequest.exchange (false))
        storeState (captureState, NoiseCaptureState::Silent); // learning never started
    else if (denoiser.capturing)
        finalizeNoiseCaptureLocked (false);
    else
        storeState (captureState, NoiseCaptureState::Silent);
}

void MarloProcessor::finalizeNoiseCaptureLocked (bool calledFromAudioThread)
{
    bool learned = false;
    if (denoiser.capturing)
    {
        denoiser.capturing = false;
        // Three whole windows of fresh room tone at least: overlapping frames from a few
        // milliseconds would pass a bare frame count.
        const auto enoughAudio = denoiser.capturedSamples >= kMinLearnSamples;
        if (denoiser.captureCount >= 3 && enoughAudio && denoiser.capturePeak >= kAudiblePeak)
        {
            denoiser.finalizeLearnedProfile();
            learned = true;
        }
    }
    else
    {
        learned = denoiser.hasProfile;
    }

    if (! learned)
    {
        const auto peak = denoiser.capturePeak;
        const auto silent = peak <= 0.000001f || peak < kAudiblePeak;
        storeState (captureState, silent ? NoiseCaptureState::Silent : NoiseCaptureState::TooShort);
        return;
    }

    if (calledFromAudioThread)
        profilePublishWanted = ! publishDenoiserProfile (false);
    else
        publishDenoiserProfile (true);

    suggestedDenoiseDepth.store (std::clamp ((denoiser.profileFloorDb + 78.0f) / 55.0f, 0.22f, 0.65f));
    autoApplyDenoisePending.store (true);
    storeState (captureState, NoiseCaptureState::Ready);

    if (calledFromAudioThread)
        triggerAsyncUpdate();
    else
        handleAsyncUpdate();
}

bool MarloProcessor::installNoiseProfile (const std::vector<float>& loaded)
{
    if (! SpectralDenoiser::isUsableProfile (loaded))
        return false;
    // The audio thread runs with denormals flushed and would turn a subnormal power into 0
    // when it publishes its copy; storing 0 now keeps the shown, saved and used profiles equal.
    auto values = loaded;
    for (auto& v : values)
        if (v < std::numeric_limits<float>::min())
            v = 0.0f;

    // Shown at once from a separate computation; the running denoiser is never written here.
    const auto stats = SpectralDenoiser::computeProfileStats (values.data(), sr);
    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        profilePreview = stats.preview;
        profileForEditor = values;
    }
    profileFloorDb.store (stats.floorDb);
    hasNoiseProfile.store (true);
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        pendingProfile = values;
        dropProfileRequest.store (false);
        pendingProfileFlag.store (true);
    }
    showProfileStateUnlessLearning (captureState, NoiseCaptureState::Ready);
    return true;
}

void MarloProcessor::clearNoiseProfile()
{
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        pendingProfileFlag.store (false);
        pendingProfile.clear();
        dropProfileRequest.store (true);
    }
    hasNoiseProfile.store (false);
    showProfileStateUnlessLearning (captureState, NoiseCaptureState::Idle);
    profileFloorDb.store (-100.0f);
    const juce::SpinLock::ScopedLockType lock (previewLock);
    profilePreview.fill (-100.0f);
    profileForEditor.clear();
}

juce::File MarloProcessor::noiseProfileFileFor (const juce::File& chosen)
{
    return chosen.withFileExtension (noiseProfileExtension);
}

MarloProcessor::NoiseFileResult MarloProcessor::loadNoiseProfile (const juce::File& file)
{
    if (! file.existsAsFile())
        return NoiseFileResult::unreadable;
    // Any other length is not a profile of this denoiser; the running one stays.
    if (file.getSize() != kProfileBytes)
        return NoiseFileResult::wrongSize;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return NoiseFileResult::unreadable;
    if (data.getSize() != (size_t) kProfileBytes)
        return NoiseFileResult::wrongSize;

    if (! installNoiseProfile (ProfileBytes::fromLittleEndian (data)))
        return NoiseFileResult::badValues;

    notifyHostNonParamStateChanged();
    return NoiseFileResult::loaded;
}

bool MarloProcessor::saveNoiseProfile (const juce::File& chosen) const
{
    const auto values = getProfileForEditor();
    if (values.empty())
        return false;

    const auto data = ProfileBytes::toLittleEndian (values);
    return noiseProfileFileFor (chosen).replaceWithData (data.getData(), data.getSize());
}

std::vector<float> MarloProcessor::getProfileForEditor() const
{
    const juce::SpinLock::ScopedLockType lock (previewLock);
    return profileForEditor;
}

std::array<float, SpectralDenoiser::previewBands> MarloProcessor::getProfilePreview() const
{
    const juce::SpinLock::ScopedLockType lock (previewLock);
    return profilePreview;
}

// The profile a saved state carries: the editor's copy, else one waiting for the audio
// thread, else the denoiser's own.
std::vector<float> MarloProcessor::profileToSave()
{
    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        if (! profileForEditor.empty())
            return profileForEditor;
    }
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        if (pendingProfileFlag.load() && ! pendingProfile.empty())
            return pendingProfile;
    }
    const juce::SpinLock::ScopedLockType lock (stateLock);
    if (! denoiser.hasProfile || dropProfileRequest.load())
        return {};
    return { denoiser.profile.begin(), denoiser.profile.end() };
}

//== audio thread =============================================================

void MarloProcessor::runNoiseHandOver() noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (stateLock);
    if (! lock.isLocked())
        return; // requests stay pending for the next block

    takePendingProfile();

    if (startCaptureRequest.exchange (false))
    {
        if (! denoiser.capturing)
            denoiser.startCapture();
        storeState (captureState, NoiseCaptureState::Capturing);
    }

    if (stopCaptureRequest.exchange (false))
    {
        stopRequestedMs.store (0);
        finalizeNoiseCaptureLocked (true);
    }

    if (profilePublishWanted)
        profilePublishWanted = ! publishDenoiserProfile (false);
}

void MarloProcessor::takePendingProfile() noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (pendingLock);
    if (! lock.isLocked())
        return;
    if (dropProfileRequest.exchange (false))
    {
        denoiser.clearProfile();
        profilePublishWanted = true;
    }
    if (pendingProfileFlag.exchange (false))
    {
        denoiser.installProfile (pendingProfile);
        profilePublishWanted = true;
    }
}

bool MarloProcessor::publishDenoiserProfile (bool mayWait) noexcept
{
    auto copyOut = [this]
    {
        profilePreview = denoiser.preview;
        if (denoiser.hasProfile)
        {
            // profileForEditor keeps capacity for a whole profile: no allocation here.
            profileForEditor.resize (denoiser.profile.size());
            std::copy (denoiser.profile.begin(), denoiser.profile.end(), profileForEditor.begin());
        }
        else
        {
            profileForEditor.clear();
        }
    };

    if (mayWait)
    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        copyOut();
    }
    else
    {
        const juce::SpinLock::ScopedTryLockType lock (previewLock);
        if (! lock.isLocked())
            return false;
        copyOut();
    }
    profileFloorDb.store (denoiser.profileFloorDb);
    hasNoiseProfile.store (denoiser.hasProfile);
    return true;
}

void MarloProcessor::runDenoiserStep (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (stateLock);
    if (! lock.isLocked())
    {
        denoiser.processLockedOut (buffer, channels);
        learningInBlock = false;
        denoiseReductionDb = 0.0f;
        return;
    }

    denoiser.process (buffer, channels);

    learningInBlock = denoiser.capturing;
    if (learningInBlock)
    {
        captureSeconds.store (denoiser.captureSeconds(), std::memory_order_relaxed);
        capturePeakDb.store (denoiser.capturePeakDb(), std::memory_order_relaxed);
    }
    denoiseReductionDb = denoiser.enabled && denoiser.hasProfile ? denoiser.avgReductionDb : 0.0f;
}
