#include "processor/MasterBypass.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Runs `processed` through the bypass in blocks, with `input` written before each block
// as the chain does; returns the output and keeps each block's delayed input peaks.
struct BypassRun
{
    juce::AudioBuffer<float> output;
    std::vector<float> delayedPeaks;
    std::vector<float> mixedPeaks; // what process returned, per block
};

BypassRun runBypass (MasterBypass& bypass, juce::AudioBuffer<float> input, const juce::AudioBuffer<float>& processed, int block,
                     bool measurePeaks = true)
{
    BypassRun run { processed, std::vector<float> ((size_t) input.getNumSamples()), {} };
    const auto n = input.getNumSamples();
    for (int start = 0; start < n; start += block)
    {
        const auto length = std::min (block, n - start);
        const juce::AudioBuffer<float> in (input.getArrayOfWritePointers(), input.getNumChannels(), start, length);
        juce::AudioBuffer<float> out (run.output.getArrayOfWritePointers(), run.output.getNumChannels(), start, length);
        bypass.writeInput (in, measurePeaks);
        run.mixedPeaks.push_back (bypass.process (out, measurePeaks));
        for (int i = 0; i < length; ++i)
            run.delayedPeaks[(size_t) (start + i)] = bypass.delayedInputPeak (i, length);
    }
    return run;
}

juce::AudioBuffer<float> stereoNoise (int n, uint32_t seed)
{
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
    {
        const auto noise = TestSignals::whiteNoise (0.5, n, seed + (uint32_t) c);
        b.copyFrom (c, 0, noise.data(), n);
    }
    return b;
}
} // namespace

// Off from the start, the output is the input delayed by exactly the latency, whatever
// the processed signal, through several turns of the delay ring; the delayed peaks line up
// with it and each block reports its largest output sample (both read 0 when the peaks are
// not measured: the audio is the same).
TEST (MasterBypass, OffIsTheInputDelayedByTheLatency)
{
    constexpr int n = 40000;
    const auto input = stereoNoise (n, 21);
    const auto processed = stereoNoise (n, 41);
    for (const auto measurePeaks : { true, false })
        for (const auto latency : { 0, 100, 3024 })
            for (const auto block : { 1, 64, 512 })
            {
                MasterBypass bypass;
                bypass.setSettings ({ .masterOn = false });
                bypass.prepare (48000.0, latency, 512);
                const auto run = runBypass (bypass, input, processed, block, measurePeaks);
                for (int i = 0; i < n; ++i)
                {
                    const auto k = i - latency;
                    const auto dryL = k >= 0 ? input.getSample (0, k) : 0.0f, dryR = k >= 0 ? input.getSample (1, k) : 0.0f;
                    ASSERT_EQ (run.output.getSample (0, i), dryL) << "latency " << latency << ", block " << block << ", sample " << i;
                    ASSERT_EQ (run.output.getSample (1, i), dryR) << "latency " << latency << ", block " << block << ", sample " << i;
                    const auto peak = measurePeaks ? std::max (std::abs (dryL), std::abs (dryR)) : 0.0f;
                    ASSERT_EQ (run.delayedPeaks[(size_t) i], peak) << "latency " << latency << ", sample " << i;
                }
                for (int start = 0, b = 0; start < n; start += block, ++b)
                {
                    const auto length = std::min (block, n - start);
                    const auto largest = measurePeaks ? std::max (run.output.getMagnitude (0, start, length), run.output.getMagnitude (1, start, length)) : 0.0f;
                    ASSERT_EQ (run.mixedPeaks[(size_t) b], largest) << "latency " << latency << ", block " << block << " at " << start;
                }
            }
}

// The switch fades as a one-pole with a 15 ms time constant: after k samples the
// processed share is e^(-k / (0.015 fs)) going off and 1 - e^(-k / (0.015 fs)) coming back.
TEST (MasterBypass, SwitchFadesWithAFifteenMillisecondTimeConstant)
{
    constexpr double rate = 48000.0;
    constexpr int n = 4800;
    const auto tauSamples = 0.015 * rate;
    juce::AudioBuffer<float> silence (2, n), ones (2, n);
    silence.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, n);

    for (const auto masterOn : { false, true })
    {
        MasterBypass bypass;
        bypass.setSettings ({ .masterOn = ! masterOn });
        bypass.prepare (rate, 240, 512);
        bypass.setSettings ({ .masterOn = masterOn });
        const auto run = runBypass (bypass, silence, ones, 512);
        for (int k = 1; k <= n; ++k)
        {
            const auto decay = std::exp (-k / tauSamples);
            const auto expected = masterOn ? 1.0 - decay : decay;
            // Once the processed share passes 0.9999 the processed signal goes out unmixed.
            if (masterOn && expected > 0.99995)
            {
                ASSERT_EQ (run.output.getSample (0, k - 1), 1.0f) << k;
            }
            else if (! masterOn || expected < 0.99985)
            {
                ASSERT_NEAR (run.output.getSample (0, k - 1), expected, 2.0e-5) << (masterOn ? "on" : "off") << ", sample " << k;
            }
        }
        EXPECT_NEAR (bypass.getMix(), masterOn ? 1.0 - std::exp (-n / tauSamples) : std::exp (-n / tauSamples), 2.0e-5);
    }
}

// Switched off, the crossfade comes to rest: the mix reaches exactly 0 (a float one-pole
// alone never does) within 17.5 time constants, and from there the output is the delayed
// input bit for bit.
TEST (MasterBypass, SwitchedOffTheCrossfadeComesToRestOnTheInput)
{
    constexpr double rate = 48000.0;
    constexpr int latency = 3024, n = 24000;
    const auto input = stereoNoise (n, 5);
    const auto processed = stereoNoise (n, 7);
    MasterBypass bypass;
    bypass.prepare (rate, latency, 512);
    bypass.setSettings ({ .masterOn = false });
    const auto run = runBypass (bypass, input, processed, 512);
    EXPECT_EQ (bypass.getMix(), 0.0f);
    const auto restsBy = (int) std::ceil (17.5 * 0.015 * rate);
    for (int i = restsBy; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (run.output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << ", sample " << i;
}
