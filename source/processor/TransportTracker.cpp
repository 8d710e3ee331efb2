/*
 * Compares the play head of each block with the state the previous call left, then overwrites that
 * state, so update() relies on being called once per block, in order. reset() returns to a stopped
 * transport with no known position.
 */
#include "processor/TransportTracker.h"

#include <algorithm>

TransportTracker::Decision TransportTracker::update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                                     int numSamples) noexcept
{
    Decision d;
    bool hasPosition = false;

    if (! position.hasValue())
    {
        d.resetWanted = wasPlaying;
    }
    else if (const auto t = position->getTimeInSamples(); ! t.hasValue())
    {
        d.playing = position->getIsPlaying();
        d.positionValid = true;
        d.resetWanted = d.playing != wasPlaying;
    }
    else
    {
        hasPosition = true;
        d.positionValid = true;
        d.playing = position->getIsPlaying();
        if (! d.playing)
        {
            d.resetWanted = wasPlaying;
        }
        else
        {
            d.resetWanted = ! wasPlaying;
            if (hadSamplePosition && *t != lastSamplePosition)
            {
                // With 512-sample blocks 8 * 512 = 4096, so the floor of 8192 applies; 2048-sample
                // blocks give 16384.
                const auto tolerance = (int64_t) std::max (8192, 8 * numSamples);
                if (*t < lastSamplePosition || *t > expectedNextPosition + tolerance)
                    d.resetWanted = true;
            }
        }
        lastSamplePosition = *t;
        if (d.playing)
            expectedNextPosition = *t + numSamples;
    }

    wasPlaying = d.playing;
    // Without a sample time this turns false, so the next one is not compared with a stale
    // position.
    hadSamplePosition = hasPosition;
    return d;
}

void TransportTracker::reset() noexcept
{
    wasPlaying = false;
    hadSamplePosition = false;
    lastSamplePosition = 0;
    expectedNextPosition = 0;
}
