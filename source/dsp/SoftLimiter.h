#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <vector>

// The last four samples of each channel and a Catmull-Rom estimate of the peak
// that a reconstruction reaches between them: a sample peak misses the overshoot
// of a D/A converter between two loud samples.
class InterSamplePeakHistory
{
public:
    static constexpr int kMaxChannels = 8;

    // Peak of p1, p2, p3 and of the cubic through p0..p3 at a quarter, half and
    // three quarters of the way from p1 to p2 (p3 newest).
    static float estimate (float p0, float p1, float p2, float p3) noexcept
    {
        const auto c1 = p2 - p0;
        const auto c2 = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
        const auto c3 = -p0 + 3.0f * p1 - 3.0f * p2 + p3;
        auto at = [=] (float t) { return 0.5f * (2.0f * p1 + t * (c1 + t * (c2 + t * c3))); };
        return std::max ({ std::abs (p1), std::abs (p2), std::abs (p3),
                           std::abs (at (0.25f)), std::abs (at (0.5f)), std::abs (at (0.75f)) });
    }

    // Shifts x into the channel's history and returns the estimate of the newest segment.
    float push (int channel, float x) noexcept
    {
        auto& h = history[(size_t) channel];
        h[0] = h[1];
        h[1] = h[2];
        h[2] = h[3];
        h[3] = x;
        return estimate (h[0], h[1], h[2], h[3]);
    }

    // push() for x[0], x[1], ... x[n - 1] in turn, the estimates into `estimates`. Past the
    // first three samples every estimate reads only x, so that loop runs in vector lanes.
    void pushBlock (int channel, const float* x, int n, float* estimates) noexcept
    {
        const auto head = std::min (n, 3);
        for (int i = 0; i < head; ++i)
            estimates[i] = push (channel, x[i]);
        for (int i = 3; i < n; ++i)
            estimates[i] = estimate (x[i - 3], x[i - 2], x[i - 1], x[i]);
        if (n > 3)
            history[(size_t) channel] = { x[n - 4], x[n - 3], x[n - 2], x[n - 1] };
    }

    void reset() noexcept
    {
        for (auto& h : history)
            h.fill (0.0f);
    }

private:
    std::array<std::array<float, 4>, kMaxChannels> history {}; // per channel p0..p3, p3 newest
};

// A look-ahead limiter that holds the inter-sample peak estimate at the ceiling.
// Every sample's required gain waits in a ring as long as the sample waits in the
// delay line, so the gain can ramp down before a peak arrives; a hard check on the
// delayed sample guarantees that no sample leaves above the ceiling.
template <typename SampleType>
class SoftLimiter
{
public:
    enum Speed
    {
        autoSpeed = 0,
        fastSpeed = 1,
        smoothSpeed = 2
    };

    SoftLimiter();

    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    // Block settings. Switching off fades the gain out over about 10 ms and
    // leaves a pure delay of the look-ahead.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    void setCeilingDb (float ceilingDb) noexcept;
    void setCeilingLinear (float linear) noexcept { ceilingLin = std::max (linear, 0.0f); }
    void setSpeedMode (int speed) noexcept;

    // Delays and limits min(buffer channels, prepared channels) channels in place.
    void process (juce::AudioBuffer<SampleType>& buffer) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    int getSpeedMode() const noexcept { return speedMode; }
    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    float getCeilingLinear() const noexcept { return ceilingLin; }
    float getGainReductionDb() const noexcept { return gainReductionDb; } // largest of the last block, positive

    static constexpr float kLookaheadMs = 2.5f;
    static constexpr int kMinLookaheadSamples = 2;

private:
    void updateSpeedCoefficients() noexcept;
    struct RingScan
    {
        float attackCandidate = 1.0f; // steepest-ramp gain, 1 when no required gain lies below the current one
        float smallestRequired = 1.0f;
    };
    RingScan scanRing (float currentGain) const noexcept;
    void pushRequiredGain (float required) noexcept;

    double sampleRate = 48000.0;
    int speedMode = autoSpeed;
    int numChannels = 2;
    bool enabled = true;
    float ceilingLin = 0.89125094f; // -1 dB
    int lookaheadSamples = 120;
    float gainCoeff = 0.0f, releaseCoeff = 0.0f; // one-pole coefficients of the speed's two times
    float mixCoeff = 0.002f;

    // delay: interleaved look-ahead line; gainRing: required gain of each sample in it;
    // ringIndex: common position of both; gain: current gain; releaseState: slow follower
    // that limits how fast the gain recovers; mix: smoothed on/off state (1 = limiting).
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
    int ringIndex = 0;
    float gain = 1.0f;
    float releaseState = 1.0f;
    float mix = 1.0f;
    float gainReductionDb = 0.0f;
};

// The last stage before the host: a tanh soft clip over the top 0.15 dB below the
// ceiling, and the inter-sample peak meter of what leaves the chain.
class SafetyClipper
{
public:
    void prepare (double sampleRate);
    void reset() noexcept { peaks.reset(); }

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    void setCeilingDb (float newCeilingDb) noexcept;

    // Clips up to 8 channels in place (when enabled) and measures their true peak either way.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    float getCeilingLinear() const noexcept { return ceilingLin; }
    float getKneeLinear() const noexcept { return kKneeRatio * ceilingLin; }
    float getBlockPeak() const noexcept { return blockPeak; } // true-peak estimate of the last block, linear
    float getClipDb() const noexcept { return clipDb; }       // how far the last block went over the ceiling

    static constexpr float kKneeRatio = 0.98287886f; // 0.15 dB below the ceiling

private:
    double sampleRate = 48000.0;
    bool enabled = true;
    float ceilingDb = -0.1f;
    float ceilingLin = 0.98855309f;
    InterSamplePeakHistory peaks;
    float blockPeak = 0.0f;
    float clipDb = 0.0f;
};
