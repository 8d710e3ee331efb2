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

// Feeds blocks of `signal` (in every channel; the second one times rightGain: 1 dual mono,
// -1 anti-phase, 0 silent) until the AGC is primed or the signal runs out.
int blocksUntilPrimed (ProcessorHarness& h, const std::vector<float>& signal, int channels, float rightGain = 1.0f)
{
    auto audio = TestSignals::toBuffer (signal, channels);
    if (channels > 1)
        audio.applyGain (1, 0, audio.getNumSamples(), rightGain);
    for (int start = 0, blocks = 1; start + kBlock <= audio.getNumSamples(); start += kBlock, ++blocks)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, kBlock);
        h.process (view);
        if (h.processor.getLeveller().isPrimed())
            return blocks;
    }
    return -1;
}

const float kTwoChannelsDb = 10.0f * std::log10 (2.0f); // BS.1770 adds the powers of two equal channels
} // namespace

TEST (Levelling, PrimingSetsTheGainFromTheUnweightedVoiceLevel)
{
    // A voice at -30 dBFS RMS per channel and a target of -20. Priming measures the
    // unweighted level as the style counts channels: the loudness styles add the
    // channels' powers (BS.1770: dual mono or anti-phase reads 3 dB above one channel),
    // the RMS style averages them and aims 1 dB higher.
    struct Case
    {
        int channels;
        float rightGain;
        int levelMode;
        float expectedGainDb;
    };
    const Case cases[] = { { 1, 1.0f, MarloProcessor::PODCAST, 10.0f },
                           { 1, 1.0f, MarloProcessor::ACX, 11.0f },
                           { 2, 1.0f, MarloProcessor::COMMERCIAL, 10.0f - kTwoChannelsDb },
                           { 2, 1.0f, MarloProcessor::ACX, 11.0f },
                           { 2, -1.0f, MarloProcessor::PODCAST, 10.0f - kTwoChannelsDb },
                           { 2, -1.0f, MarloProcessor::ACX, 11.0f },
                           { 2, 0.0f, MarloProcessor::PODCAST, 10.0f },
                           { 2, 0.0f, MarloProcessor::ACX, 11.0f + kTwoChannelsDb } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channels " << c.channels << " right gain " << c.rightGain << " mode " << c.levelMode);
        ProcessorHarness h (kRate, c.channels, kBlock);
        h.setParameter ("targetRms", -20.0f);
        h.setParameter ("levelMode", (float) c.levelMode);
        // 55 ms of speech: six blocks of 10.7 ms, taken at the grid point that starts the seventh.
        EXPECT_EQ (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), c.channels, c.rightGain), 7);
        EXPECT_NEAR (h.processor.getLeveller().getGainDb(), c.expectedGainDb, 0.02f);
        EXPECT_FLOAT_EQ (h.processor.getLeveller().getHoldSeconds(), 5.0f); // a pause holds the gain 5 s
    }
}

TEST (Levelling, TrackingKeepsThePrimedGainOnASteadyVoice)
{
    // A 1 kHz tone reads the same unweighted and K-weighted (the 0.691 dB offset
    // cancels the K-weighting's gain there), so the slow tracking stays near the first
    // estimate, and moves from it by the same amount in every channel layout: priming
    // and tracking count the channels alike. (The tracked level sags a little in the
    // breaks, which pulls the gain up by well under a dB.) A -70 dBFS room tone between
    // the phrases keeps the noise floor low enough for the tone to count as speech.
    struct Case
    {
        int channels;
        float rightGain;
        int levelMode;
    };
    const Case cases[] = {
        { 1, 1.0f, MarloProcessor::PODCAST },
        { 2, 1.0f, MarloProcessor::PODCAST },
        { 2, -1.0f, MarloProcessor::PODCAST },
        { 2, 0.0f, MarloProcessor::PODCAST },
        { 1, 1.0f, MarloProcessor::ACX },
        { 2, 1.0f, MarloProcessor::ACX },
    };
    float monoDriftDb = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channels " << c.channels << " right gain " << c.rightGain << " mode " << c.levelMode);
        ProcessorHarness h (kRate, c.channels, kBlock);
        h.setParameter ("targetRms", -20.0f);
        h.setParameter ("levelMode", (float) c.levelMode);
        ASSERT_EQ (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), c.channels, c.rightGain), 7);
        const auto primedDb = h.processor.getLeveller().getGainDb();

        // Long phrases with short breaks: the level the AGC tracks is the phrases' level.
        for (int phrase = 0; phrase < 6; ++phrase)
        {
            auto speech = TestSignals::toBuffer (toneAtRms (-30.0, 400 * kBlock / 4), c.channels);
            auto room = TestSignals::toBuffer (TestSignals::whiteNoise (std::pow (10.0, -70.0 / 20.0) * std::sqrt (3.0), 30 * kBlock,
                                                                        (uint32_t) phrase + 1),
                                               c.channels);
            for (auto* part : { &speech, &room })
            {
                if (c.channels > 1)
                    part->applyGain (1, 0, part->getNumSamples(), c.rightGain);
                for (int start = 0; start + kBlock <= part->getNumSamples(); start += kBlock)
                {
                    juce::AudioBuffer<float> view (part->getArrayOfWritePointers(), c.channels, start, kBlock);
                    h.process (view);
                }
            }
        }
        const auto driftDb = h.processor.getLeveller().getGainDb() - primedDb;
        EXPECT_LT (std::abs (driftDb), 1.0f);
        if (c.channels == 1)
            monoDriftDb = driftDb;
        else
            EXPECT_NEAR (driftDb, monoDriftDb, 0.1f);
    }
}

TEST (Levelling, PrimingGainIsClampedForAVeryQuietVoice)
{
    // Before any noise floor is known speech must exceed -60 + 18 = -42 dB.
    ProcessorHarness h (kRate, 1, kBlock);
    h.setParameter ("targetRms", -10.0f);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-40.0, 20 * kBlock), 1), 0);
    EXPECT_FLOAT_EQ (h.processor.getLeveller().getGainDb(), 28.0f);
}

TEST (Levelling, SpeechGateCountsTheChannelsAsTheLevelDoes)
{
    // Before any noise floor is known the gate opens above -60 + 18 = -42 dB of mean channel
    // power. The loudness styles count a dual-mono voice 3 dB above its channels, and its
    // floor as well, so it opens the gate exactly where a mono voice does.
    struct Case
    {
        int channels;
        int levelMode;
        double voiceDb;
        bool expectPrimed;
    };
    const Case cases[] = {
        { 1, MarloProcessor::PODCAST, -41.0, true },
        { 1, MarloProcessor::PODCAST, -43.0, false },
        { 2, MarloProcessor::PODCAST, -41.0, true },
        { 2, MarloProcessor::PODCAST, -43.0, false },
        { 2, MarloProcessor::ACX, -41.0, true },
        { 2, MarloProcessor::ACX, -43.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channels " << c.channels << " mode " << c.levelMode << " voice " << c.voiceDb);
        ProcessorHarness h (kRate, c.channels, kBlock);
        h.setParameter ("levelMode", (float) c.levelMode);
        // Priming needs 64 ms; by the time the floor estimate (four 50 ms blocks) has learned
        // the tone, the tone itself never opens the gate.
        EXPECT_EQ (blocksUntilPrimed (h, toneAtRms (c.voiceDb, 60 * kBlock), c.channels) > 0, c.expectPrimed);
    }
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
        EXPECT_EQ (blocksUntilPrimed (h, c.signal, 2), -1);
        EXPECT_FALSE (h.processor.getLeveller().isPrimed());
        EXPECT_EQ (h.processor.getLeveller().getGainDb(), 0.0f);
    }
}

TEST (Levelling, TransportStopRestartsTheAgc)
{
    ProcessorHarness h (kRate, 2, kBlock);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), 2), 0);
    h.playHead.playing = false;
    auto block = TestSignals::toBuffer (toneAtRms (-30.0, kBlock), 2);
    h.process (block);
    EXPECT_FALSE (h.processor.getLeveller().isPrimed());
    EXPECT_EQ (h.processor.getLeveller().getGainDb(), 0.0f);
    EXPECT_EQ (h.processor.getLeveller().getAppliedGain(), 1.0f);
}

TEST (Levelling, SwitchingAutoOffLetsTheGainFallWithinFiftyMilliseconds)
{
    ProcessorHarness h (kRate, 2, kBlock);
    h.setParameter ("targetRms", -20.0f);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), 2), 0);
    const auto primedDb = h.processor.getLeveller().getGainDb();
    ASSERT_GT (primedDb, 6.0f);

    h.setParameter ("auto", 0.0f);
    auto audio = TestSignals::toBuffer (toneAtRms (-30.0, 5 * kBlock), 2);
    h.process (audio);
    // 15 ms one-pole over 53 ms: e^(-3.56) of the gain is left.
    EXPECT_NEAR (h.processor.getLeveller().getGainDb(), primedDb * std::exp (-5 * kBlockSeconds / 0.015), 0.05f);
    EXPECT_FALSE (h.processor.getCompressor().getSettings().enabled);
    EXPECT_EQ (h.processor.meters.snapshot().compressorDb, 0.0f);
    EXPECT_TRUE (h.processor.getLeveller().isPrimed());
}

TEST (Levelling, DensityAndTargetSetTheCompressor)
{
    struct Case
    {
        int channels;
        float density;
        int levelMode;
        float expectedRatio, expectedThresholdDb, expectedMakeupDb;
    };
    // Target -20 (RMS style: -19). The side chain sees one channel's level, so with a
    // loudness target on a stereo track its threshold sits 3 dB lower: dual mono at the
    // target carries each channel 3 dB below it.
    const Case cases[] = { { 1, 0.0f, MarloProcessor::PODCAST, 1.4f, -14.5f, 0.0f },
                           { 2, 0.0f, MarloProcessor::PODCAST, 1.4f, -14.5f - kTwoChannelsDb, 0.0f },
                           { 2, 1.0f, MarloProcessor::PODCAST, 5.05f, -25.0f - kTwoChannelsDb, 5.8f },
                           { 1, 1.0f, MarloProcessor::ACX, 5.05f, -24.0f, 5.8f },
                           { 2, 1.0f, MarloProcessor::ACX, 5.05f, -24.0f, 5.8f },
                           { 2, 0.1f, MarloProcessor::PROMO, 1.765f, -15.55f - kTwoChannelsDb, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channels " << c.channels << " density " << c.density << " mode " << c.levelMode);
        ProcessorHarness h (kRate, c.channels, kBlock);
        h.setParameter ("targetRms", -20.0f);
        h.setParameter ("compDensity", c.density);
        h.setParameter ("levelMode", (float) c.levelMode);
        h.setParameter ("compAttack", 2.0f);
        h.setParameter ("compRelease", 400.0f);
        juce::AudioBuffer<float> audio (c.channels, kBlock);
        audio.clear();
        h.process (audio);
        const auto& comp = h.processor.getCompressor().getSettings();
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
    EXPECT_GT (h.processor.meters.snapshot().compressorDb, 1.0f);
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
    ASSERT_TRUE (h.processor.getLeveller().isPrimed());

    // The AGC acts behind the modules before it (de-clicker and denoiser): the chain
    // sample p of the AGC carries input sample p - delayBefore.
    const auto delayAfter = 240 + 192 + 72 + 120; // 5, 4, 1.5 and 2.5 ms of look-ahead at 48 kHz
    const auto delayBefore = latency - delayAfter;

    // Primed from six blocks of speech at the grid point that starts the seventh: that
    // block's gain runs from 1 to 10^(10/20) in equal steps.
    static_assert (kBlock == MarloProcessor::kControlGridSamples);
    const auto g = std::pow (10.0, 10.0 / 20.0);
    for (int p = delayBefore; p < 8 * kBlock; ++p)
    {
        const auto block = p / kBlock, j = p % kBlock;
        const auto expectedGain = block < 6 ? 1.0 : block == 6 ? 1.0 + (g - 1.0) * j / kBlock
                                                               : g;
        const auto i = p - delayBefore;
        ASSERT_NEAR (audio.getSample (0, i + latency), tone[(size_t) i] * expectedGain, 2.0e-4) << "block " << block << " sample " << j;
    }
}

TEST (Levelling, NonFiniteInputLeavesTheGainFiniteAndTheOutputRecovers)
{
    ProcessorHarness h (kRate, 2, kBlock);
    h.setParameter ("targetRms", -20.0f);
    ASSERT_GT (blocksUntilPrimed (h, toneAtRms (-30.0, 20 * kBlock), 2), 0);
    const auto gainBefore = h.processor.getLeveller().getGainDb();

    auto bad = TestSignals::toBuffer (toneAtRms (-30.0, kBlock), 2);
    bad.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 20, std::numeric_limits<float>::infinity());
    h.process (bad);
    EXPECT_TRUE (std::isfinite (h.processor.getLeveller().getGainDb()));
    EXPECT_NEAR (h.processor.getLeveller().getGainDb(), gainBefore, 1.0f);

    auto after = TestSignals::toBuffer (toneAtRms (-30.0, 4 * h.processor.getLatencySamples()), 2);
    h.process (after);
    const juce::AudioBuffer<float> tail (after.getArrayOfWritePointers(), 2, 2 * h.processor.getLatencySamples(),
                                         2 * h.processor.getLatencySamples());
    EXPECT_TRUE (TestSignals::allFinite (tail));
}

// Off long enough for its gain to reach 0 dB, the AGC rests with its level analyser; on
// again it primes afresh, as at the start of a stream: after six cells of speech, in one
// cell's linear ramp, to within 0.6 dB of an AGC that stayed on, and within 0.3 dB of it
// from 0.2 s on (the fresh analyser's readings still settle). An AGC that stayed primed
// while off would instead rise from 0 dB at its tracking pace, over a second and more.
TEST (Levelling, SwitchingAutoBackOnFromRestPrimesAfreshInOneRamp)
{
    ProcessorHarness stayed (kRate, 2, kBlock), cycled (kRate, 2, kBlock);
    for (auto* h : { &stayed, &cycled })
        h->setParameter ("targetRms", -20.0f);
    const auto tone = TestSignals::toBuffer (toneAtRms (-30.0, kBlock), 2);
    auto play = [&] (ProcessorHarness& h) {
        auto block = tone;
        h.process (block);
    };
    for (int b = 0; b < 40; ++b)
    {
        play (stayed);
        play (cycled);
    }
    ASSERT_TRUE (cycled.processor.getLeveller().isPrimed());

    cycled.setParameter ("auto", 0.0f);
    for (int b = 0; b < 100; ++b)
        play (cycled);
    ASSERT_TRUE (cycled.processor.getLeveller().isResting());
    EXPECT_EQ (cycled.processor.getLeveller().getAppliedGain(), 1.0f);

    cycled.setParameter ("auto", 1.0f);
    float previous = 1.0f;
    int primedAfter = -1, bigSteps = 0;
    for (int b = 0; b < 200; ++b)
    {
        play (stayed);
        play (cycled);
        const auto& leveller = cycled.processor.getLeveller();
        EXPECT_FALSE (leveller.isResting());
        if (primedAfter < 0 && leveller.isPrimed())
            primedAfter = b;
        bigSteps += std::abs (leveller.getAppliedGain() - previous) > 0.02f ? 1 : 0;
        previous = leveller.getAppliedGain();
        const auto differenceDb = std::abs (leveller.getGainDb() - stayed.processor.getLeveller().getGainDb());
        if (b >= 10)
        {
            ASSERT_LT (differenceDb, b >= 20 ? 0.3f : 0.6f) << "cell " << b;
        }
    }
    // 55 ms of contiguous speech primes: six cells, the first of them the one that wakes.
    EXPECT_GE (primedAfter, 5);
    EXPECT_LE (primedAfter, 7);
    EXPECT_EQ (bigSteps, 1);
}
