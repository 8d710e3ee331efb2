#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480; // 10 ms: block counts are times

double dbToAmplitude (double db) { return std::pow (10.0, db / 20.0); }

// The meters publish at the control grid's points: a reading after `samples` of the stream
// (since the last reset) is the one of the last grid point.
double publishedSeconds (int samples)
{
    constexpr auto grid = MarloProcessor::kControlGridSamples;
    return (samples / grid) * grid / kRate;
}

// The harness plays dual mono: BS.1770 adds both channels' powers, so the track reads
// this much louder than one channel in the loudness style (the RMS style reads the channel).
const double kDualMonoDb = 10.0 * std::log10 (2.0);

// A 1 kHz tone of the given RMS level.
std::vector<float> tone (double rmsDb, int numSamples)
{
    return TestSignals::sine (kRate, 1000.0, dbToAmplitude (rmsDb) * std::sqrt (2.0), numSamples);
}

// Uniform white noise of the given RMS level (uniform on [-a, a] has rms a / sqrt 3).
std::vector<float> noise (double rmsDb, int numSamples, uint32_t seed = 4242)
{
    return TestSignals::whiteNoise (dbToAmplitude (rmsDb) * std::sqrt (3.0), numSamples, seed);
}

std::vector<float> concat (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

void run (ProcessorHarness& h, const std::vector<float>& signal)
{
    auto buffer = TestSignals::toBuffer (signal, 2);
    h.process (buffer);
}

int drainHistory (MarloProcessor& p)
{
    MeterPoint chunk[64];
    int total = 0;
    while (const auto n = p.meters.readPoints (chunk, 64))
        total += n;
    return total;
}

// A harness with the levelling off, so the output keeps the input's level.
struct MeterFeedTest : ::testing::Test
{
    void SetUp() override
    {
        h.setParameter ("auto", 0.0f);
        h.processor.meters.startDisplay(); // as an open editor does
        h.processor.prepareToPlay (kRate, kBlock);
    }

    float input() const { return h.processor.meters.snapshot().inputDb; }
    float output() const { return h.processor.meters.snapshot().outputDb; }

    ProcessorHarness h { kRate, 2, kBlock };
};
} // namespace

TEST_F (MeterFeedTest, ResetReadsMinus100AndLevelsRiseWithTheirTimeConstants)
{
    h.setParameter ("levelMode", 0.0f); // RMS style
    run (h, tone (-20.0, 48000));
    EXPECT_NEAR (input(), -20.0 + 10.0 * std::log10 (1.0 - std::exp (-publishedSeconds (48000) / 0.3)), 0.05);

    h.processor.reset();
    auto& p = h.processor;
    const auto m = p.meters.snapshot();
    for (const auto level : { m.inputDb, m.outputDb, m.truePeakDb, m.noiseFloorDb })
        EXPECT_EQ (level, -100.0f);
    for (const auto reduction : { m.compressorDb, m.pauseDb, m.denoiseDb, m.deessDb, m.limiterDb, m.signalHoldSeconds })
        EXPECT_EQ (reduction, 0.0f);
    EXPECT_FALSE (p.meters.snapshot().deliveryPass);

    // 100 ms after the reset (as of its last grid point): power 1 - e^(-t / 0.3) of its final value.
    run (h, tone (-20.0, 4800));
    EXPECT_NEAR (input(), -20.0 + 10.0 * std::log10 (1.0 - std::exp (-publishedSeconds (4800) / 0.3)), 0.05);

    // A jump back in the host's timeline resets the meters too.
    h.playHead.samplePosition = 0;
    run (h, std::vector<float> (kBlock, 0.0f));
    EXPECT_EQ (input(), -100.0f);
}

TEST_F (MeterFeedTest, LevelsAndNoiseFloorOfSteadySignals)
{
    struct Case
    {
        const char* name;
        int levelMode;
        std::vector<float> signal;
        float expectedLevelDb, expectedFloorDb;
    };
    const Case cases[] = {
        { "tone, RMS style", 0, tone (-20.0, 3 * 48000), -20.0f, -20.0f },
        { "tone, LUFS style", 1, tone (-20.0, 3 * 48000), (float) (-20.0 + kDualMonoDb), -20.0f },
        { "noise, RMS style", 0, noise (-40.0, 3 * 48000), -40.0f, -40.0f },
        { "digital silence leaves the floor at its start", 0, std::vector<float> (3 * 48000, 0.0f), -100.0f, -60.0f },
    };
    for (const auto& c : cases)
    {
        h.setParameter ("levelMode", (float) c.levelMode);
        h.processor.reset();
        run (h, c.signal);
        EXPECT_NEAR (input(), c.expectedLevelDb, 0.2) << c.name;
        EXPECT_NEAR (output(), c.expectedLevelDb, 0.2) << c.name;
        EXPECT_NEAR (h.processor.meters.snapshot().noiseFloorDb, c.expectedFloorDb, 0.5) << c.name;
    }
}

TEST_F (MeterFeedTest, HistoryRunsWhilePlayingOrWhileThereIsInput)
{
    struct Case
    {
        const char* name;
        bool hasPosition, playing, activeInput;
        bool expectPoints;
    };
    const Case cases[] = {
        { "playing, silence", true, true, false, true },
        { "stopped, silence", true, false, false, false },
        { "stopped, input", true, false, true, true },
        { "no position, silence", false, false, false, false },
        { "no position, input", false, false, true, true },
    };
    for (const auto& c : cases)
    {
        h.playHead.hasPosition = c.hasPosition;
        h.playHead.playing = c.playing;
        run (h, std::vector<float> (kBlock, 0.0f)); // let the transport change settle
        drainHistory (h.processor);
        run (h, c.activeInput ? tone (-40.0, 24000) : std::vector<float> (24000, 0.0f));
        const auto points = drainHistory (h.processor);
        if (c.expectPoints)
            EXPECT_NEAR (points, 50, 1) << c.name; // 500 ms of 10 ms points
        else
            EXPECT_EQ (points, 0) << c.name;
    }
}

TEST_F (MeterFeedTest, HistoryIsBuiltOnlyWhileAReaderAsksForIt)
{
    auto& meters = h.processor.meters;
    meters.stopDisplay();
    run (h, tone (-20.0, 24000));
    EXPECT_EQ (drainHistory (h.processor), 0);

    meters.startDisplay();
    meters.startDisplay(); // a second reader, then the first leaves: still wanted
    meters.stopDisplay();
    run (h, tone (-20.0, 24000));
    EXPECT_NEAR (drainHistory (h.processor), 50, 1); // 500 ms of 10 ms points

    // Points left waiting when the last reader leaves are dropped before the next one reads.
    run (h, tone (-20.0, 24000));
    meters.stopDisplay();
    run (h, tone (-20.0, 4800));
    meters.startDisplay();
    run (h, tone (-20.0, 4800));
    EXPECT_NEAR (drainHistory (h.processor), 10, 1);
}

// Without a display only what the renderer and the host read is measured: the gain
// reductions and the click count, and the audio is the same. A display that arrives
// starts the level meters afresh; they read as an always-shown meter once they settle.
TEST (MeterFeedDisplay, WithoutADisplayOnlyTheReductionsAreMeasuredAndTheAudioStaysTheSame)
{
    ProcessorHarness shown { kRate, 2, kBlock }, hidden { kRate, 2, kBlock };
    for (auto* h : { &shown, &hidden })
    {
        h->setParameter ("declickOn", 1.0f);
        h->setParameter ("deessOn", 1.0f);
        h->processor.prepareToPlay (kRate, kBlock);
    }
    shown.processor.meters.startDisplay();

    // Loud bursts over a low floor, so every reduction moves, with clicks to remove.
    auto speechLike = concat ({ noise (-70.0, 24000), tone (-8.0, 24000), noise (-70.0, 24000), tone (-6.0, 24000) });
    for (size_t i = 30000; i < speechLike.size(); i += 9000)
        speechLike[i] = 0.9f;
    auto a = TestSignals::toBuffer (speechLike, 2), b = TestSignals::toBuffer (speechLike, 2);
    shown.process (a);
    hidden.process (b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;

    const auto withDisplay = shown.processor.meters.snapshot(), without = hidden.processor.meters.snapshot();
    EXPECT_GT (withDisplay.compressorDb + withDisplay.limiterDb + withDisplay.deessDb, 0.0f);
    EXPECT_EQ (without.compressorDb, withDisplay.compressorDb);
    EXPECT_EQ (without.pauseDb, withDisplay.pauseDb);
    EXPECT_EQ (without.deessDb, withDisplay.deessDb);
    EXPECT_EQ (without.limiterDb, withDisplay.limiterDb);
    EXPECT_EQ (without.denoiseDb, withDisplay.denoiseDb);
    EXPECT_EQ (without.clicksRemoved, withDisplay.clicksRemoved);
    EXPECT_GT (withDisplay.inputDb, -30.0f);
    EXPECT_GT (withDisplay.truePeakDb, -30.0f);
    for (auto level : { without.inputDb, without.outputDb, without.truePeakDb, without.noiseFloorDb })
        EXPECT_EQ (level, -100.0f);
    EXPECT_FALSE (without.deliveryPass);
    EXPECT_EQ (drainHistory (hidden.processor), 0);

    // 4 s of steady tone after the display arrives: ten of the slowest level meter's time
    // constants, so the always-shown meter has forgotten the louder tone too.
    hidden.processor.meters.startDisplay();
    run (shown, tone (-20.0, 192000));
    run (hidden, tone (-20.0, 192000));
    const auto settled = hidden.processor.meters.snapshot(), reference = shown.processor.meters.snapshot();
    EXPECT_NEAR (settled.inputDb, reference.inputDb, 0.05f);
    EXPECT_NEAR (settled.outputDb, reference.outputDb, 0.05f);
    EXPECT_NEAR (settled.truePeakDb, reference.truePeakDb, 0.01f);
    EXPECT_GT (drainHistory (hidden.processor), 0);
}

TEST_F (MeterFeedTest, HistoryInputPointsLineUpWithTheDelayedOutput)
{
    // A burst after silence shows in the before and after waveforms in the same point.
    run (h, concat ({ std::vector<float> (48000, 0.0f), tone (-20.0, 2400), std::vector<float> (9600, 0.0f) }));
    std::vector<MeterPoint> points (MeterHistory::kCapacity);
    points.resize ((size_t) h.processor.meters.readPoints (points.data(), MeterHistory::kCapacity));
    auto firstAbove = [&] (auto field) {
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].*field > 0.05f)
                return (int) i;
        return -1;
    };
    const auto inStart = firstAbove (&MeterPoint::inPeak);
    ASSERT_GE (inStart, 0);
    EXPECT_NEAR (firstAbove (&MeterPoint::outPeak), inStart, 1);
}

TEST_F (MeterFeedTest, TruePeakHoldFallsSixDbPerSecondAndJumpsUp)
{
    // With the master off the crossfaded output feeds the true-peak reading.
    h.setParameter ("masterActive", 0.0f);
    h.processor.prepareToPlay (kRate, kBlock);
    const std::vector<float> burst (2400, 0.5f), louder (2400, 0.9f), silence (kBlock, 0.0f);

    run (h, concat ({ burst, std::vector<float> (4800, 0.0f) })); // the burst has left the delay
    const auto peakDb = 20.0f * std::log10 (0.5f);
    const auto start = h.processor.meters.snapshot().truePeakDb;
    EXPECT_LE (start, peakDb + 1.0e-4f);
    EXPECT_GT (start, peakDb - 0.2f); // the latest peak is at most a few blocks old

    for (int i = 0; i < 50; ++i) // 500 ms, of which the grid points published this much
        run (h, silence);
    const auto fallSeconds = publishedSeconds (7200 + 50 * kBlock) - publishedSeconds (7200);
    EXPECT_NEAR (h.processor.meters.snapshot().truePeakDb, start - 6.0 * fallSeconds, 1.0e-3);

    run (h, concat ({ louder, std::vector<float> (3840, 0.0f) }));
    EXPECT_NEAR (h.processor.meters.snapshot().truePeakDb, 20.0f * std::log10 (0.9f), 0.2);
}

TEST_F (MeterFeedTest, DeliverySpecCheck)
{
    // Seven seconds of speech-like tone with room tone in the pauses, ending on tone.
    auto speech = [] (double toneDb, double floorDb) {
        std::vector<float> s;
        for (int k = 0; k < 7; ++k)
            s = concat ({ s, tone (toneDb, 33600), noise (floorDb, 14400, (uint32_t) k + 1) });
        return concat ({ s, tone (toneDb, 33600) });
    };
    struct Case
    {
        const char* name;
        int levelMode;
        double toneDb, floorDb;
        bool masterOn, expectPass;
        int failingRow; // the one row that fails (level, true peak, floor), -1 for none
    };
    const Case cases[] = {
        { "ACX, quiet room", 0, -20.0, -65.0, true, true, -1 },
        { "ACX, -55 dB floor", 0, -20.0, -55.0, true, false, 2 },
        { "ACX, too quiet", 0, -26.0, -65.0, true, false, 0 },
        { "podcast at target", 1, -16.0 - kDualMonoDb, -55.0, true, true, -1 },
        { "podcast 4 dB under target", 1, -20.0 - kDualMonoDb, -65.0, true, false, 0 },
        { "podcast, each channel 1 dB over the target: the track is 4 LU hot", 1, -15.0, -55.0, true, false, 0 },
        { "ACX, master off", 0, -20.0, -65.0, false, false, -1 },
    };
    for (const auto& c : cases)
    {
        h.setParameter ("levelMode", (float) c.levelMode);
        h.setParameter ("masterActive", c.masterOn ? 1.0f : 0.0f);
        h.processor.prepareToPlay (kRate, kBlock);
        run (h, speech (c.toneDb, c.floorDb));
        auto& p = h.processor;
        const auto m = p.meters.snapshot();
        EXPECT_EQ (m.deliveryPass, c.expectPass) << c.name << ": level " << output() << ", peak " << m.truePeakDb
                                                 << ", floor " << m.noiseFloorDb;
        // The rows are judged together with the pass: it passes exactly when every row does.
        EXPECT_EQ (m.deliveryJudged, c.masterOn) << c.name;
        EXPECT_EQ (m.deliveryMode, c.levelMode) << c.name;
        for (int row = 0; row < 3; ++row)
        {
            if (c.masterOn && (c.failingRow < 0 || row == c.failingRow))
            {
                EXPECT_EQ (m.deliveryRows[(size_t) row], row != c.failingRow) << c.name << ", row " << row;
            }
        }
        EXPECT_EQ (m.deliveryPass, m.deliveryJudged && m.deliveryRows[0] && m.deliveryRows[1] && m.deliveryRows[2]);
        EXPECT_GT (p.meters.snapshot().outputDb, (float) c.toneDb - 2.0f) << c.name; // meters read with the master off too
        if (c.levelMode == 0)
        {
            EXPECT_NEAR (p.meters.snapshot().noiseFloorDb, c.floorDb, 1.0) << c.name;
        }
        if (! c.masterOn)
        {
            for (const auto reduction : { m.compressorDb, m.pauseDb, m.denoiseDb, m.deessDb, m.limiterDb })
                EXPECT_EQ (reduction, 0.0f) << c.name;
        }
    }
}

TEST_F (MeterFeedTest, SignalHoldRunsOutThreeSecondsAfterTheOutputFalls)
{
    run (h, tone (-20.0, 48000));
    EXPECT_EQ (h.processor.meters.snapshot().signalHoldSeconds, 3.0f);
    // One grid cell of silence at a time: each run holds exactly one grid point.
    const std::vector<float> silence ((size_t) MarloProcessor::kControlGridSamples, 0.0f);
    int blocks = 0;
    while (output() > -45.0f && blocks++ < 1000)
        run (h, silence);
    const auto cellSeconds = (float) (MarloProcessor::kControlGridSamples / kRate);
    EXPECT_NEAR (h.processor.meters.snapshot().signalHoldSeconds, 3.0f - cellSeconds, 1.0e-5);
    const auto cellsInHold = (int) std::floor (3.0f / cellSeconds);
    for (int i = 0; i < cellsInHold - 2; ++i)
        run (h, silence);
    const auto holdLeft = [&] (int cells) { return 3.0f - (float) cells * cellSeconds; };
    EXPECT_NEAR (h.processor.meters.snapshot().signalHoldSeconds, holdLeft (cellsInHold - 1), 1.0e-4);
    run (h, silence);
    EXPECT_NEAR (h.processor.meters.snapshot().signalHoldSeconds, holdLeft (cellsInHold), 1.0e-4);
    run (h, silence);
    EXPECT_EQ (h.processor.meters.snapshot().signalHoldSeconds, 0.0f);
}
