/*
 * Feeds known signals through OutputStage and compares the output, from the stage's delay on, with
 * values worked out from the input. Both tests go through runStage, which sets up a fresh stage,
 * lets it process a stereo buffer block by block and returns that buffer. They then line up output
 * sample i with input sample i - delay, so a wrong delay shows up as wrong values.
 */
#include "processor/OutputStage.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Runs both channels through a stereo output stage in blocks of `block` samples.
juce::AudioBuffer<float> runStage (const std::vector<float>& left, const std::vector<float>& right,
                                   OutputStage::Settings settings, int block)
{
    OutputStage stage;
    stage.setSettings (settings);
    stage.prepare (48000.0, 2);
    // left sets the length, so right must hold at least as many samples.
    const auto n = (int) left.size();
    juce::AudioBuffer<float> audio (2, n);
    audio.copyFrom (0, 0, left.data(), n);
    audio.copyFrom (1, 0, right.data(), n);
    for (int start = 0; start < n; start += block)
    {
        // piece points into audio's own memory, so process overwrites audio in place. The last
        // block is cut to what is left: 6000 samples in blocks of 7 end with a block of one.
        juce::AudioBuffer<float> piece (audio.getArrayOfWritePointers(), 2, start, std::min (block, n - start));
        stage.process (piece);
    }
    return audio;
}
} // namespace

// The right side falls silent: it is averaged with the left until it stayed silent for
// monoQuietSamples samples, and carries the left at full level from then on, wherever
// the blocks start.
TEST (OutputStageUnit, MonoCheckCallsASideEmptyAfterItsQuietLength)
{
    constexpr int voiced = 2000, total = 6000;
    const auto left = TestSignals::sine (48000.0, 220.0, 0.3, total, 0.1);
    auto right = TestSignals::sine (48000.0, 347.0, 0.25, total, 0.2);
    std::fill (right.begin() + voiced, right.end(), 0.0f);

    const auto delay = OutputStage::delaySamplesFor (48000.0);
    // Input sample voiced is the first silent one, so the quiet run is complete at input sample
    // voiced + monoQuietSamples - 1, which comes out delay samples later. That sample already
    // carries the left at full level.
    const auto firstEmpty = delay + voiced + OutputStage::monoQuietSamples - 1;
    for (const auto block : { 1, 7, 512, 6000 })
    {
        const auto out = runStage (left, right, { .trimDb = 0.0f, .ceilingDbtp = 0.0f, .monoCheck = true }, block);
        for (int i = delay; i < total; ++i)
        {
            const auto l = left[(size_t) (i - delay)], r = right[(size_t) (i - delay)];
            const auto expected = i < firstEmpty ? 0.5f * (l + r) : l;
            ASSERT_NEAR (out.getSample (0, i), expected, 1.0e-7) << "block " << block << ", sample " << i;
            ASSERT_NEAR (out.getSample (1, i), expected, 1.0e-7) << "block " << block << ", sample " << i;
        }
    }
}

TEST (OutputStageUnit, TrimAndMonoCheckActOnlyWhileEnabled)
{
    const auto left = TestSignals::sine (48000.0, 220.0, 0.1, 4800);
    const auto right = TestSignals::sine (48000.0, 347.0, 0.1, 4800);
    const auto delay = OutputStage::delaySamplesFor (48000.0);
    struct Case
    {
        const char* what;
        bool enabled;
        float expectedGain;
        bool folded;
    };
    // Both rows run with the same -6 dB trim and mono check; only enabled differs. 10^(-6/20) is
    // 0.50118723. The disabled stage must still delay by the same amount.
    const Case cases[] = { { "enabled: -6 dB and folded", true, 0.50118723f, true },
                           { "disabled: the pure delay", false, 1.0f, false } };
    for (const auto& c : cases)
    {
        const auto out = runStage (left, right, { .enabled = c.enabled, .trimDb = -6.0f, .ceilingDbtp = 0.0f, .monoCheck = true }, 512);
        for (int i = delay; i < (int) left.size(); ++i)
        {
            const auto l = c.expectedGain * left[(size_t) (i - delay)], r = c.expectedGain * right[(size_t) (i - delay)];
            ASSERT_NEAR (out.getSample (0, i), c.folded ? 0.5f * (l + r) : l, 1.0e-6) << c.what << ", sample " << i;
            ASSERT_NEAR (out.getSample (1, i), c.folded ? 0.5f * (l + r) : r, 1.0e-6) << c.what << ", sample " << i;
        }
    }
}
