#pragma once

#include "dsp/RadixTwoFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Mouth-click removal on a short-time spectrum: 128-point frames every 32
// samples. Each frame is compared with the frames 3 to 7 hops before and after
// it; bins that stand out as a brief burst are pulled down to the level of their
// surroundings before the frame is resynthesised. While the voice sounds, a burst
// must also stand out against the frames one pitch period back, so that the
// glottal pulses of a low voice are not taken for clicks. The output is delayed by
// kLatencySamples whether the unit is on or off.
class DeClicker
{
public:
    static constexpr int kFrameSize = 128;
    static constexpr int kHopSize = 32;
    static constexpr int kNumBins = kFrameSize / 2 + 1;
    static constexpr int kNumBands = 4;
    static constexpr int kSpectraFrames = 15;
    static constexpr int kLookaheadHops = 7;
    static constexpr int kLatencySamples = kLookaheadHops * kHopSize + kFrameSize; // 352
    static constexpr int kCooldownHops = 12;                                       // counted from the last frame that detected
    static constexpr double kPitchLagMinMs = 4.0;                                  // nearer frames may hold the same click
    static constexpr double kPitchLagMaxMs = 12.0;                                 // longest pitch period looked back over (83 Hz)
    static constexpr float kMinBinGain = 0.04f;                                    // -28 dB, the deepest cut whatever reduceDb asks
    static constexpr float kListenGain = 3.1622777f;                               // +10 dB on the removed part

    struct Settings
    {
        bool enabled = true;
        float sensitivity = 0.55f; // 0 .. 1
        float reduceDb = 24.0f;    // 6 .. 36, the cut at full reduction
        float hfFocus = 0.1f;      // 0 .. 1: the examined range starts at 1.4 kHz + 2 kHz x hfFocus
        bool listen = false;       // play the removed part instead, 10 dB louder
    };

    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    // Settings for the next block; out-of-range values are clamped, non-finite ones ignored.
    void setSettings (const Settings& wanted) noexcept;
    const Settings& getSettings() const noexcept { return settings; } // as clamped

    // Processes the first min(buffer channels, prepared channels) channels in place.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    int getClickCount() const noexcept { return clickCount; }
    // True when a click was counted since the last call; clears the event.
    bool takeClickEvent() noexcept;

    int getBandLo (int band) const noexcept { return bandLo[(size_t) band]; }
    int getBandHi (int band) const noexcept { return bandHi[(size_t) band]; }
    int getHfStartBin() const noexcept { return hfStartBin; }
    // How long a switch-on from idle holds the mix at 0 while the analysis refills.
    int getWarmUpSamples() const noexcept;

private:
    static constexpr int kRingSize = 4096;
    static constexpr int kRingMask = kRingSize - 1;

    struct Spectrum
    {
        std::array<float, kNumBins> re {}, im {}, mag {};
        std::array<float, kNumBands> bandRms {};
        float voiceRms = 0.0f; // bins below band 0, where a voiced sound keeps its energy between pulses
    };

    // inRing: dry delay, from which the frames are read; olaRing: overlap-added resynthesis;
    // hopFill: inputs since the last frame; spectra: the last 15 analysed frames; mix: 0 = dry, 1 = wet;
    // bandHistory: bandRms of the frames analysed, reaching one pitch period behind the centre frame.
    struct Chan
    {
        std::array<float, kRingSize> inRing {}, olaRing {};
        int inWrite = 0, inRead = 0, olaWrite = 0, olaRead = 0;
        int hopFill = 0;
        std::array<Spectrum, kSpectraFrames> spectra {};
        int ringSlot = 0;
        int framesSeen = 0; // saturates once the spectra ring is full
        int cooldown = 0;   // hops before another click may be counted
        float mix = 1.0f;
        std::vector<std::array<float, kNumBands>> bandHistory;
        int historyWrite = 0; // slot of the next analysed frame
        // idle: switched off with the mix settled at 0, only the dry delay runs;
        // warmUpSamples: after switching on from idle, the mix stays at 0 this long.
        bool idle = false;
        int warmUpSamples = 0;
    };

    void clearChannel (Chan& ch) noexcept;
    void computeBands() noexcept;
    void processChannel (Chan& ch, float* data, int numSamples, bool countsClicks) noexcept;
    void runIdle (Chan& ch, float* data, int numSamples) noexcept;
    void startWarmUp (Chan& ch) noexcept;
    void runHop (Chan& ch, bool countsClicks) noexcept;
    void analyse (Chan& ch) noexcept;
    bool attenuateClick (const Chan& ch, int centreSlot) noexcept;
    float pitchPeriodPeak (const Chan& ch, int band) const noexcept;
    void resynthesise (Chan& ch) noexcept;

    double sampleRate = 48000.0;
    int numChannels = 0;

    Settings settings;
    float bandThreshold = 0.0f; // band energy ratio above which a band is examined
    float binThreshold = 0.0f;  // bin magnitude ratio above which a bin is pulled down
    float floorGain = 0.0f;     // gain at full reduction, from reduceDb

    std::array<int, kNumBands> bandLo {}, bandHi {};
    int hfStartBin = 2;
    int pitchLagMinHops = 6, pitchLagMaxHops = 18; // from the ms limits at the prepared rate
    float synthesisGain = 0.5f;

    std::array<float, kFrameSize> window {};          // periodic square-root Hann
    std::array<float, kFrameSize> synthesisWindow {}; // window x synthesisGain / 128 (inverse scale)
    RealFft fft;
    std::array<float, kFrameSize> fftFrame {};
    std::array<float, kNumBins> workRe {}, workIm {}, binGain {}, smoothGain {};

    std::vector<Chan> chans;
    int clickCount = 0;
    bool clickEvent = false;
};
