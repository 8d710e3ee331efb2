#include "dsp/MeterHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// 6400 Hz gives the shortest point, 64 samples.
constexpr double kShortPointRate = 6400.0;

// One point whose five fields all carry `value` (constant samples: peak = rms = value).
void addConstantPoint (MeterHistory& h, float value)
{
    for (int i = 0; i < h.getSamplesPerPoint(); ++i)
        h.addSample (value, value, value);
}

std::vector<MeterPoint> readAll (MeterHistory& h)
{
    std::vector<MeterPoint> all;
    MeterPoint chunk[64];
    while (const auto n = h.readPoints (chunk, 64))
        all.insert (all.end(), chunk, chunk + n);
    return all;
}
} // namespace

TEST (MeterHistoryTest, PointLengthIsTenMillisecondsAtLeast64)
{
    struct Case
    {
        double rate;
        int expected;
    };
    for (const auto& c : { Case { 48000.0, 480 }, Case { 44100.0, 441 }, Case { 96000.0, 960 }, Case { 6000.0, 64 }, Case { 22050.0, 221 } })
    {
        MeterHistory h;
        h.prepare (c.rate);
        EXPECT_EQ (h.getSamplesPerPoint(), c.expected) << c.rate;
    }
    EXPECT_EQ (MeterHistory().getSamplesPerPoint(), 480);
}

TEST (MeterHistoryTest, PointHoldsPeaksRmsAndLargestReduction)
{
    MeterHistory h;
    h.prepare (kShortPointRate);
    // 64 samples: input alternates 0.5 / -> 0, output ramps, reduction peaks once.
    for (int i = 0; i < 64; ++i)
        h.addSample (i % 2 == 0 ? 0.5f : 0.0f, (float) i / 64.0f, i == 10 ? 3.0f : 1.0f);
    MeterPoint p;
    ASSERT_EQ (h.readPoints (&p, 1), 1);
    EXPECT_FLOAT_EQ (p.inPeak, 0.5f);
    EXPECT_FLOAT_EQ (p.inRms, 0.5f / std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (p.outPeak, 63.0f / 64.0f);
    double sumSq = 0.0;
    for (int i = 0; i < 64; ++i)
        sumSq += (i / 64.0) * (i / 64.0);
    EXPECT_FLOAT_EQ (p.outRms, (float) std::sqrt (sumSq / 64.0));
    EXPECT_FLOAT_EQ (p.compGrDb, 3.0f);
    EXPECT_EQ (h.readPoints (&p, 1), 0);
}

TEST (MeterHistoryTest, FullFifoDropsNewPointsAndReadsInOrder)
{
    MeterHistory h;
    h.prepare (kShortPointRate);
    for (int k = 1; k <= 600; ++k)
        addConstantPoint (h, (float) k);
    const auto all = readAll (h);
    ASSERT_EQ (all.size(), (size_t) MeterHistory::kCapacity - 1);
    for (size_t k = 0; k < all.size(); ++k)
        ASSERT_EQ (all[k].inPeak, (float) (k + 1));
    // Room again once read.
    addConstantPoint (h, 1000.0f);
    ASSERT_EQ (readAll (h).size(), 1u);
}

TEST (MeterHistoryTest, ClearDropsWaitingPointsAndTheRunningOne)
{
    MeterHistory h;
    h.prepare (kShortPointRate);
    for (int k = 1; k <= 10; ++k)
        addConstantPoint (h, (float) k);
    for (int i = 0; i < 40; ++i)
        h.addSample (0.9f, 0.9f, 9.0f); // part of a point
    h.clear();
    for (int k = 11; k <= 13; ++k)
        addConstantPoint (h, (float) k);
    const auto all = readAll (h);
    ASSERT_EQ (all.size(), 3u);
    EXPECT_EQ (all[0].inPeak, 11.0f);
    EXPECT_EQ (all[0].compGrDb, 11.0f); // nothing of the dropped partial point
    EXPECT_EQ (all[2].outRms, 13.0f);
}

TEST (MeterHistoryTest, ClearOfAFullFifoFreesItForTheWriter)
{
    MeterHistory h;
    h.prepare (kShortPointRate);
    MeterPoint p;
    h.readPoints (&p, 1); // the reader has seen the prepare
    for (int k = 1; k <= 600; ++k)
        addConstantPoint (h, (float) k);
    h.clear();
    // The reader has not run: the writer still sees a full FIFO and drops, the reader then skips the stale points.
    addConstantPoint (h, 700.0f);
    EXPECT_TRUE (readAll (h).empty());
    addConstantPoint (h, 701.0f);
    const auto all = readAll (h);
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].inPeak, 701.0f);
}

TEST (MeterHistoryTest, ConcurrentReaderSeesWholeOrderedPointsAcrossClears)
{
    // The writer numbers its points 1, 2, 3 ... and clears every 97 points; the
    // reader, on its own thread, must only ever see whole points (all five
    // fields equal) in strictly rising order. Under ThreadSanitizer this also
    // checks that every slot hand-over is ordered by the two counts.
    MeterHistory h;
    h.prepare (kShortPointRate);
    constexpr int kPoints = 200000;
    std::atomic<bool> writerDone { false };
    std::atomic<int> pointsSeen { 0 }, tornPoints { 0 }, outOfOrder { 0 }, readsDone { 0 };

    std::thread reader ([&] {
        MeterPoint chunk[64];
        float last = 0.0f;
        for (;;)
        {
            const auto done = writerDone.load (std::memory_order_acquire);
            const auto n = h.readPoints (chunk, 64);
            for (int i = 0; i < n; ++i)
            {
                const auto& p = chunk[i];
                if (p.inRms != p.inPeak || p.outPeak != p.inPeak || p.outRms != p.inPeak || p.compGrDb != p.inPeak)
                    tornPoints.fetch_add (1);
                if (p.inPeak <= last)
                    outOfOrder.fetch_add (1);
                last = p.inPeak;
            }
            pointsSeen.fetch_add (n);
            readsDone.fetch_add (1);
            if (done && n == 0)
                break;
            if (n == 0)
                std::this_thread::yield();
        }
    });

    for (int k = 1; k <= kPoints; ++k)
    {
        addConstantPoint (h, (float) k);
        if (k % 97 == 0)
            h.clear();
        // On a loaded machine the reader may not be scheduled at all. Now and then
        // wait for it, as the editor's timer reads in time: once just after a clear
        // (it frees the FIFO) and once 50 points later (it sees those points). Two
        // reads each, so that one of them started after the wait did.
        if (k % 970 == 0 || k % 970 == 50)
            for (const auto reads = readsDone.load(); readsDone.load() < reads + 2;)
                std::this_thread::yield();
    }
    writerDone.store (true, std::memory_order_release);
    reader.join();

    EXPECT_EQ (tornPoints.load(), 0);
    EXPECT_EQ (outOfOrder.load(), 0);
    EXPECT_GT (pointsSeen.load(), 0);
    EXPECT_LE (pointsSeen.load(), kPoints);
}
