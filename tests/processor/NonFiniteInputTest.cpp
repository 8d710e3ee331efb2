/*
 * Feeds the chain a few NaN, infinite or huge samples and checks that the output stays bounded and
 * that no lasting trace remains. A second processor gets the same signal with zeros in those
 * places, and the two outputs are compared once the chain has had a second to recover.
 */
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::AudioBuffer<float> voiceLikeSignal (int numSamples)
{
    auto tone = TestSignals::sine (48000.0, 180.0, 0.1, numSamples);
    const auto overtone = TestSignals::sine (48000.0, 2400.0, 0.02, numSamples);
    const auto noise = TestSignals::whiteNoise (0.002, numSamples, 9);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] += overtone[i] + noise[i];
    return TestSignals::toBuffer (tone, 2);
}
} // namespace

TEST (NonFiniteInput, NeverReachesTheOutputAndTheChainRecovers)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f };
    constexpr int total = 48000 * 3;
    constexpr int poisonAt = 48000;

    for (const auto bad : badValues)
    {
        SCOPED_TRACE (bad);
        ProcessorHarness clean;
        ProcessorHarness poisoned;
        auto reference = voiceLikeSignal (total);
        auto audio = reference;
        // The bad samples spread over 3 * 31 = 93 frames on the left and 5 * 31 = 155 on the
        // right. The strides meet only at multiples of 15, so most hits strike one channel alone.
        for (int i = 0; i < 32; ++i)
        {
            audio.setSample (0, poisonAt + 3 * i, bad);
            audio.setSample (1, poisonAt + 5 * i, bad);
            reference.setSample (0, poisonAt + 3 * i, 0.0f);
            reference.setSample (1, poisonAt + 5 * i, 0.0f);
        }
        clean.process (reference);
        poisoned.process (audio);

        // This has to come before the comparison below: std::max (worst, NaN) keeps worst, so a
        // NaN would go unnoticed there. The magnitude check covers the bad values of 1.0e30, which
        // are finite.
        ASSERT_TRUE (TestSignals::allFinite (audio));
        EXPECT_LT (audio.getMagnitude (0, total), 1.0f);
        // A second after the bad block the output is what a clean session gives.
        const auto from = poisonAt + 48000 + poisoned.processor.getLatencySamples();
        // The compared stretch is the last second less the latency, 48000 - latency samples per
        // channel.
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < total; ++i)
                worst = std::max (worst, (double) std::abs (audio.getSample (c, i) - reference.getSample (c, i)));
        EXPECT_LT (worst, 1.0e-3);
    }
}
