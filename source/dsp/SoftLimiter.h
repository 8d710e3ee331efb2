#pragma once

#include "dsp/WindowedSinc.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define MARLO_PEAK_AVX 1
#endif

// The peak a true-peak meter sees: each channel reconstructed eight times oversampled
// by a windowed-sinc interpolator (Kaiser window, beta 6) at every eighth of a sample.
// A sample peak misses the overshoot of a D/A converter between loud samples, and a short
// interpolator misses most of it for the sibilance and noise near the top of the band: 48
// taps per phase read within 0.01 dB of the band-limited reconstruction up to 0.46 of the
// rate. A meter's short filter reads such peaks differently again (the renderer's 16-tap
// BS.1770 phases up to 0.2 dB high on sibilants), so the estimate also takes the renderer
// meter's own four points: what the limiter holds, that meter and an accurate eight times
// oversampled one both read. Below 19.2 kHz the window shrinks to the limiter's look-ahead.
// An interpolated point needs half the taps after it, so each new sample completes the
// estimate of the sample getDelaySamples() before it.
class InterSamplePeakHistory
{
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxTapsPerPhase = 48;
    // Per sample: the sample itself, the seven eighths after it and the meter's four points after it.
    static constexpr int kEighths = 8, kPoints = kEighths + WindowedSinc::kMeterFactor;

    InterSamplePeakHistory()
    {
        allowWideVectors (true);
        prepare (48000.0);
    }

    // Computes the taps for the rate and clears the history.
    void prepare (double sampleRate);

    int getTapsPerPhase() const noexcept { return tapsPerPhase; }
    int getDelaySamples() const noexcept { return tapsPerPhase / 2; }

    // Shifts x into the channel's history and returns the largest magnitude of the
    // reconstruction within one sample of the sample getDelaySamples() before x: that
    // sample and the interpolated points on both sides of it.
    float push (int channel, float x) noexcept
    {
        auto& h = history[(size_t) channel];
        if (! h.beforeKnown)
            settleBefore (h);
        h.position = h.position + 1 >= tapsPerPhase ? 0 : h.position + 1;
        h.samples[(size_t) h.position] = h.samples[(size_t) (h.position + tapsPerPhase)] = x;
        const auto* window = h.samples.data() + h.position + 1; // oldest first, x last

        alignas (16) std::array<float, kPoints> sums {};
        windowSums (window, sums);

        // Written so that a NaN cannot become the estimate.
        float after = 0.0f;
        for (int lane = 1; lane < kPoints; ++lane)
            after = std::max (after, std::abs (sums[(size_t) lane]));
        const auto estimate = std::max (std::max (h.before, after), std::abs (sums[0]));
        h.before = after;
        return estimate;
    }

    // push() for x[0] .. x[n - 1] in turn, the estimates into `estimates`, with the same
    // results bit for bit: a vector lane per estimate, each summing its taps in push()'s order.
    // Estimates that cannot exceed `floor` are not computed where that saves work: they read
    // as values at most `floor` (at most their own), so a caller that only asks whether an
    // estimate exceeds the floor, or takes their largest with the floor, gets push()'s answer.
    // A negative floor (the default) asks for every estimate.
    void pushBlock (int channel, const float* x, int n, float* estimates, float floor = -1.0f) noexcept;

    // Whether pushBlock may take eight lanes at a time where the processor has AVX (the
    // default); off, it takes four everywhere. Both give push()'s results: this is for tests.
    void allowWideVectors (bool allowed) noexcept;

    void reset() noexcept
    {
        for (auto& h : history)
            h = {};
    }

private:
    static constexpr int kChunk = 64; // estimates pushBlock computes from one copy of the history

    struct Channel
    {
        std::array<float, 2 * kMaxTapsPerPhase> samples {}; // each sample twice, so a window never wraps
        int position = 0;                                   // newest sample (and its copy one window later)
        // The largest interpolated point after the newest sample; when not beforeKnown (pushBlock
        // skipped it under a floor), only a bound: the point is at most `before`.
        float before = 0.0f;
        bool beforeKnown = true;
    };

    // Lane 0 is the sample itself, the others the points after it; the lanes sum
    // independently, so this loop runs in vector lanes without reordering a sum.
    void windowSums (const float* window, std::array<float, kPoints>& sums) const noexcept
    {
#if defined(__SSE2__)
        static_assert (kPoints == 12);
        auto a = _mm_setzero_ps(), b = _mm_setzero_ps(), c = _mm_setzero_ps();
        for (int t = 0; t < tapsPerPhase; ++t)
        {
            const auto w = _mm_set1_ps (window[t]);
            const auto* row = taps[(size_t) t].data();
            a = _mm_add_ps (a, _mm_mul_ps (_mm_load_ps (row), w));
            b = _mm_add_ps (b, _mm_mul_ps (_mm_load_ps (row + 4), w));
            c = _mm_add_ps (c, _mm_mul_ps (_mm_load_ps (row + 8), w));
        }
        _mm_store_ps (sums.data(), a);
        _mm_store_ps (sums.data() + 4, b);
        _mm_store_ps (sums.data() + 8, c);
#else
        for (int t = 0; t < tapsPerPhase; ++t)
            for (int lane = 0; lane < kPoints; ++lane)
                sums[(size_t) lane] += taps[(size_t) t][(size_t) lane] * window[t];
#endif
    }

    // Computes the point after the newest sample that pushBlock left as a bound.
    void settleBefore (Channel& h) const noexcept;
    void pushChunk (int channel, const float* x, int n, float* estimates, float floor) noexcept;
    // Which groups of `group` successive windows of the line can reach above the floor.
    int groupsToFilter (const float* line, int lineLength, int windows, int group, float floor, bool* wanted) const noexcept;
    void largestPoints (const float* line, int count, const bool* wanted, float* after) const noexcept;
#if MARLO_PEAK_AVX
    void largestPointsAvx (const float* line, int count, const bool* wanted, float* after) const noexcept;
    bool useAvx = false; // eight windows at a time where the processor can
#endif

    // taps[t][lane]: weight of window sample t (0 oldest) for lane's point after the middle sample.
    alignas (16) std::array<std::array<float, kPoints>, kMaxTapsPerPhase> taps {};
    // laneTaps[lane - 1][t]: taps[t][lane] four times, for the block kernel's lanes of successive
    // windows, which sum only the taps from firstTap to endTap (the others are zero).
    alignas (16) std::array<std::array<std::array<float, 4>, kMaxTapsPerPhase>, kPoints - 1> laneTaps {};
    std::array<int, kPoints> firstTap {}, endTap {};
    float gainBound = 2.0f; // no interpolated point exceeds this times the largest sample of its window
    int tapsPerPhase = kMaxTapsPerPhase;
    std::array<Channel, kMaxChannels> history {};
};

// A look-ahead limiter that holds the inter-sample peak estimate at the ceiling.
// Every sample's required gain waits in a ring as long as the sample waits in the
// delay line, so the gain can ramp down before a peak arrives; a hard check on the
// delayed sample guarantees that no sample leaves above the ceiling.
class SoftLimiter
{
public:
    using SampleType = float; // the chain runs in float

    enum Speed
    {
        autoSpeed = 0,
        fastSpeed = 1,
        smoothSpeed = 2
    };

    // Switching off fades the gain out over about 10 ms and leaves a pure delay of the look-ahead.
    struct Settings
    {
        bool enabled = true;
        float ceilingDb = -1.0f; // inter-sample peak ceiling, dBFS; -100 or less is silence
        Speed speed = autoSpeed;
    };

    SoftLimiter();

    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    // Settings for the next block; a non-finite ceiling is ignored, the speed held to the three.
    void setSettings (const Settings& wanted) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    // Delays and limits min(buffer channels, prepared channels) channels in place.
    void process (juce::AudioBuffer<SampleType>& buffer) noexcept;

    // How long a switch-on after rest holds the mix at 0 while the look-ahead refills.
    int getWarmUpSamples() const noexcept { return delaySamples + peaks.getTapsPerPhase(); }
    int getDelaySamples() const noexcept { return delaySamples; }         // the look-ahead delay, 2.5 ms
    int getLookaheadSamples() const noexcept { return lookaheadSamples; } // how far ahead the gain sees a need
    float getCeilingLinear() const noexcept { return ceilingLin; }
    float getGainReductionDb() const noexcept { return gainReductionDb; } // largest of the last block, positive

    static constexpr float kLookaheadMs = 2.5f;
    static constexpr float kAimBelowCeiling = 0.99885f; // 0.01 dB
    static constexpr int kMinLookaheadSamples = 2;
    // The look-ahead delay at a rate, as prepare sizes it.
    static int delaySamplesFor (double rate) noexcept
    {
        return std::max (kMinLookaheadSamples, (int) std::round (0.001 * kLookaheadMs * rate));
    }

    // The steepest-ramp gain over the `nearest` slots closest ahead in a ring of `length`
    // required gains whose newest is at newestSlot: slot newestSlot + 1 lies one sample ahead,
    // ..., newestSlot itself a whole look-ahead; distances holds 1, 2, ..., length. It is the
    // smallest of max(g0 + (r - g0) / d, r) over the required gains r below g0, 1 when there
    // are none.
    static float scanRing (const float* ring, const float* distances, int length, int newestSlot, float currentGain,
                           int nearest) noexcept;

private:
    void updateSpeedCoefficients() noexcept;
    template <int Channels>
    int limit (SampleType* const* channelData, int k, int n, float& smallestOutGain) noexcept;
    void restAsDelay (juce::AudioBuffer<SampleType>& buffer, int channels, int startSample) noexcept;
    void wakeUp() noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    Settings settings;
    float ceilingLin = 0.89125094f; // -1 dB
    int delaySamples = 120;
    int lookaheadSamples = 115;                  // length of gainRing: the delay less the peak estimate's, plus one
    float gainCoeff = 0.0f, releaseCoeff = 0.0f; // one-pole coefficients of the speed's two times
    float mixCoeff = 0.002f;

    // delay: interleaved look-ahead line at delayIndex; gainRing: required gain of each
    // sample in it, at ringIndex, written when the peak estimate of the sample is complete;
    // gain: current gain; releaseState: slow follower that limits how fast the gain
    // recovers; mix: smoothed on/off state (1 = limiting).
    std::vector<SampleType> delay;
    std::vector<float> gainRing;
    std::vector<float> distances; // 1, 2, ..., lookaheadSamples: how far ahead a ring slot lies
    // The smallest required gain in the ring, kept as a monotonic queue of (gain, sample
    // number) with rising gains: when no required gain lies below the current gain there
    // is nothing to attack and the ring needs no scan.
    std::vector<float> minimaGain;
    std::vector<int64_t> minimaSample;
    int minimaFront = 0, minimaCount = 0;
    int64_t sampleNumber = 0;
    InterSamplePeakHistory peaks;
    int delayIndex = 0;
    int ringIndex = 0;
    float gain = 1.0f;
    float releaseState = 1.0f;
    float mix = 1.0f;
    float gainReductionDb = 0.0f;
    // resting: off with the mix at 0, only the delay runs; warmUp: samples the mix still waits.
    bool resting = false;
    int warmUp = 0;
};

// The last stage before the host: a tanh soft clip over the top 0.15 dB below the
// ceiling, and the inter-sample peak meter of what leaves the chain.
class SafetyClipper
{
public:
    struct Settings
    {
        bool enabled = true;     // off, it only measures
        float ceilingDb = -0.1f; // dBFS; -100 or less is silence
        bool measure = true;     // the true-peak estimate, which only the output meter reads
    };

    void prepare (double sampleRate);
    void reset() noexcept { peaks.reset(); }

    // Settings for the next block; a non-finite ceiling is ignored.
    void setSettings (const Settings& wanted) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    // Clips up to 8 channels in place (when enabled) and measures their true peak (when
    // measuring; a measurement that starts again starts from silence).
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    float getCeilingLinear() const noexcept { return ceilingLin; }
    float getKneeLinear() const noexcept { return kKneeRatio * ceilingLin; }
    float getBlockPeak() const noexcept { return blockPeak; } // true-peak estimate of the last block, linear
    float getClipDb() const noexcept { return clipDb; }       // how far the last block went over the ceiling

    static constexpr float kKneeRatio = 0.98287886f; // 0.15 dB below the ceiling

private:
    double sampleRate = 48000.0;
    Settings settings;
    float ceilingLin = 0.98855309f;
    InterSamplePeakHistory peaks;
    float blockPeak = 0.0f;
    float clipDb = 0.0f;
    bool measuredLastBlock = true;
};
