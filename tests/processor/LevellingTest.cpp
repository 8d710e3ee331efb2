#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBlockSeconds = kBlock / kRate;

// 1 kHz sine at `rmsDb` dBFS RMS: whole periods per block, so every block holds the same energy.
std::vector<float> toneAtRms (double rmsDb, int numSamples)
{
    return TestSignals::sine (kRate, 1000.0, std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0), numSamples);
}

// Feeds blocks of `signal` (L = R, or L = -R) until the AGC is primed or the signal runs out.
int blocksUntilPrimed (ProcessorHarness& h, const std::vector<float>& signal, int channels, bool antiPhase)
{
    auto audio = TestSignals::toBuffer (signal, channels);
    if (antiPhase)
        audio.applyGain (1, 0, audio.getNumSamples(), -1.0f);
    for (int start = 0, blocks = 1; start + kBlock <= audio.getNumSamples(); start += kBlock, ++blocks)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, kBlock);
        h.process (view);
        if (h.processor.agcPrimed)
            return blocks;
    }
    return -1;
}
} // namespace

TEST (Levelling, PrimingSetsTheGainFromTheUnweightedVoiceLevel)
{
    // A voice at -30 dBFS RMS and a target of -20: the RMS style aims 1 dB higher;
    // priming always measures the unweighted level.
    struct Case
    {
        int channels;
        bool antiPhase;
        int levelMode;
        float expectedGainDb;
    };
    const Case cases[] = { { 1, false, MarloProcessor::PODCAST, 10.0f }, { 1, false, MarloProcessor::ACX, 11.0f },
                           { 2, false, MarloProcessor::COMMERCIAL, 10.0f }, { 2, true, MarloProcessor::PODCAST, 10.0f },
                           { 2, true, MarloProcessor::ACX, 11.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channels " << c.channels << " anti-phase " << c.antiPhase << " mode " << c.levelMode);
        ProcessorHarness h (kRate, c.channels, kBlock);
        h.setParameter ("targetRms", -20.0f);
        h.setParameter ("levelMode", (float) c.levelMode);
        // 55 ms of speech: six blocks of 10.7 ms.
        EXPECT_EQ (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), c.channels, c.antiPhase), 6);
        EXPECT_NEAR (h.processor.agcGainDb, c.expectedGainDb, 0.02f);
        EXPECT_FLOAT_EQ (h.processor.agcHoldSeconds, 0.35f);
    }
}

TEST (Levelling, PrimingGainIsClampedForAVeryQuietVoice)
{
    // Before any noise floor is known speech must exceed -60 + 18 = -42 dB.
    ProcessorHarness h (kRate, 1, kBlock);
    h.setParameter ("targetRms", -10.0f);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-40.0, 20 * kBlock), 1, false), 0);
    EXPECT_FLOAT_EQ (h.processor.agcGainDb, 28.0f);
}

TEST (Levelling, SilenceOrRoomToneAfterAResetNeverPrimes)
{
    struct Case
    {
        const char* name;
        std::vector<float> signal;
    };
    const int length = (int) (5.0 * kRate);
    const Case cases[] = { { "digital silence", std::vector<float> ((size_t) length, 0.0f) },
                           { "room tone at -70 dBFS", TestSignals::whiteNoise (std::pow (10.0, -70.0 / 20.0) * std::sqrt (3.0), length) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h (kRate, 2, kBlock);
        EXPECT_EQ (blocksUntilPrimed (h, c.signal, 2, false), -1);
        EXPECT_FALSE (h.processor.agcPrimed);
        EXPECT_EQ (h.processor.agcGainDb, 0.0f);
    }
}

TEST (Levelling, TransportStopRestartsTheAgc)
{
    ProcessorHarness h (kRate, 2, kBlock);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), 2, false), 0);
    h.playHead.playing = false;
    auto block = TestSignals::toBuffer (toneAtRms (-30.0, kBlock), 2);
    h.process (block);
    EXPECT_FALSE (h.processor.agcPrimed);
    EXPECT_EQ (h.processor.agcGainDb, 0.0f);
    EXPECT_EQ (h.processor.agcAppliedGain, 1.0f);
}

TEST (Levelling, SpeechThresholdIsStrict)
{
    ProcessorHarness h (kRate, 1, kBlock);
    auto& p = h.processor;
    // Exactly at the threshold is a pause: no hold, the gain stays at 0 dB.
    p.stepAgcTracking (-40.0f, -40.0f, -16.0f, 0.45f, kBlockSeconds);
    EXPECT_EQ (p.agcHoldSeconds, 0.0f);
    EXPECT_EQ (p.agcGainDb, 0.0f);
    // Just above it is speech: the hold starts and the gain moves towards the target.
    p.stepAgcTracking (-39.99f, -40.0f, -16.0f, 0.45f, kBlockSeconds);
    EXPECT_FLOAT_EQ (p.agcHoldSeconds, 0.35f);
    EXPECT_GT (p.agcGainDb, 0.0f);
}

TEST (Levelling, GainRisesAtMostSixDbPerSecondAndFallsFreely)
{
    ProcessorHarness h (kRate, 1, kBlock);
    auto& p = h.processor;
    const auto blocksPerSecond = (int) std::round (1.0 / kBlockSeconds);

    // A voice 34 dB below the target: the rise is rate-limited for every block.
    for (int i = 0; i < 2 * blocksPerSecond; ++i)
        p.stepAgcTracking (-50.0f, -58.0f, -16.0f, 0.45f, kBlockSeconds);
    EXPECT_NEAR (p.agcGainDb, 6.0 * 2 * blocksPerSecond * kBlockSeconds, 0.01);

    // From +28 dB a loud voice (desired -6 dB) pulls the gain down with a 0.25 s one-pole.
    p.agcGainDb = 28.0f;
    const auto quarterSecondBlocks = (int) std::round (0.25 / kBlockSeconds);
    for (int i = 0; i < quarterSecondBlocks; ++i)
        p.stepAgcTracking (-10.0f, -58.0f, -16.0f, 0.45f, kBlockSeconds);
    const auto t = quarterSecondBlocks * kBlockSeconds;
    EXPECT_NEAR (p.agcGainDb, -6.0 + 34.0 * std::exp (-t / 0.25), 0.01);
}

TEST (Levelling, PauseHoldsTheGainThenDriftsBackWithEightSecondTimeConstant)
{
    ProcessorHarness h (kRate, 1, kBlock);
    auto& p = h.processor;
    p.agcGainDb = 10.0f;
    p.agcHoldSeconds = 0.35f;

    int held = 0;
    while (p.agcHoldSeconds > 0.0f && held < 1000)
    {
        p.stepAgcTracking (-80.0f, -50.0f, -16.0f, 0.45f, kBlockSeconds);
        ASSERT_EQ (p.agcGainDb, 10.0f);
        ++held;
    }
    EXPECT_EQ (held, (int) std::ceil (0.35 / kBlockSeconds));

    const auto eightSecondBlocks = (int) std::round (8.0 / kBlockSeconds);
    for (int i = 0; i < eightSecondBlocks; ++i)
        p.stepAgcTracking (-80.0f, -50.0f, -16.0f, 0.45f, kBlockSeconds);
    EXPECT_NEAR (p.agcGainDb, 10.0 * std::exp (-eightSecondBlocks * kBlockSeconds / 8.0), 0.01);
}

TEST (Levelling, SwitchingAutoOffLetsTheGainFallWithinFiftyMilliseconds)
{
    ProcessorHarness h (kRate, 2, kBlock);
    h.setParameter ("targetRms", -20.0f);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), 2, false), 0);
    ASSERT_GT (h.processor.agcGainDb, 9.0f);

    h.setParameter ("auto", 0.0f);
    auto audio = TestSignals::toBuffer (toneAtRms (-30.0, 5 * kBlock), 2);
    h.process (audio);
    // 15 ms one-pole over 53 ms: e^(-3.56) of the gain is left.
    EXPECT_NEAR (h.processor.agcGainDb, 10.0f * std::exp (-5 * kBlockSeconds / 0.015), 0.05f);
    EXPECT_FALSE (h.processor.getCompressor().enabled);
    EXPECT_EQ (h.processor.grCompDb.load(), 0.0f);
    EXPECT_TRUE (h.processor.agcPrimed);
}

TEST (Levelling, DensityAndTargetSetTheCompressor)
{
    struct Case
    {
        float density;
        int levelMode;
        float expectedRatio, expectedThresholdDb, expectedMakeupDb;
    };
    // Target -20 (RMS style: -19).
    const Case cases[] = { { 0.0f, MarloProcessor::PODCAST, 1.4f, -14.5f, 0.0f },
                           { 1.0f, MarloProcessor::PODCAST, 5.05f, -25.0f, 5.8f },
                           { 1.0f, MarloProcessor::ACX, 5.05f, -24.0f, 5.8f },
                           { 0.1f, MarloProcessor::PROMO, 1.765f, -15.55f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "density " << c.density << " mode " << c.levelMode);
        ProcessorHarness h (kRate, 2, kBlock);
        h.setParameter ("targetRms", -20.0f);
        h.setParameter ("compDensity", c.density);
        h.setParameter ("levelMode", (float) c.levelMode);
        h.setParameter ("compAttack", 2.0f);
        h.setParameter ("compRelease", 400.0f);
        juce::AudioBuffer<float> audio (2, kBlock);
        audio.clear();
        h.process (audio);
        const auto& comp = h.processor.getCompressor();
        EXPECT_TRUE (comp.enabled);
        EXPECT_NEAR (comp.ratio, c.expectedRatio, 1.0e-4f);
        EXPECT_NEAR (comp.thresholdDb, c.expectedThresholdDb, 1.0e-4f);
        EXPECT_NEAR (comp.makeupDb, c.expectedMakeupDb, 1.0e-4f);
        EXPECT_EQ (comp.kneeDb, 8.0f);
        EXPECT_EQ (comp.attackMs, 2.0f);
        EXPECT_EQ (comp.releaseMs, 400.0f);
    }
}

TEST (Levelling, ChainLatencyStaysExactWithTheCompressor)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool autoOn : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " auto " << autoOn);
            ProcessorHarness h (rate, 2, kBlock);
            h.setParameter ("auto", autoOn ? 1.0f : 0.0f);
            const auto latency = h.processor.getLatencySamples();
            ASSERT_EQ (latency, MarloProcessor::computeLatencySamples (rate));

            juce::AudioBuffer<float> audio (2, latency + 2000);
            audio.clear();
            audio.setSample (0, 500, 0.01f);
            audio.setSample (1, 500, 0.01f);
            h.process (audio);
            int loudest = 0;
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, loudest)))
                    loudest = i;
            EXPECT_EQ (loudest, 500 + latency);
        }
}

TEST (Levelling, PublishesCompressorReductionOnLoudSpeech)
{
    ProcessorHarness h (kRate, 2, kBlock);
    h.setParameter ("compDensity", 1.0f);
    auto audio = TestSignals::toBuffer (toneAtRms (-6.0, 40 * kBlock), 2);
    h.process (audio);
    EXPECT_GT (h.processor.grCompDb.load(), 1.0f);
    EXPECT_TRUE (TestSignals::allFinite (audio));
}

TEST (Levelling, PrimedGainRampsLinearlyAcrossTheBlock)
{
    // Density 0 and a -20 dB result keep the compressor below its knee (unity gain) and the
    // tone EQ and the modules around the levelling are off, so the output is the input,
    // delayed, times the AGC ramp alone.
    ProcessorHarness h (kRate, 1, kBlock);
    h.setParameter ("targetRms", -20.0f);
    h.setParameter ("compDensity", 0.0f);
    for (const auto* other : { "eqOn", "declickOn", "gateOn", "outputOn" })
        h.setParameter (other, 0.0f);
    h.processor.prepareToPlay (kRate, kBlock);
    const auto latency = h.processor.getLatencySamples();

    const auto tone = toneAtRms (-30.0, 8 * kBlock + latency);
    auto audio = TestSignals::toBuffer (tone, 1);
    h.process (audio);
    ASSERT_TRUE (h.processor.agcPrimed);

    // The AGC acts behind the modules before it (de-clicker and denoiser): the chain
    // sample p of the AGC carries input sample p - delayBefore.
    const auto delayAfter = MarloProcessor::lookaheadSamples (kRate, 5.0, 1) + MarloProcessor::lookaheadSamples (kRate, 4.0, 1)
                          + MarloProcessor::lookaheadSamples (kRate, 1.5, 1) + MarloProcessor::lookaheadSamples (kRate, 2.5, 2);
    const auto delayBefore = latency - delayAfter;

    // Primed in the sixth block: its gain runs from 1 to 10^(10/20) in equal steps.
    const auto g = std::pow (10.0, 10.0 / 20.0);
    for (int p = delayBefore; p < 7 * kBlock; ++p)
    {
        const auto block = p / kBlock, j = p % kBlock;
        const auto expectedGain = block < 5 ? 1.0 : block == 5 ? 1.0 + (g - 1.0) * j / kBlock : g;
        const auto i = p - delayBefore;
        ASSERT_NEAR (audio.getSample (0, i + latency), tone[(size_t) i] * expectedGain, 2.0e-4) << "block " << block << " sample " << j;
    }
}

TEST (Levelling, NonFiniteInputLeavesTheGainFiniteAndTheOutputRecovers)
{
    ProcessorHarness h (kRate, 2, kBlock);
    h.setParameter ("targetRms", -20.0f);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), 2, false), 0);
    const auto gainBefore = h.processor.agcGainDb;

    auto bad = TestSignals::toBuffer (toneAtRms (-30.0, kBlock), 2);
    bad.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 20, std::numeric_limits<float>::infinity());
    h.process (bad);
    EXPECT_TRUE (std::isfinite (h.processor.agcGainDb));
    EXPECT_NEAR (h.processor.agcGainDb, gainBefore, 1.0f);

    auto after = TestSignals::toBuffer (toneAtRms (-30.0, 4 * h.processor.getLatencySamples()), 2);
    h.process (after);
    const juce::AudioBuffer<float> tail (after.getArrayOfWritePointers(), 2, 2 * h.processor.getLatencySamples(),
                                         2 * h.processor.getLatencySamples());
    EXPECT_TRUE (TestSignals::allFinite (tail));
}
