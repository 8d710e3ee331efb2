#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Decides from the host's play head whether the levelling and meters restart:
// on a start, a stop, a jump back, or a jump forward beyond the tolerance.
class TransportTracker
{
public:
    struct Decision
    {
        bool resetWanted = false;
        bool playing = false;
        bool positionValid = false;
    };

    Decision update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int numSamples) noexcept;
    void reset() noexcept;

    bool wasPlaying = false;
    bool hadSamplePosition = false;
    int64_t lastSamplePosition = 0;
    int64_t expectedNextPosition = 0;
};
