#pragma once

#include "dsp/RadixTwoFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Learning state shown by the editor, published as an int.
enum class NoiseCaptureState : int
{
    Idle = 0, // nothing learned or loaded yet
    Capturing = 1,
    Ready = 2,   // a profile is installed
    Silent = 3,  // learning ended without usable noise (peak at or below -95 dBFS)
    TooShort = 4 // learning ended with audible noise but less than three windows of it
};

// Profile-based spectral noise reduction: a 2048-point STFT every 512 samples with a
// speech-presence weighted Wiener gain (decision-directed a-priori SNR) against a learned
// per-bin noise power, and the capture of power spectra from which such a profile is
// learned. Wet and dry paths are both delayed by exactly fftSize samples.
class SpectralDenoiser
{
public:
    static constexpr int fftSize = 2048;
    static constexpr int hopSize = 512;
    static constexpr int numCaptureBins = fftSize / 2 + 1;
    static constexpr int captureSlots = 400;
    static constexpr int previewBands = 48;
    // Sum of the squared periodic square-root Hann window over one frame (= fftSize / 2).
    static constexpr double windowPowerSum = fftSize / 2;

    struct ProfileStats
    {
        float floorDb = -100.0f;
        std::array<float, previewBands> preview {};
    };

    // Floor and display preview of any profile of fftSize bins at a sample rate.
    static ProfileStats computeProfileStats (const double* profile, double sampleRate) noexcept;
    static ProfileStats computeProfileStats (const float* profile, double sampleRate) noexcept;

    // A profile the denoiser can use: fftSize finite, non-negative powers.
    static bool isUsableProfile (const std::vector<float>& values) noexcept;

    // What the chain sets each block: the switch and the reduction depth (0 .. 1).
    struct Settings
    {
        bool enabled = false;
        float depth = 0.4f;
    };

    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;
    // Depth is clamped to 0 .. 1.
    void setSettings (const Settings& settings) noexcept;

    // Processes min(numChannels, prepared channels) channels in place. The caller sets the
    // settings first and holds the learning lock.
    void process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    // The learning lock is busy: keep the delay line running, no transform, fade to dry.
    void processLockedOut (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    //== learning ===============================================================
    void startCapture() noexcept;
    // Ends the capture; the captured frames stay for finalizeLearnedProfile().
    void stopCapture() noexcept { capturing = false; }
    // Builds the profile from the captured frames between the 15th and 70th percentile of energy.
    void finalizeLearnedProfile() noexcept;
    void updateProfileStatsAndPreview() noexcept;
    // Installs fftSize values (check isUsableProfile first).
    void installProfile (const std::vector<float>& values) noexcept;
    void clearProfile() noexcept;

    //== readings ===============================================================
    bool isEnabled() const noexcept { return enabled; }
    bool isCapturing() const noexcept { return capturing; }
    int capturedFrameCount() const noexcept { return captureCount; }
    int64_t capturedSampleCount() const noexcept { return capturedSamples; }
    float capturePeakLevel() const noexcept { return capturePeak; } // largest |x| of channel 0 while learning
    float captureSeconds() const noexcept;
    float capturePeakDb() const noexcept;

    bool hasProfile() const noexcept { return profileInstalled; }
    const std::vector<double>& profilePowers() const noexcept { return profile; }
    float profileFloorDb() const noexcept { return floorDb; }
    const std::array<float, previewBands>& profilePreview() const noexcept { return preview; }
    // Mean reduction of the last block's frames, positive dB.
    float averageReductionDb() const noexcept { return avgReductionDb; }
    double preparedSampleRate() const noexcept { return sampleRate; }

    //== measurement ============================================================
    // Applies, instead of gains of its own, the gains `leader` applied in its latest frame
    // (of its last channel): fed on the same 512-sample grid, the parts of a mixture (a
    // voice, a noise) then pass through the mixture's gains and sum to its output. nullptr
    // computes gains again.
    void followGainsOf (const SpectralDenoiser* leader) noexcept { gainLeader = leader; }

private:
    // inRing, olaRing, dryRing: the latest input, the overlap-add output and the input
    // delayed by fftSize, all indexed by ringIndex. prevGain, prevGamma, presence: last
    // frame's gain, posterior SNR and speech presence (0 .. 1) per bin 0 .. fftSize / 2.
    // hopFill: samples since the last frame.
    struct ChannelState
    {
        std::vector<float> inRing, olaRing, dryRing;
        std::vector<float> prevGain, prevGamma, presence;
        int ringIndex = 0;
        int hopFill = 0;
        float mix = 0.0f;
    };

    //== settings, set by the chain each block ==================================
    bool enabled = false;
    float depth = 0.4f; // 0 .. 1

    //== state ==================================================================
    double sampleRate = 48000.0;
    int numChannels = 0;
    bool capturing = false;
    bool profileInstalled = false;
    double synthesisGain = 0.5;
    float avgReductionDb = 0.0f; // mean reduction of the last block's frames, positive dB
    float floorDb = -100.0f;     // mean profile power
    std::vector<double> profile = std::vector<double> ((size_t) fftSize, 0.0);
    std::array<float, previewBands> preview = filledPreview();

    // Capture ring of power spectra (bins 0 .. 1024) and their total energies.
    std::vector<float> captureFrames;
    std::vector<float> captureEnergy;
    int captureWrite = 0;
    int captureCount = 0;        // frames since learning started, keeps counting past captureSlots
    int64_t capturedSamples = 0; // channel 0 samples seen while learning
    float capturePeak = 0.0f;    // largest |x| of channel 0 while learning

    std::vector<ChannelState> chans;

    static std::array<float, previewBands> filledPreview() noexcept
    {
        std::array<float, previewBands> p {};
        p.fill (-100.0f);
        return p;
    }

    void runFrame (ChannelState& ch, bool reduce, double& reductionSumDb, int& framesRun) noexcept;
    static float crossfadePiece (float* x, float* dry, float* in, float* ola, int length, float mix, float target) noexcept;
    // This frame's gains into gains (and ch's state) from the power of its bins in power;
    // returns the mean gain over the whole circle of fftSize bins.
    double computeGains (ChannelState& ch) noexcept;
    void updateNoiseShape() noexcept;

    // The transforms work in single precision on the real frame's halfSize + 1
    // distinct bins; so do the gains.
    static constexpr int halfSize = fftSize / 2;
    static constexpr int numBins = halfSize + 1;
    RealFft realFft;
    bool useAvx = false; // eight bins at a time in the gains where the processor can
    std::vector<float> analysisWindow, synthesisWindow;
    std::vector<float> frame, binRe, binIm;
    std::vector<float> power, gamma, localSnr, gains; // per bin 0 .. halfSize
    // The profile per bin 0 .. halfSize (the mean of bins k and fftSize - k, which the real
    // output cannot tell apart), weighted for over-subtraction: less in the voice band.
    std::vector<float> noiseShape = std::vector<float> ((size_t) numBins, 0.0f);
    std::vector<std::pair<float, int>> sortBuffer; // energy, slot
    const SpectralDenoiser* gainLeader = nullptr;
};
