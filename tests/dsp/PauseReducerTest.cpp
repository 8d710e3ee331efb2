#include "dsp/PauseReducer.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double kRate = 48000.0;

PauseReducer makeReducer (double rate, float thresholdDb, float rangeDb, bool on = true)
{
    PauseReducer p;
    p.setSettings ({ .enabled = on, .thresholdDb = thresholdDb, .rangeDb = rangeDb });
    p.prepare (rate, 2);
    return p;
}

float dbToAmplitude (double db) { return (float) std::pow (10.0, db / 20.0); }

// Constant levels in sequence: DC makes the detector's settled level exact.
std::vector<float> levels (std::initializer_list<std::pair<double, double>> dbAndSeconds)
{
    std::vector<float> v;
    for (const auto& [db, seconds] : dbAndSeconds)
        v.insert (v.end(), (size_t) (seconds * kRate), dbToAmplitude (db));
    return v;
}

float processInBlocks (PauseReducer& p, juce::AudioBuffer<float>& audio, int block)
{
    float largest = 0.0f;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const auto n = std::min (block, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        p.process (view);
        largest = std::max (largest, p.getGainReductionDb());
    }
    return largest;
}

// Gain in dB that the reducer applied at output sample i of channel 0.
double appliedGainDb (const juce::AudioBuffer<float>& out, const std::vector<float>& in, int lookahead, int i)
{
    return TestSignals::toDb (out.getSample (0, i) / in[(size_t) (i - lookahead)]);
}
} // namespace

TEST (PauseReducer, HysteresisBandKeepsTheGainAtZeroAfterSpeech)
{
    auto p = makeReducer (kRate, -40.0f, 18.0f);
    const auto in = levels ({ { -30.0, 0.3 }, { -41.5, 2.0 }, { -42.9, 1.0 } });
    auto audio = TestSignals::toBuffer (in, 2);
    processInBlocks (p, audio, 512);
    // From 0.2 s on, after the detector has risen from reset, the gain must be exactly unity.
    const auto L = p.getLookaheadSamples();
    for (int i = (int) (0.2 * kRate); i < (int) in.size(); ++i)
        ASSERT_EQ (audio.getSample (0, i), in[(size_t) (i - L)]) << i;
    EXPECT_EQ (p.getGainReductionDb(), 0.0f);
}

TEST (PauseReducer, ReductionStarts120msAfterTheLevelFallsBelowThresholdMinus3)
{
    auto p = makeReducer (kRate, -40.0f, 18.0f);
    const auto in = levels ({ { -30.0, 0.3 }, { -50.0, 0.5 } });
    auto audio = TestSignals::toBuffer (in, 2);
    processInBlocks (p, audio, 512);

    // The detector power falls as a 25 ms one-pole from -30 dB towards -50 dB;
    // count the samples until it is below -43 dB, then the 120 ms hold runs out.
    const auto drop = (int) (0.3 * kRate);
    const auto pole = std::exp (-1.0 / (0.025 * kRate));
    const auto high = std::pow (10.0, -3.0), low = std::pow (10.0, -5.0), close = std::pow (10.0, -4.3);
    int below = 0;
    while (low + (high - low) * std::pow (pole, below + 1) >= close)
        ++below;
    const auto hold = (int) (0.12 * kRate);
    const auto expectedFirst = drop + below + hold;

    const auto L = p.getLookaheadSamples();
    int firstReduced = -1;
    for (int i = (int) (0.2 * kRate); i < (int) in.size() && firstReduced < 0; ++i)
        if (audio.getSample (0, i) != in[(size_t) (i - L)])
            firstReduced = i;
    EXPECT_GE (firstReduced, drop + hold);
    EXPECT_NEAR (firstReduced, expectedFirst, 2);
    EXPECT_LT (appliedGainDb (audio, in, L, firstReduced + 1), 0.0);
}

TEST (PauseReducer, SettledLevelsFollowTheSoftKneeWithinTheRange)
{
    // Ratio 2.5, knee 8 dB, range 18 dB; never opened, so no hold applies.
    const struct
    {
        double belowThresholdDb, expectedReductionDb;
    } cases[] = {
        { -2.0, 1.5 * 36.0 / 16.0 }, // inside the knee: 3.375
        { -6.0, 9.0 },               // under the knee: 1.5 x 6
        { -12.0, 18.0 },             // where the range is reached
        { -20.0, 18.0 },             // held at the range
        { 4.0, 0.0 },                // above the threshold
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.belowThresholdDb);
        auto p = makeReducer (kRate, -40.0f, 18.0f);
        const auto in = levels ({ { -40.0 + tc.belowThresholdDb, 2.0 } });
        auto audio = TestSignals::toBuffer (in, 2);
        processInBlocks (p, audio, 512);
        EXPECT_NEAR (p.getGainReductionDb(), tc.expectedReductionDb, 1.0e-3);
        EXPECT_NEAR (appliedGainDb (audio, in, p.getLookaheadSamples(), (int) in.size() - 1), -tc.expectedReductionDb, 1.0e-3);
    }
}

TEST (PauseReducer, DeepSilenceSettlesAtExactlyTheRange)
{
    for (const auto range : { 6.0f, 18.0f, 30.0f, 48.0f, 60.0f })
    {
        SCOPED_TRACE (range);
        auto p = makeReducer (kRate, -40.0f, range);
        const auto in = levels ({ { -20.0, 0.2 }, { -110.0, 2.5 } });
        auto audio = TestSignals::toBuffer (in, 2);
        processInBlocks (p, audio, 512);
        const auto expected = std::min (range, 48.0f); // the range is held to 48 dB
        EXPECT_NEAR (p.getGainReductionDb(), expected, 1.0e-3);
        EXPECT_NEAR (appliedGainDb (audio, in, p.getLookaheadSamples(), (int) in.size() - 1), -expected, 1.0e-3);
    }

    // True digital silence reads -120 dB at the detector and reaches the range as well.
    auto p = makeReducer (kRate, -40.0f, 18.0f);
    auto silence = TestSignals::toBuffer (std::vector<float> ((size_t) (2.0 * kRate), 0.0f), 2);
    processInBlocks (p, silence, 512);
    EXPECT_NEAR (p.getGainReductionDb(), 18.0f, 1.0e-3);
}

TEST (PauseReducer, RangeZeroNeverReducesAndStillDelaysByExactlyTheLookahead)
{
    const struct
    {
        double rate;
        int expectedLookahead; // 4 ms of samples, rounded
    } cases[] = { { 22050.0, 88 }, { 44100.0, 176 }, { 48000.0, 192 }, { 96000.0, 384 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.rate);
        auto p = makeReducer (tc.rate, -40.0f, 0.0f);
        ASSERT_EQ (p.getLookaheadSamples(), tc.expectedLookahead);
        EXPECT_EQ (PauseReducer::lookaheadSamplesFor (tc.rate), tc.expectedLookahead); // what the chain's latency adds

        const auto n = (int) tc.rate;
        auto in = TestSignals::whiteNoise (0.001, n); // -60 dBFS: far below the threshold
        auto audio = TestSignals::toBuffer (in, 2);
        EXPECT_EQ (processInBlocks (p, audio, 100), 0.0f);
        const auto L = tc.expectedLookahead;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (audio.getSample (1, i), i < L ? 0.0f : in[(size_t) (i - L)]) << i;
    }
    // Where 4 ms lands on half a sample (36.5) the half rounds up.
    EXPECT_EQ (PauseReducer::lookaheadSamplesFor (9125.0), 37);
}

TEST (PauseReducer, ClosingTimeFollowsReleaseAtEveryRate)
{
    const struct
    {
        double rate;
        float releaseMs, expectedMs; // release is held to 40 .. 250 ms
    } cases[] = {
        { 44100.0, 130.0f, 130.0f },
        { 96000.0, 130.0f, 130.0f },
        { 48000.0, 40.0f, 40.0f },
        { 48000.0, 250.0f, 250.0f },
        { 48000.0, 10.0f, 40.0f },
        { 48000.0, 900.0f, 250.0f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << tc.rate << " Hz, " << tc.releaseMs << " ms");
        PauseReducer p;
        p.prepare (tc.rate, 2);
        p.setSettings ({ .releaseMs = tc.releaseMs });
        EXPECT_NEAR (p.getGainReleasePole(), std::exp (-1.0 / (tc.expectedMs * 0.001 * tc.rate)), 1.0e-12);
        EXPECT_NEAR (p.getGainAttackPole(), std::exp (-1.0 / (0.003 * tc.rate)), 1.0e-12);
    }
}

TEST (PauseReducer, SwitchingOffFadesTheReductionOutInAbout10ms)
{
    auto p = makeReducer (kRate, -40.0f, 18.0f);
    const auto in = levels ({ { -110.0, 2.5 } });
    auto settle = TestSignals::toBuffer (in, 2);
    processInBlocks (p, settle, 512);
    ASSERT_NEAR (p.getGainReductionDb(), 18.0f, 1.0e-3);

    p.setSettings ({ .enabled = false });
    const auto n = (int) (0.06 * kRate);
    const std::vector<float> dc ((size_t) n, dbToAmplitude (-110.0));
    auto audio = TestSignals::toBuffer (dc, 2);
    EXPECT_EQ (processInBlocks (p, audio, 64), 0.0f);

    // Gain opens as a 3 ms one-pole and the on/off mix falls as a 10 ms one-pole:
    // out / in = 1 + (10^(-18 a^k / 20) - 1) b^k after k samples.
    const auto a = std::exp (-1.0 / (0.003 * kRate)), b = std::exp (-1.0 / (0.01 * kRate));
    for (const auto ms : { 0.5, 3.0, 10.0, 30.0 })
    {
        const auto k = (int) (ms * 0.001 * kRate);
        const auto expected = 1.0 + (std::pow (10.0, -18.0 * std::pow (a, k) / 20.0) - 1.0) * std::pow (b, k);
        EXPECT_NEAR (audio.getSample (0, k - 1) / dc[0], expected, 1.0e-4) << ms << " ms";
    }
    EXPECT_GT (appliedGainDb (audio, dc, 0, (int) (0.01 * kRate) - 1), -0.5);
    EXPECT_GT (appliedGainDb (audio, dc, 0, n - 1), -0.001);
}

TEST (PauseReducer, OneClearlyLouderChannelDrivesTheDetector)
{
    // Threshold -32 dB. One channel at -30 dB alone opens the gate, though the
    // two-channel average (-33 dB) would sit in the knee.
    auto p = makeReducer (kRate, -32.0f, 18.0f);
    const auto n = (int) (2.0 * kRate);
    juce::AudioBuffer<float> audio (2, n);
    audio.clear();
    for (int i = 0; i < n; ++i)
        audio.setSample (0, i, dbToAmplitude (-30.0));
    processInBlocks (p, audio, 512);
    EXPECT_TRUE (p.isOpen());
    EXPECT_NEAR (p.getGainReductionDb(), 0.0f, 1.0e-6);

    // Equal channels use the average: both at -34 dB are 2 dB inside the knee.
    auto q = makeReducer (kRate, -32.0f, 18.0f);
    const auto in = levels ({ { -34.0, 2.0 } });
    auto both = TestSignals::toBuffer (in, 2);
    processInBlocks (q, both, 512);
    EXPECT_NEAR (q.getGainReductionDb(), 3.375f, 1.0e-3);
}

TEST (PauseReducer, ChainPublishesTheReductionWhileMasterAndModuleAreOn)
{
    ProcessorHarness h;
    h.setParameter ("gateRange", 24.0f);
    auto silence = TestSignals::toBuffer (std::vector<float> ((size_t) (2.0 * kRate), 0.0f), 2);
    h.process (silence);
    EXPECT_NEAR (h.processor.meters.snapshot().pauseDb, 24.0f, 1.0e-3);

    h.setParameter ("masterActive", 0.0f);
    h.process (silence);
    EXPECT_EQ (h.processor.meters.snapshot().pauseDb, 0.0f);

    h.setParameter ("masterActive", 1.0f);
    h.setParameter ("gateOn", 0.0f);
    h.process (silence);
    EXPECT_EQ (h.processor.meters.snapshot().pauseDb, 0.0f);
}

TEST (PauseReducer, ChainTimingDoesNotDependOnTheDynamicsSwitches)
{
    const struct
    {
        bool gateOn, deessOn;
    } cases[] = { { true, true }, { true, false }, { false, true }, { false, false } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "gate " << tc.gateOn << " de-ess " << tc.deessOn);
        ProcessorHarness h (kRate, 2, 480);
        // Neutral settings keep both modules bit-transparent apart from their look-ahead;
        // the other modules are off and, once their fades have settled, pure delays.
        for (const auto* other : { "declickOn", "denoiseOn", "eqOn", "auto", "outputOn" })
            h.setParameter (other, 0.0f);
        h.setParameter ("gateOn", tc.gateOn ? 1.0f : 0.0f);
        h.setParameter ("gateRange", 0.0f);
        h.setParameter ("deessOn", tc.deessOn ? 1.0f : 0.0f);
        h.setParameter ("deessAmount", 0.0f);
        const auto latency = h.processor.getLatencySamples();
        ASSERT_EQ (latency, 3024);

        const auto in = TestSignals::whiteNoise (0.3, 48000, 11);
        auto audio = TestSignals::toBuffer (in, 2);
        h.process (audio);
        for (int i = 12000 + latency; i < (int) in.size(); ++i)
            ASSERT_EQ (audio.getSample (0, i), in[(size_t) (i - latency)]) << i;
    }
}

// Off and at rest the output is the delayed input, but the gate runs on as if the unit were
// on: switched on again in a pause or in speech, the unit fades straight in with the gain of
// one that stayed on, without a warm-up. At rest the gate steps once per 16 samples, so
// switched on at the edge of a phrase (a few ms into it, or during the release) the gain
// may lie up to 0.05 dB off for a while; elsewhere the two agree to float rounding.
TEST (PauseReducer, SwitchingBackOnFromRestGatesLikeOneThatStayedOn)
{
    juce::ScopedNoDenormals noDenormals; // as in the chain
    constexpr double rate = 48000.0;
    const int length = (int) (5.0 * rate), offAt = 4800;
    // Phrases of 300 ms at -20 dBFS and pauses of 500 ms of room tone at -60 dBFS.
    const auto noise = TestSignals::whiteNoise (0.0017, length, 9u);
    std::vector<float> voice ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto speaking = std::fmod (i / rate, 0.8) < 0.3;
        voice[(size_t) i] = (speaking ? 0.14f * (float) std::sin (2.0 * 3.14159265 * 180.0 * i / rate) : 0.0f) + noise[(size_t) i];
    }
    // In a long pause; 10 ms, 50 ms (holding) and 170 ms (releasing) into one; 2 ms and 100 ms into a phrase.
    for (const double onSeconds : { 2.0 + 0.7, 2.4 + 0.3 + 0.01, 2.4 + 0.3 + 0.05, 2.4 + 0.3 + 0.17, 2.4 + 0.002, 2.4 + 0.1 })
        for (const int block : { 1, 64, 511 })
        {
            SCOPED_TRACE (testing::Message() << "on at " << onSeconds << " s, block " << block);
            const auto onAt = (int) (onSeconds * rate);
            auto stayed = makeReducer (rate, -40.0f, 18.0f), cycled = makeReducer (rate, -40.0f, 18.0f);
            auto a = TestSignals::toBuffer (voice, 2), b = TestSignals::toBuffer (voice, 2);
            for (int start = 0; start < length; start += block)
            {
                const auto n = std::min (block, length - start);
                juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, start, n), vb (b.getArrayOfWritePointers(), 2, start, n);
                cycled.setSettings ({ .enabled = start < offAt || start >= onAt, .thresholdDb = -40.0f, .rangeDb = 18.0f });
                stayed.process (va);
                cycled.process (vb);
            }
            const auto delay = cycled.getLookaheadSamples();
            const auto wakesAt = onAt + ((block - onAt % block) % block);
            for (int c = 0; c < 2; ++c)
            {
                for (int i = onAt - (int) (1.0 * rate); i < wakesAt; ++i)
                    ASSERT_EQ (b.getSample (c, i), voice[(size_t) (i - delay)]) << "resting, sample " << i;
                // The mix: (1 - e^-(t / 10 ms)) of the stayed-on unit's change, from the wake on.
                for (int i = wakesAt; i < length; ++i)
                {
                    const auto dry = voice[(size_t) (i - delay)], wet = a.getSample (c, i);
                    const auto mix = 1.0 - std::exp (-(i - wakesAt + 1) / (0.01 * rate));
                    ASSERT_NEAR (b.getSample (c, i), dry + (wet - dry) * mix, 6.0e-3 * std::abs (dry) + 1.0e-7) << "back on, sample " << i;
                }
            }
        }
}

// A non-finite sample at rest, in a finished rest step or in the one under way when the unit
// is switched on, must not reach the output: the gate starts afresh instead.
TEST (PauseReducer, NonFiniteInputAtRestLeavesTheOutputFiniteWhenSwitchedOn)
{
    constexpr double rate = 48000.0;
    const auto tone = TestSignals::sine (rate, 180.0, 0.1, 4800);
    for (const int badAt : { 100, 4799 }) // early in the block, and the last sample before the switch-on
    {
        SCOPED_TRACE (badAt);
        auto unit = makeReducer (rate, -40.0f, 18.0f, false);
        auto atRest = TestSignals::toBuffer (tone, 2);
        atRest.setSample (0, badAt, std::numeric_limits<float>::quiet_NaN());
        unit.process (atRest);
        unit.setSettings ({ .enabled = true, .thresholdDb = -40.0f, .rangeDb = 18.0f });
        auto on = TestSignals::toBuffer (tone, 2);
        unit.process (on);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < on.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (on.getSample (c, i))) << "channel " << c << ", sample " << i;
    }
}
