// The de-esser's sample loop against the plain one it replaced (tests/reference), bit for
// bit: output, published reduction and the bell's cut after every block, over a table of
// signals, settings (switching off into rest and back on, moving the band, listening),
// rates, channel counts, odd block sizes and both denormal modes.
#include "dsp/DeEsser.h"
#include "reference/ReferenceDeEsser.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Settings = DeEsser::Settings; // enabled, listen, freqHz, amount, width

// One row of the signal table. The name goes into the failure trace, and the function gives one
// sample of one channel.
struct SignalCase
{
    const char* name;
    // `i` counts from the start of the signal, not of a block, so the input is the same however it
    // is later split. `noise` is that channel's white noise at full scale, which a case scales or
    // ignores.
    std::function<float (double rate, int i, int channel, float noise)> sample;
};

// A vowel buzz that turns into hiss every third 100 ms, as in speech with sibilants.
float buzzAndHiss (double rate, int i, int channel, float noise)
{
    const auto t = i / rate;
    // Channels 0, 1 and 2 get levels 0.8, 0.65 and 0.5, so a mix-up of channels shows in the
    // output.
    const auto level = 0.8f - 0.15f * (float) channel;
    // The 100 ms slot number picks the sound: at t = 0.25 s it is 2, and 2 % 3 == 2 gives hiss; at
    // 0.35 s it is 3, which gives buzz again. A half-second signal thus holds one stretch of hiss,
    // from 0.2 to 0.3 s.
    if ((int) (t / 0.1) % 3 == 2)
        return level * 0.3f * noise;
    return level * (float) (0.3 * std::sin (2.0 * std::numbers::pi * 140.0 * t) + 0.1 * std::sin (2.0 * std::numbers::pi * 700.0 * t));
}

const SignalCase kSignals[] = {
    { "buzz and hiss", buzzAndHiss },
    { "loud noise", [] (double, int, int, float noise) { return 0.9f * noise; } },
    // A sibilant sine that swells from silence past the full cut and back.
    { "swelling 7 kHz sine", [] (double rate, int i, int channel, float) {
         const auto t = i / rate;
         // The squared sine peaks at 0.125 s and 0.375 s and falls to zero at 0.25 s, so the cut
         // has to engage and let go twice in half a second.
         return (float) ((0.6 + 0.1 * channel) * std::pow (std::sin (std::numbers::pi * t / 0.25), 2.0)
                         * std::sin (2.0 * std::numbers::pi * 7000.0 * t));
     } },
    { "quiet noise", [] (double, int, int, float noise) { return 1.0e-4f * noise; } },
    { "silence", [] (double, int, int, float) { return 0.0f; } },
    // Non-finite samples make the unit clear its state.
    { "hiss with an inf and a NaN", [] (double rate, int i, int channel, float noise) {
         // Channel c gets its infinity c samples late, so one channel is hit while the others are
         // still finite. The NaN below strikes every channel at the same sample.
         if (i == (int) (0.11 * rate) + channel)
             return std::numeric_limits<float>::infinity();
         if (i == (int) (0.3 * rate))
             return std::numeric_limits<float>::quiet_NaN();
         return 0.5f * noise;
     } },
};

// The settings of the block that starts at `fraction` of the signal.
struct SettingsCase
{
    const char* name;
    // Called with 0 before prepare and then once per block, so a setting changes only at block
    // starts.
    std::function<Settings (double fraction)> at;
};

const SettingsCase kSettings[] = {
    { "defaults on", [] (double) { return Settings { .enabled = true }; } },
    { "full cut, narrow", [] (double) { return Settings { true, false, 7000.0f, 1.0f, 0.0f }; } },
    { "gentle, wide, low band", [] (double) { return Settings { true, false, 2500.0f, 0.1f, 1.0f }; } },
    { "amount 0", [] (double) { return Settings { true, false, 6000.0f, 0.0f, 0.5f }; } },
    { "listen", [] (double) { return Settings { true, true, 9000.0f, 0.6f, 0.3f }; } },
    { "off into rest and back on", [] (double f) { return Settings { f < 0.25 || f > 0.6, false, 6500.0f, 0.8f, 0.65f }; } },
    { "band and width moving, listen in the middle", [] (double f) {
         // The band climbs from 3000 Hz towards 11000 Hz while the width goes from 0 towards 1;
         // halfway they are 7000 Hz and 0.5.
         return Settings { true, f > 0.4 && f < 0.5, (float) (3000.0 + 8000.0 * f), 0.7f, (float) f };
     } },
};

constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int kChannelCounts[] = { 1, 2, 3 };
// One cycle is 4969 samples. At 48 kHz the 24000 samples take four cycles and four more blocks,
// and the 4097 block that follows is shortened to the 3511 samples left.
constexpr int kBlockPattern[] = { 1, 37, 511, 64, 4097, 3, 256 }; // cycled

juce::AudioBuffer<float> makeInput (const SignalCase& signal, double rate, int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
    {
        // Each channel has its own seed, so the noise differs between channels.
        const auto noise = TestSignals::whiteNoise (1.0, n, 41u + (uint32_t) c);
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, signal.sample (rate, i, c, noise[(size_t) i]));
    }
    return b;
}

// Bitwise, so that NaNs in the same places compare equal.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& firstDifference)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
        {
            // The whole-channel compare above is the quick check; this scan runs only after a
            // mismatch, to find the index to report. `firstDifference` stays untouched when the
            // buffers match. Both buffers must have the same shape, since only the size of `a` is
            // read.
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                {
                    firstDifference = i;
                    break;
                }
            return false;
        }
    return true;
}
} // namespace

// Every combination of the tables runs: 6 signals, 7 settings, 3 rates, 3 channel counts and 2
// denormal modes make 756 cases, each with a fresh pair of units.
TEST (DeEsserReference, MatchesThePlainSampleLoopBitForBit)
{
    for (const auto& signal : kSignals)
        for (const auto& setting : kSettings)
            for (auto rate : kRates)
                for (auto channels : kChannelCounts)
                    for (bool flushDenormals : { true, false })
                    {
                        SCOPED_TRACE (std::string (signal.name) + ", " + setting.name + ", " + std::to_string ((int) rate) + " Hz, "
                                      + std::to_string (channels) + " ch" + (flushDenormals ? ", denormals flushed" : ""));
                        // Held in an optional so that the mode can be chosen at run time and still
                        // lasts until the end of the iteration, covering both units.
                        std::optional<juce::ScopedNoDenormals> noDenormals;
                        if (flushDenormals)
                            noDenormals.emplace();
                        const auto n = (int) (0.5 * rate);
                        auto optimised = makeInput (signal, rate, channels, n);
                        // Copied before any processing, so both units start from identical samples
                        // and then work in place on their own buffer.
                        auto expected = optimised;

                        DeEsser unit;
                        reference::DeEsser oracle;
                        // Both units get their settings before prepare and in the same order, so
                        // they start from the same state.
                        unit.setSettings (setting.at (0.0));
                        oracle.setSettings (setting.at (0.0));
                        unit.prepare (rate, channels);
                        oracle.prepare (rate, channels);

                        int start = 0;
                        for (int b = 0; start < n; ++b)
                        {
                            const auto length = std::min (kBlockPattern[(size_t) b % std::size (kBlockPattern)], n - start);
                            const auto wanted = setting.at ((double) start / n);
                            unit.setSettings (wanted);
                            oracle.setSettings (wanted);
                            // These views point into the full buffers and copy nothing, so each
                            // process call writes its result straight to where the final
                            // comparison reads it.
                            juce::AudioBuffer<float> unitBlock (optimised.getArrayOfWritePointers(), channels, start, length);
                            juce::AudioBuffer<float> oracleBlock (expected.getArrayOfWritePointers(), channels, start, length);
                            unit.process (unitBlock);
                            oracle.process (oracleBlock);
                            // Exact equality, with no tolerance. A mismatch ends the whole test
                            // here, as the later blocks would mostly repeat it, whereas the sample
                            // check below lets the remaining cases run.
                            ASSERT_EQ (unit.getGainReductionDb(), oracle.getGainReductionDb()) << "block at " << start;
                            ASSERT_EQ (unit.getBellCutDb(), oracle.getBellCutDb()) << "block at " << start;
                            start += length;
                        }
                        int firstDifference = -1;
                        EXPECT_TRUE (sameBits (optimised, expected, firstDifference)) << "first difference at " << firstDifference;
                    }
}
