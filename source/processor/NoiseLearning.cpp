/*
 * Turns room tone captured by the denoiser into a noise profile and keeps two copies of that
 * profile in step: the denoiser's own and the one the editor reads. The message thread raises
 * request flags; the audio thread takes them in runHandOver, which is meant to run before
 * runDenoiserStep in a block. Loaded profiles travel the other way round, shown first and then
 * handed over through pendingProfile. When blocks stop arriving, runIdleFallback does the audio
 * thread's part. Each exchange on a flag lets just one thread act on a request, and a publish that
 * finds the editor reading is retried at a later block.
 */
#include "processor/NoiseLearning.h"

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
// With the 2048-point window this is 6144 samples, or 128 ms at 48 kHz.
constexpr juce::int64 kMinLearnSamples = 3 * SpectralDenoiser::fftSize;
// One 4-byte float for each of the 2048 values gives 8192 bytes, the exact size loadProfileFile
// insists on.
constexpr int kProfileBytes = SpectralDenoiser::fftSize * (int) sizeof (float);
} // namespace

NoiseLearning::NoiseLearning (SpectralDenoiser& denoiserToTeach) : denoiser (denoiserToTeach)
{
    // Room for a whole profile up front, so the audio thread's copies never allocate.
    pendingProfile.reserve ((size_t) SpectralDenoiser::fftSize);
    editorProfile.reserve ((size_t) SpectralDenoiser::fftSize);
}

// A profile loaded or restored while learning runs must not hide the running capture:
// the learn button would otherwise need two presses to stop it.
void NoiseLearning::showProfileStateUnlessLearning (NoiseCaptureState value) noexcept
{
    // A failed exchange reloads `current`, so a capture that starts between the load and the
    // exchange is noticed on the next turn and left alone. The weak form may also fail for no
    // reason, which the loop absorbs.
    auto current = state.load();
    while (current != (int) NoiseCaptureState::Capturing && ! state.compare_exchange_weak (current, (int) value))
    {
    }
}

//== message thread ===========================================================

bool NoiseLearning::toggle()
{
    // The shown state decides which way the button goes, not the denoiser. It turns to Capturing
    // here at once, although the denoiser starts only when the audio thread takes the request, so
    // a quick second press already counts as a stop.
    if (state.load() != (int) NoiseCaptureState::Capturing)
    {
        stopRequestedMs.store (0);
        // A stop left over from an earlier run is withdrawn before the start is raised; otherwise
        // the next block could start and end learning in one go.
        stopCaptureRequest.store (false);
        startCaptureRequest.store (true);
        storeState (NoiseCaptureState::Capturing);
        seconds.store (0.0f, relaxed);
        peakDb.store (-100.0f, relaxed);
        return false;
    }

    const auto now = juce::Time::getMillisecondCounter();
    stopRequestedMs.store (now == 0 ? 1 : now);
    stopCaptureRequest.store (true);
    // The counter is unsigned, so the difference stays right when it wraps: a last block at
    // 4294967290 and a reading of 10 give 16 ms, still within the limit.
    if (audioRunning.load() && now - lastProcessMs.load() <= kAudioIdleMs)
        return false; // the audio thread ends learning at its next block
    return runIdleFallback();
}

bool NoiseLearning::idleFallbackDue() const noexcept
{
    return stopCaptureRequest.load()
        && (! audioRunning.load() || juce::Time::getMillisecondCounter() - lastProcessMs.load() > kAudioIdleMs);
}

// Waits for stateLock, unlike the audio thread, so the denoiser cannot be in the middle of a block
// while learning is ended here.
bool NoiseLearning::runIdleFallback()
{
    const juce::SpinLock::ScopedLockType lock (stateLock);
    if (! stopCaptureRequest.exchange (false))
        return false; // the audio thread got there first
    stopRequestedMs.store (0);
    // A start that is still waiting means no block came after the button was pressed. It is
    // withdrawn too, or learning would begin by itself once audio resumes.
    if (startCaptureRequest.exchange (false))
        storeState (NoiseCaptureState::Silent); // learning never started
    else if (denoiser.isCapturing())
        return finalizeNoiseCaptureLocked (false);
    else
        storeState (NoiseCaptureState::Silent);
    return false;
}

bool NoiseLearning::finalizeNoiseCaptureLocked (bool calledFromAudioThread) noexcept
{
    bool learned = false;
    if (denoiser.isCapturing())
    {
        // The capture is stopped first, so the counts and the peak tested below belong to a
        // finished take.
        denoiser.stopCapture();
        // Three whole windows of fresh room tone at least: overlapping frames from a few
        // milliseconds would pass a bare frame count.
        const auto enoughAudio = denoiser.capturedSampleCount() >= kMinLearnSamples;
        if (denoiser.capturedFrameCount() >= 3 && enoughAudio && denoiser.capturePeakLevel() >= kAudiblePeak)
        {
            denoiser.finalizeLearnedProfile();
            learned = true;
        }
    }
    else
    {
        // With no capture running, a profile that is already installed counts as success and goes
        // through the same publishing and depth suggestion as a new one.
        learned = denoiser.hasProfile();
    }

    if (! learned)
    {
        // Level is judged before length: a take of 4000 samples peaking at 0.01 is TooShort, while
        // one that stays under the audible peak is Silent however long it ran.
        const auto peak = denoiser.capturePeakLevel();
        const auto silent = peak <= 0.000001f || peak < kAudiblePeak;
        storeState (silent ? NoiseCaptureState::Silent : NoiseCaptureState::TooShort);
        return false;
    }

    // The audio thread must not spin on previewLock, so a failed try is noted in
    // profilePublishWanted and runHandOver repeats it. Other threads may wait.
    if (calledFromAudioThread)
        profilePublishWanted = ! publishDenoiserProfile (false);
    else
        publishDenoiserProfile (true);

    // A louder noise floor suggests more depth: -50 dB gives 28 / 55, about 0.51. Floors below
    // about -65.9 dB stay at 0.22 and those above about -42.3 dB at 0.65.
    suggestedDenoiseDepth.store (std::clamp ((denoiser.profileFloorDb() + 78.0f) / 55.0f, 0.22f, 0.65f));
    // Raised after the depth is stored, so whoever takes the flag in takeDepthToApply reads the
    // new depth and not the one before it.
    autoApplyDenoisePending.store (true);
    storeState (NoiseCaptureState::Ready);
    return true;
}

std::optional<float> NoiseLearning::takeDepthToApply() noexcept
{
    if (! autoApplyDenoisePending.exchange (false))
        return std::nullopt;
    return suggestedDenoiseDepth.load();
}

bool NoiseLearning::installProfile (const std::vector<float>& loaded)
{
    if (! SpectralDenoiser::isUsableProfile (loaded))
        return false;
    // The audio thread runs with denormals flushed and would turn a subnormal power into 0
    // when it publishes its copy; storing 0 now keeps the shown, saved and used profiles equal.
    auto values = loaded;
    // min() is the smallest normal float, about 1.18e-38, not the most negative one. Ordinary
    // powers pass unchanged.
    for (auto& v : values)
        if (v < std::numeric_limits<float>::min())
            v = 0.0f;

    // Shown at once from a separate computation; the running denoiser is never written here.
    const auto stats = SpectralDenoiser::computeProfileStats (values.data(), denoiser.preparedSampleRate());
    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        preview = stats.preview;
        editorProfile = values;
    }
    floorDb.store (stats.floorDb);
    hasNoiseProfile.store (true);
    {
        // Flags and values change under one lock, and the last call wins: an install cancels a
        // waiting drop, and clearProfile cancels a waiting install. The two flags are therefore
        // not both set when the audio thread looks.
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        pendingProfile = values;
        dropProfileRequest.store (false);
        pendingProfileFlag.store (true);
    }
    showProfileStateUnlessLearning (NoiseCaptureState::Ready);
    return true;
}

void NoiseLearning::clearProfile()
{
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        pendingProfileFlag.store (false);
        pendingProfile.clear();
        dropProfileRequest.store (true);
    }
    hasNoiseProfile.store (false);
    showProfileStateUnlessLearning (NoiseCaptureState::Idle);
    floorDb.store (-100.0f);
    const juce::SpinLock::ScopedLockType lock (previewLock);
    preview.fill (-100.0f);
    editorProfile.clear();
}

juce::File NoiseLearning::profileFileFor (const juce::File& chosen)
{
    return chosen.withFileExtension (profileExtension);
}

NoiseLearning::FileResult NoiseLearning::loadProfileFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return FileResult::unreadable;
    // Any other length is not a profile of this denoiser; the running one stays.
    if (file.getSize() != kProfileBytes)
        return FileResult::wrongSize;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return FileResult::unreadable;
    // Checked again on the bytes actually read, because the file can change between the size query
    // and the load.
    if (data.getSize() != (size_t) kProfileBytes)
        return FileResult::wrongSize;

    if (! installProfile (ProfileBytes::fromLittleEndian (data)))
        return FileResult::badValues;
    return FileResult::loaded;
}

bool NoiseLearning::saveProfileFile (const juce::File& chosen) const
{
    // Works from the editor's copy, so a profile just loaded can be saved before the audio thread
    // has taken it.
    const auto values = profileForEditor();
    if (values.empty())
        return false;

    const auto data = ProfileBytes::toLittleEndian (values);
    return profileFileFor (chosen).replaceWithData (data.getData(), data.getSize());
}

std::vector<float> NoiseLearning::profileForEditor() const
{
    const juce::SpinLock::ScopedLockType lock (previewLock);
    return editorProfile;
}

NoiseLearning::Preview NoiseLearning::profilePreview() const
{
    const juce::SpinLock::ScopedLockType lock (previewLock);
    return preview;
}

// Looks in three places and holds one lock at a time, each released before the next is taken, so
// it adds no lock order of its own.
std::vector<float> NoiseLearning::profileToSave()
{
    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        if (! editorProfile.empty())
            return editorProfile;
    }
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        if (pendingProfileFlag.load() && ! pendingProfile.empty())
            return pendingProfile;
    }
    const juce::SpinLock::ScopedLockType lock (stateLock);
    // After clearProfile the denoiser keeps its old profile until the next hand-over; the waiting
    // drop request stops that one from being saved.
    if (! denoiser.hasProfile() || dropProfileRequest.load())
        return {};
    const auto& powers = denoiser.profilePowers();
    return { powers.begin(), powers.end() };
}

//== learning on the calling thread ===========================================

void NoiseLearning::beginNow()
{
    // Waiting requests are withdrawn under the lock, so a later runHandOver cannot start or stop
    // this capture a second time.
    const juce::SpinLock::ScopedLockType lock (stateLock);
    startCaptureRequest.store (false);
    stopCaptureRequest.store (false);
    stopRequestedMs.store (0);
    if (! denoiser.isCapturing())
        denoiser.startCapture();
    storeState (NoiseCaptureState::Capturing);
    seconds.store (0.0f, relaxed);
    peakDb.store (-100.0f, relaxed);
}

bool NoiseLearning::endNow()
{
    const juce::SpinLock::ScopedLockType lock (stateLock);
    startCaptureRequest.store (false);
    stopCaptureRequest.store (false);
    stopRequestedMs.store (0);
    // The caller's next block is an ordinary one: the later modules run again.
    learningInBlock = false;
    return finalizeNoiseCaptureLocked (false);
}

//== audio thread =============================================================

void NoiseLearning::noteAudioBlock() noexcept
{
    // Until the first block this time is 0 and means nothing, which is why the idle checks also
    // ask audioRunning. That flag stays set from then on, and a pause shows only in the age of
    // this time.
    lastProcessMs.store (juce::Time::getMillisecondCounter(), relaxed);
    audioRunning.store (true, relaxed);
}

bool NoiseLearning::runHandOver() noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (stateLock);
    if (! lock.isLocked())
        return false; // requests stay pending for the next block

    // Comes before the requests, so a profile learned by a stop in this same call is finished
    // after the handed-over one was installed.
    takePendingProfile();

    // Start is taken before stop. If both arrived between two blocks, the capture begins and ends
    // here and is judged by the usual minimum length.
    if (startCaptureRequest.exchange (false))
    {
        if (! denoiser.isCapturing())
            denoiser.startCapture();
        storeState (NoiseCaptureState::Capturing);
    }

    bool learned = false;
    if (stopCaptureRequest.exchange (false))
    {
        stopRequestedMs.store (0);
        learned = finalizeNoiseCaptureLocked (true);
    }

    if (profilePublishWanted)
        profilePublishWanted = ! publishDenoiserProfile (false);
    return learned;
}

void NoiseLearning::takePendingProfile() noexcept
{
    // Called with stateLock held, so pendingLock nests inside it. If the message thread is just
    // writing, both flags stay set for the next block.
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

bool NoiseLearning::publishDenoiserProfile (bool mayWait) noexcept
{
    auto copyOut = [this] {
        preview = denoiser.profilePreview();
        if (denoiser.hasProfile())
        {
            // editorProfile keeps capacity for a whole profile: no allocation here.
            const auto& powers = denoiser.profilePowers();
            editorProfile.resize (powers.size());
            std::copy (powers.begin(), powers.end(), editorProfile.begin());
        }
        else
        {
            editorProfile.clear();
        }
    };

    if (mayWait)
    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        copyOut();
    }
    else
    {
        // The editor may be copying the vector under this lock. On failure nothing has been
        // changed, floor and flag included, so the editor keeps a matching older set.
        const juce::SpinLock::ScopedTryLockType lock (previewLock);
        if (! lock.isLocked())
            return false;
        copyOut();
    }
    floorDb.store (denoiser.profileFloorDb());
    hasNoiseProfile.store (denoiser.hasProfile());
    return true;
}

void NoiseLearning::publishAfterPrepare() noexcept
{
    if (! denoiser.hasProfile())
        return;
    // Preview figures depend on the sample rate, so they are copied again after a prepare. A busy
    // lock leaves the retry to the next runHandOver.
    profilePublishWanted = ! publishDenoiserProfile (false);
    if (state.load() != (int) NoiseCaptureState::Capturing)
        state.store ((int) NoiseCaptureState::Ready);
}

void NoiseLearning::runDenoiserStep (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    // The lock is tried anew for this step, so it can be busy here even though runHandOver got it
    // earlier in the block.
    const juce::SpinLock::ScopedTryLockType lock (stateLock);
    if (! lock.isLocked())
    {
        denoiser.processLockedOut (buffer, channels);
        learningInBlock = false;
        reductionDb = 0.0f;
        return;
    }

    denoiser.process (buffer, channels);

    // Read after processing and still under the lock, so ranInBlock describes this block and the
    // modules that follow can rely on it.
    learningInBlock = denoiser.isCapturing();
    if (learningInBlock)
    {
        seconds.store (denoiser.captureSeconds(), relaxed);
        peakDb.store (denoiser.capturePeakDb(), relaxed);
    }
    reductionDb = denoiser.isEnabled() && denoiser.hasProfile() ? denoiser.averageReductionDb() : 0.0f;
}
