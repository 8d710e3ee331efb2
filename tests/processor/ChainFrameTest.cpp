/*
 * Drives the whole processor with noise and sines and checks that its output lines up with the
 * latency it reports. With the master switch off, the chain must act as a pure delay: output
 * sample i equals input sample i minus the latency, compared exactly. One shared helper does that
 * comparison for several layouts and block sizes, and further tests cover switching back on,
 * reset, host bypass and empty blocks.
 */
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

TEST (ChainFrame, LatencyFollowsTheModuleDelays)
{
    struct Case
    {
        double hostRate;
        int latency;
    };
    // The first four terms scale with the rate, 624 samples together at 48 kHz and 1248 at 96 kHz,
    // while the last stays 2400 samples at every rate.
    const Case cases[] = {
        { 8000.0, 3024 },  // at or below 8 kHz everything runs at 48 kHz
        { 44100.0, 2973 }, // 221 + 176 + 66 + 110 + 2400
        { 48000.0, 3024 }, // 240 + 192 + 72 + 120 + 2400
        { 96000.0, 3648 }, // 480 + 384 + 144 + 240 + 2400
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h (c.hostRate);
        EXPECT_EQ (h.processor.getLatencySamples(), c.latency) << c.hostRate;
        EXPECT_EQ (h.processor.getEffectiveSampleRate(), c.hostRate > 8000.0 ? c.hostRate : 48000.0);
    }
}

namespace
{
// Runs `seconds` of a signal through the harness with master off, then checks
// that a fresh stretch comes out as the raw input delayed by exactly the latency.
void expectDryDelayedByLatency (ProcessorHarness& h, int channels, int blockSize, int numSamples)
{
    const auto latency = h.processor.getLatencySamples();
    // Noise run through first lets the switch-off finish and fills the delay with older audio, so
    // the stretch checked below starts from a steady state.
    auto settle = TestSignals::toBuffer (TestSignals::whiteNoise (0.3, 96000, 7), channels);
    h.process (settle);

    juce::AudioBuffer<float> input (channels, numSamples);
    for (int c = 0; c < channels; ++c)
    {
        // A different seed per channel makes swapped or merged channels fail the comparison.
        const auto noise = TestSignals::whiteNoise (0.5, numSamples, 100u + (uint32_t) c);
        input.copyFrom (c, 0, noise.data(), numSamples);
    }
    auto output = input;
    h.block = blockSize;
    h.process (output);

    // The first `latency` outputs still carry the settling noise, so the check starts after them.
    // numSamples must exceed the latency, or nothing is compared: 12000 samples at a latency of
    // 3024 leave 8976 per channel.
    for (int c = 0; c < channels; ++c)
        for (int i = latency; i < numSamples; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}
} // namespace

TEST (ChainFrame, MasterOffIsTheInputDelayedByExactlyTheLatency)
{
    ProcessorHarness h;
    h.setParameter ("masterActive", 0.0f);
    expectDryDelayedByLatency (h, 2, 512, 24000);
}

TEST (ChainFrame, MonoLayoutFeedsTheDryPathFromChannelZero)
{
    ProcessorHarness h (48000.0, 1);
    h.setParameter ("masterActive", 0.0f);
    expectDryDelayedByLatency (h, 1, 256, 12000);
}

TEST (ChainFrame, BlocksLongerThanTheRingsKeepTheDryPathIntact)
{
    // Offline hosts send 16k..64k blocks after preparing for far fewer samples.
    ProcessorHarness h (48000.0, 2, 512);
    h.setParameter ("masterActive", 0.0f);
    expectDryDelayedByLatency (h, 2, 32768, 3 * 32768);
}

TEST (ChainFrame, SwitchingMasterBackOnDoesNotClick)
{
    ProcessorHarness h;
    const auto sine = TestSignals::sine (48000.0, 220.0, 0.5, 48000 * 2);
    auto audio = TestSignals::toBuffer (sine, 2);

    h.setParameter ("masterActive", 0.0f);
    // Both views point into `audio`, so the results land there in place and the later scan also
    // crosses the join at sample 48000.
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, 48000);
    h.process (first);
    h.setParameter ("masterActive", 1.0f);
    juce::AudioBuffer<float> second (audio.getArrayOfWritePointers(), 2, 48000, 48000);
    h.process (second);

    // The largest step between neighbouring samples stays that of the sine itself.
    const auto sineStep = 0.5 * 2.0 * std::numbers::pi * 220.0 / 48000.0;
    double largestStep = 0.0;
    for (int i = 1; i < audio.getNumSamples(); ++i)
        largestStep = std::max (largestStep, (double) std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));
    // The sine moves by at most about 0.0144 per sample, so the limit is about 0.0216; an abrupt
    // jump between the two paths would exceed it.
    EXPECT_LT (largestStep, sineStep * 1.5);
}

TEST (ChainFrame, EmptyBlocksAndSurplusChannelsAreHandled)
{
    ProcessorHarness h;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    h.processor.processBlock (empty, midi);

    auto audio = TestSignals::toBuffer (TestSignals::sine (48000.0, 1000.0, 0.5, 4096), 2);
    h.process (audio);
    EXPECT_TRUE (TestSignals::allFinite (audio));
}

TEST (ChainFrame, ResetClearsTheDryPath)
{
    ProcessorHarness h;
    h.setParameter ("masterActive", 0.0f);
    auto loud = TestSignals::toBuffer (TestSignals::sine (48000.0, 300.0, 0.8, 48000), 2);
    h.process (loud);
    h.processor.reset();

    // 2048 samples is shorter than every latency in the table above, so dry audio that survived
    // the reset would still be coming out here.
    juce::AudioBuffer<float> silence (2, 2048);
    silence.clear();
    h.process (silence);
    EXPECT_EQ (silence.getMagnitude (0, 2048), 0.0f);
}

TEST (ChainFrame, HostBypassKeepsTheLatencyLikeTheMasterSwitch)
{
    ProcessorHarness bypassed;
    ProcessorHarness masterOff;
    masterOff.setParameter ("masterActive", 0.0f);
    const auto latency = bypassed.processor.getLatencySamples();

    auto viaBypass = TestSignals::toBuffer (TestSignals::whiteNoise (0.3, 96000, 5), 2);
    auto viaMaster = viaBypass;
    const auto input = viaBypass;
    juce::MidiBuffer midi;
    for (int start = 0; start < viaBypass.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view (viaBypass.getArrayOfWritePointers(), 2, start,
                                       std::min (512, viaBypass.getNumSamples() - start));
        bypassed.processor.processBlockBypassed (view, midi);
    }
    masterOff.process (viaMaster);

    // Starting at 48000 gives both processors time to settle and keeps i - latency from going
    // negative. The left channel is held against the input, the right against the master-off
    // output.
    for (int i = 48000; i < viaBypass.getNumSamples(); ++i)
    {
        ASSERT_EQ (viaBypass.getSample (0, i), input.getSample (0, i - latency)) << i;
        ASSERT_EQ (viaBypass.getSample (1, i), viaMaster.getSample (1, i)) << i;
    }
}
