/*
 * Checks how meter readings become per-module statistics and how a progress line is worded.
 * Readings are published into a processor's meters, read back and added with a block length as
 * their weight; the progress lines are compared as exact strings.
 */
#include "render/ModuleMeters.h"

#include "render/ProgressBoard.h"

#include <gtest/gtest.h>

TEST (ModuleMeters, ReadsPublishedReductionsAndAveragesThemByBlockLength)
{
    MarloProcessor chain;
    ModuleStatistics stats;
    auto publish = [&chain] (float compressorDb, float limiterDb, int clicks) {
        MeterSnapshot s;
        s.compressorDb = compressorDb;
        s.clicksRemoved = clicks;
        chain.meters.publish (s);
        chain.meters.publishLimiterReduction (limiterDb);
    };
    publish (6.0f, 1.0f, 2);
    stats.add (readModuleMeters (chain), 300);
    publish (2.0f, 0.0f, 5);
    stats.add (readModuleMeters (chain), 100);

    ASSERT_TRUE (stats.available());
    // The weighted mean is (1800 + 200) / 400 = 5 dB, while a plain average of the two readings
    // would give 4 dB.
    EXPECT_DOUBLE_EQ (stats.meanDb (0), (6.0 * 300 + 2.0 * 100) / 400.0);
    EXPECT_FLOAT_EQ (stats.maxDb (0), 6.0f);
    EXPECT_DOUBLE_EQ (stats.meanDb (4), 0.75);
    EXPECT_DOUBLE_EQ (stats.meanDb (2), 0.0);
    // The click readings of 2 and 5 must not be summed to 7.
    EXPECT_EQ (stats.clicksRemoved(), 5);

    ModuleStatistics none;
    EXPECT_FALSE (none.available());
}

TEST (ProgressBoard, LinesShowPercentSpeedAndTimeLeft)
{
    struct Case
    {
        juce::int64 done, total;
        double audioSeconds, wallSeconds;
        const char* expected;
    };
    // In the second row 150 s of audio in 2 s is 75x, and 750 units left at 250 per 2 s take 6 s.
    // The first row has no elapsed time to divide by, so it shows the percentage alone.
    const Case cases[] = {
        { 0, 1000, 0.0, 0.0, "a.wav    0%" },
        { 250, 1000, 150.0, 2.0, "a.wav   25%  75.0x real time  0:06 left" },
        { 500, 1000, 1800.0, 90.0, "a.wav   50%  20.0x real time  1:30 left" },
        { 1000, 1000, 60.0, 3.0, "a.wav  100%  20.0x real time  0:00 left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProgressBoard::formatLine ("a.wav", c.done, c.total, c.audioSeconds, c.wallSeconds), c.expected);
}
