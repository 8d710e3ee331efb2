/*
 * Feeds play-head positions to the tracker block by block and checks when it asks for a reset. The
 * tracker remembers the previous call, so the result depends on the order of updates as much as on
 * the position given.
 */
#include "processor/TransportTracker.h"

#include <gtest/gtest.h>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

juce::Optional<PositionInfo> at (juce::int64 samples, bool playing)
{
    PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (samples);
    return info;
}

// Some hosts report a play state without a sample position, which leaves starts and stops as the
// changes to detect.
juce::Optional<PositionInfo> withoutSampleTime (bool playing)
{
    PositionInfo info;
    info.setIsPlaying (playing);
    return info;
}
} // namespace

TEST (TransportTracker, RestartsOnStartStopAndJumps)
{
    constexpr int n = 512;
    struct Step
    {
        const char* what;
        juce::Optional<PositionInfo> position;
        bool resetWanted;
    };
    // One session, block by block; each step follows the one before.
    const Step steps[] = {
        { "stopped at 0", at (0, false), false },
        { "start", at (0, true), true },
        { "advance one block", at (n, true), false },
        { "stand still", at (n, true), false },
        { "advance one block again", at (2 * n, true), false },
        { "jump back", at (n, true), true },
        { "forward within tolerance", at (2 * n + 8192, true), false },
        { "forward beyond tolerance", at (3 * n + 8192 + 8192 + 1, true), true },
        { "stop", at (100000, false), true },
        { "stay stopped", at (100000, false), false },
        { "start again", at (100000, true), true },
        { "play head gone", {}, true },
        { "still gone", {}, false },
        { "playing, no sample time", withoutSampleTime (true), true },
        { "still playing, no sample time", withoutSampleTime (true), false },
        { "stopped, no sample time", withoutSampleTime (false), true },
    };

    // Jumps are measured from where the last block should have ended. After 512 the next position
    // is 1024, so 9216 is exactly 8192 ahead and passes. The next is then 9728, and 17921 is 8193
    // ahead and asks for a reset.
    TransportTracker tracker;
    for (const auto& s : steps)
        EXPECT_EQ (tracker.update (s.position, n).resetWanted, s.resetWanted) << s.what;
}

TEST (TransportTracker, ForwardToleranceGrowsWithTheBlock)
{
    // With 4096-sample blocks the tolerance is 8 x 4096 rather than 8192.
    constexpr int n = 4096;
    TransportTracker tracker;
    tracker.update (at (0, true), n);
    // The expected position is 4096 and the tolerance 32768, so 36864 is the last position that
    // passes.
    EXPECT_FALSE (tracker.update (at (n + 8 * n, true), n).resetWanted);
    // The first tracker has already moved on, so the case one sample further needs a new one.
    TransportTracker other;
    other.update (at (0, true), n);
    EXPECT_TRUE (other.update (at (n + 8 * n + 1, true), n).resetWanted);
}

TEST (TransportTracker, PositionValidityAndPlayingState)
{
    TransportTracker tracker;
    auto d = tracker.update ({}, 64);
    EXPECT_FALSE (d.positionValid);
    EXPECT_FALSE (d.playing);
    d = tracker.update (withoutSampleTime (true), 64);
    // Valid means that the host gave position information at all, even without a sample time.
    EXPECT_TRUE (d.positionValid);
    EXPECT_TRUE (d.playing);
    d = tracker.update (at (10, false), 64);
    EXPECT_TRUE (d.positionValid);
    EXPECT_FALSE (d.playing);
}
