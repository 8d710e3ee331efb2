#pragma once

#include "dsp/Biquad.h"
#include "dsp/LinearPrediction.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// Mouth-click removal in the residual of a short linear-prediction model of the voice.
// Every 32 samples an all-pole model is fitted to the last 30 ms of the repaired signal that
// ends a few hops before the samples it whitens, so that a click is never learnt before it
// is judged, and that starts after the last loud part when the level has fallen (a pause
// after speech is modelled as itself). Its two-sided interpolation error (the prediction error filtered again by the
// time-reversed error filter) whitens the voice: a click added to it comes out at its own
// size, the voice's glottal pulses, which the model takes as excitation, much smaller.
// High-passed at the HF focus, a short stretch of that error that stands out both against
// its robust local level and against the pulses a pitch period around it is a click; it is
// narrowed to where the forward and the backward prediction errors both hold it, and
// repaired by least-squares autoregressive interpolation from the samples on either side
// (see repair). The output is delayed by kLatencySamples whether the unit is on or off.
class DeClicker
{
public:
    static constexpr int kHopSize = 32;
    static constexpr int kLatencySamples = 352;
    static constexpr int kMaxOrder = 32;
    static constexpr int kMaxGapSamples = 120;                            // the longest stretch one repair replaces
    static constexpr int kCountCooldownSamples = 384;                     // clicks closer than this count once
    static constexpr int kMaxRunSamples = kMaxGapSamples + 2 * kMaxOrder; // longer stretches are sounds of the voice
    static constexpr float kListenGain = 3.1622777f;                      // +10 dB on the removed part

    struct Settings
    {
        bool enabled = true;
        float sensitivity = 0.55f; // 0 .. 1
        float reduceDb = 24.0f;    // 6 .. 36: how far a click is turned down towards its interpolation
        float hfFocus = 0.1f;      // 0 .. 1: clicks are looked for above 1.4 kHz + 2 kHz x hfFocus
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

    // Whether the hop's filters may take eight lanes at a time where the processor has AVX
    // (the default); off, they take the plain loops. Both give the same output: this is for tests.
    void allowWideVectors (bool allowed) noexcept;

    // How long a switch-on from idle holds the mix at 0 while the analysis refills.
    int getWarmUpSamples() const noexcept;

private:
    static constexpr int kRingSize = 4096;
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr int kModelSlots = 16;
    static constexpr int kHopSlots = 64;
    static constexpr int kLagSlots = 64;

    using Coefficients = std::array<double, kMaxOrder + 1>;

    // A stretch of the detection signal above the extension threshold, in samples counted
    // since the channel was cleared.
    struct Run
    {
        bool open = false;
        int64_t start = 0, lastAbove = 0, peakAt = 0;
        float peak = 0.0f;
    };

    // inRing: the dry input; wetRing: the input with repairs written in; detectRing: the
    // high-passed interpolation error. hopLags: per hop of the wet signal, the sum over its
    // samples of x[n] x[n - k]; models: the error filter each hop is whitened with; forwardError:
    // the prediction error of the previous hop and the newest; hopLevels, hopPeaks: mean
    // square and peak of the detection signal per hop; mix: 0 = dry, 1 = wet.
    struct Chan
    {
        std::array<float, kRingSize> inRing {}, wetRing {}, detectRing {};
        int64_t samplesIn = 0;
        int hopFill = 0;
        int hopsSeen = 0; // since the analysis was cleared, saturating
        std::array<std::array<float, kMaxOrder + 1>, kLagSlots> hopLags {};
        Coefficients windowLags {}; // hopLags summed over the model's window
        int64_t learntHop = 0;      // the newest hop in hopLags
        std::array<Coefficients, kModelSlots> models {};
        std::array<float, 2 * kHopSize> forwardError {};
        std::array<float, 2> highPass {}; // state of the detection high-pass
        std::array<float, kHopSlots> hopLevels {}, hopPeaks {}, hopErrorPowers {};
        Run run;
        int64_t lastClickAt = std::numeric_limits<int64_t>::min() / 2;
        float mix = 1.0f;
        // idle: switched off with the mix settled at 0, only the dry delay runs;
        // warmUpSamples: after switching on from idle, the mix stays at 0 this long.
        bool idle = false;
        int warmUpSamples = 0;
    };

    void clearChannel (Chan& ch) noexcept;
    void clearAnalysis (Chan& ch) noexcept;
    void processChannel (Chan& ch, float* data, int numSamples, bool countsClicks) noexcept;
    void runIdle (Chan& ch, float* data, int numSamples) noexcept;
    void startWarmUp (Chan& ch) noexcept;
    void runHop (Chan& ch, bool countsClicks) noexcept;
    void whitenNewestHop (Chan& ch, int64_t hop) noexcept;
    void learnHop (Chan& ch, int64_t hop) noexcept;
    void fitNextModel (Chan& ch, int64_t hop) noexcept;
    void interpolationErrorOf (Chan& ch, int64_t hop) noexcept;
    void scan (Chan& ch, int64_t hop, bool countsClicks) noexcept;
    void closeRun (Chan& ch, bool countsClicks) noexcept;
    void locate (const Chan& ch, int64_t& first, int64_t& last) noexcept;
    void followTail (const Chan& ch, int64_t first, int64_t& last) const noexcept;
    bool repair (Chan& ch, int64_t from, int length) noexcept;
    void relearn (Chan& ch, int64_t from, int length) noexcept;
    float localLevel (const Chan& ch, int64_t firstHop, int64_t lastHop) const noexcept;
    float pitchContextPeak (const Chan& ch, int64_t firstHop) const noexcept;
    int detectFromHops() const noexcept;

    double sampleRate = 48000.0;
    int numChannels = 0;
    bool useAvx = false;        // the hop's filters eight at a time where the processor can
    int order = 24;             // of the model, from the rate
    int contextHops = 20;       // hops back to the previous glottal pulse of the lowest voice
    int shortestPeriodHops = 3; // ... and of the highest
    int windowHops = 0;         // of the model's window
    int recentHops = 0;         // its newest part, the reference for a fall in level
    std::array<double, kMaxOrder + 1> lagWindow {};

    Settings settings;
    float levelThreshold = 0.0f; // times the local level: a click
    float pulseThreshold = 0.0f; // times the loudest error of the pitch periods around it
    float floorGain = 0.0f;      // what is left of a click at full reduction, from reduceDb
    double detectionEdgeHz = 0.0;
    BiquadCoefficients highPassCoefficients;

    // Work buffers of one hop: the hop with `order` samples before it, the error filter as floats.
    std::array<float, kHopSize + kMaxOrder> frame {}, reversed {};
    std::array<float, kMaxOrder + 1> filter {};
    std::array<float, 2 * kMaxOrder + kMaxGapSamples> around {};
    std::array<float, kMaxGapSamples> filled {};
    std::array<float, kMaxRunSamples + 2 * kMaxOrder> forwardSpan {}, backwardSpan {};
    std::array<double, kMaxGapSamples> basis {};
    GapInterpolator interpolator;

    std::vector<Chan> chans;
    int clickCount = 0;
    bool clickEvent = false;
};
