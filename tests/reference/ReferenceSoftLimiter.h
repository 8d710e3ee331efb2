#pragma once

#include "dsp/SoftLimiter.h"

// The kernels of SoftLimiter before they were optimised: the two scans of the gain ring,
// one slot after another. The unit's four-lane scan is checked against them on a table
// of rings. The plain sample loop below runs on them, one peak estimate per sample and
// without the minimum queue, and checks the unit's chunked estimate and its queue (which
// only decide when the ring is scanned) over whole signals.
namespace reference
{
using ::InterSamplePeakHistory;

// The gain that follows the steepest straight ramp from g0 to any required gain still
// inside the look-ahead, slot newestSlot + j lying j samples ahead; 1 when none lies below g0.
float attackCandidate (const std::vector<float>& ring, int newestSlot, float g0) noexcept;
// The smallest required gain in the ring, at most 1.
float smallestRequiredGain (const std::vector<float>& ring) noexcept;

// A look-ahead limiter that holds the inter-sample peak estimate at the ceiling.
// Every sample's required gain waits in a ring as long as the sample waits in the
// delay line, so the gain can ramp down before a peak arrives; a hard check on the
// delayed sample guarantees that no sample leaves above the ceiling.
class SoftLimiter
{
public:
    using SampleType = float;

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
    int getDelaySamples() const noexcept { return delaySamples; }         // the look-ahead delay, 2.5 ms
    int getLookaheadSamples() const noexcept { return lookaheadSamples; } // how far ahead the gain sees a need
    float getCeilingLinear() const noexcept { return ceilingLin; }
    float getGainReductionDb() const noexcept { return gainReductionDb; } // largest of the last block, positive

    static constexpr float kLookaheadMs = 2.5f;
    static constexpr int kMinLookaheadSamples = 2;

private:
    void updateSpeedCoefficients() noexcept;

    double sampleRate = 48000.0;
    int speedMode = autoSpeed;
    int numChannels = 2;
    bool enabled = true;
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
    InterSamplePeakHistory peaks;
    int delayIndex = 0;
    int ringIndex = 0;
    float gain = 1.0f;
    float releaseState = 1.0f;
    float mix = 1.0f;
    float gainReductionDb = 0.0f;
};

} // namespace reference
