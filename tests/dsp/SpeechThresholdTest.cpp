#include "dsp/SpeechThreshold.h"

#include <gtest/gtest.h>

TEST (SpeechThreshold, FollowsTheFloorUnlessTheFloorLiesInsideTheSpeech)
{
    struct Case
    {
        const char* name;
        float floorDb, loudDb, expectedDb;
    };
    const Case cases[] = {
        // The floor rule: floor + 18 dB, clamped to -58 .. -24.
        { "floor -90, nothing loud known yet", -90.0f, -100.0f, -58.0f },
        { "floor -30, nothing loud known yet", -30.0f, -100.0f, -24.0f },
        { "room tone under a normal voice", -70.0f, -20.0f, -52.0f },
        { "a long pause of steady room tone", -75.0f, -69.0f, -57.0f },
        { "a loud voice without pauses never gets a higher threshold", -20.0f, -3.0f, -24.0f },
        // The floor inside a quiet voice's speech: 20 dB under its loud blocks.
        { "quiet voice, pauses of digital silence", -62.0f, -36.0f, -56.0f },
        { "quiet voice without pauses", -52.0f, -24.0f, -44.0f },
        // ... but at least 6 dB over the floor, which may be room tone.
        { "close to the floor: room tone stays a pause", -45.0f, -27.0f, -39.0f },
        { "quiet voice over loud room tone", -55.0f, -36.0f, -49.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SpeechThreshold::fromLevels (c.floorDb, c.loudDb), c.expectedDb) << c.name;
}

// The last second of blocks alone, taken when it was sound all along (its median more than
// 4 dB over the lower of the two floors): a drop in level shows in them at once.
TEST (SpeechThreshold, RecentBlocksOfSustainedSoundLowerTheThreshold)
{
    struct Case
    {
        const char* name;
        float floorDb, loudDb;
        SpeechThreshold::Recent recent;
        float expectedDb;
    };
    const Case cases[] = {
        // The 6 s rule gives min (-27, max (-39, -30)) = -30, above the new speech at -31.
        { "voice at -11 dropped to -31: the recent rule, at least 6 dB over the floor", -45.0f, -10.0f, { -40.0f, -31.0f, -27.0f }, -39.0f },
        // Without micro-pauses the old 6 s rule keeps -24 (min (-24, max (-19, -28))).
        { "the same drop without micro-pauses: the old floor inside the loud speech", -25.0f, -8.0f, { -37.0f, -32.0f, -28.0f }, -31.0f },
        // Mostly room tone (median at its floor): a cough does not lower the threshold.
        { "a pause with a cough in it", -60.0f, -20.0f, { -61.0f, -59.0f, -40.0f }, -42.0f },
        { "steady speech: the recent blocks agree with the 6 s ones", -60.0f, -20.0f, { -55.0f, -30.0f, -21.0f }, -42.0f },
        { "not enough blocks yet", -60.0f, -20.0f, {}, -42.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SpeechThreshold::fromLevels (c.floorDb, c.loudDb, c.recent), c.expectedDb) << c.name;
}
