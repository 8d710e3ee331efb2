#include "dsp/LoudnessAnalyzer.h"
#include "support/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Analyzer = LoudnessAnalyzer;

// Pink noise: white noise through Paul Kellet's three-pole approximation of a -3 dB/octave slope.
std::vector<float> pinkNoise (double amplitude, int numSamples, uint32_t seed = 777)
{
    auto white = TestSignals::whiteNoise (1.0, numSamples, seed);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    std::vector<float> v ((size_t) numSamples);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double w = white[i];
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v[i] = (float) (amplitude * (b0 + b1 + b2 + w * 0.1848));
    }
    return v;
}

// Momentary loudness (400 ms) of libebur128 at the end of `buffer`.
double referenceMomentaryLufs (const juce::AudioBuffer<float>& buffer, double rate)
{
    const auto channels = buffer.getNumChannels();
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
        ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_M),
        [] (ebur128_state* s) { ebur128_destroy (&s); });
    std::vector<float> interleaved ((size_t) (channels * buffer.getNumSamples()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, i);
    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) buffer.getNumSamples());
    double lufs = 0.0;
    ebur128_loudness_momentary (state.get(), &lufs);
    return lufs;
}

// Mean square of every sample of every channel, in dB: the RMS an audiobook check reads.
double meanPowerDb (const juce::AudioBuffer<float>& buffer)
{
    double power = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        power += std::pow (TestSignals::rms (buffer.getReadPointer (c), buffer.getNumSamples()), 2.0);
    return 10.0 * std::log10 (power / buffer.getNumChannels());
}

// One buffer channel per signal.
juce::AudioBuffer<float> bufferOf (const std::vector<std::vector<float>>& signals)
{
    juce::AudioBuffer<float> b ((int) signals.size(), (int) signals.front().size());
    for (size_t c = 0; c < signals.size(); ++c)
        b.copyFrom ((int) c, 0, signals[c].data(), (int) signals[c].size());
    return b;
}

std::vector<float> scaled (std::vector<float> v, float gain)
{
    for (auto& x : v)
        x *= gain;
    return v;
}

// A buffer of `blocks` 50 ms blocks at 48 kHz, block k held at constant amplitude amplitudes[k]
// in the first channel; any further channels stay silent.
juce::AudioBuffer<float> steppedBlocks (const std::vector<float>& amplitudes, int numChannels = 1)
{
    juce::AudioBuffer<float> b (numChannels, 2400 * (int) amplitudes.size());
    b.clear();
    for (size_t k = 0; k < amplitudes.size(); ++k)
        juce::FloatVectorOperations::fill (b.getWritePointer (0, (int) k * 2400), amplitudes[k], 2400);
    return b;
}
} // namespace

TEST (LoudnessAnalyzerTest, StationarySignalsAgreeWithLibebur128AndTheAudiobookRms)
{
    // LUFS style: BS.1770 sums the K-weighted power of the channels, so libebur128's
    // momentary loudness is the reference for any channel layout. RMS style: the mean
    // square over all channels, as an audiobook check measures a file.
    constexpr double rate = 48000.0;
    constexpr int length = 5 * 48000;
    const auto sine1k = TestSignals::sine (rate, 1000.0, 0.1 * std::sqrt (2.0), length);
    const auto pink = pinkNoise (0.05, length);
    const auto otherPink = pinkNoise (0.05, length, 4711);
    const std::vector<float> silence ((size_t) length, 0.0f);
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> signals; // one per channel
    };
    const Case cases[] = {
        { "1 kHz sine mono", { sine1k } },
        { "100 Hz sine mono", { TestSignals::sine (rate, 100.0, 0.3, length) } },
        { "pink noise mono", { pink } },
        { "1 kHz sine left only", { sine1k, silence } },
        { "pink noise right only", { silence, pink } },
        { "pink noise dual mono", { pink, pink } },
        { "1 kHz sine dual mono", { sine1k, sine1k } },
        { "uncorrelated pink stereo", { pink, otherPink } },
        { "pink noise anti-phase", { pink, scaled (pink, -1.0f) } },
        { "1 kHz sine anti-phase", { sine1k, scaled (sine1k, -1.0f) } },
        { "unequal stereo", { pink, scaled (otherPink, 0.3f) } },
    };
    for (const auto& c : cases)
    {
        const auto buffer = bufferOf (c.signals);
        Analyzer analyzer;
        analyzer.prepare (rate, buffer.getNumChannels());
        analyzer.process (buffer);
        EXPECT_NEAR (analyzer.getLevelDb (false), referenceMomentaryLufs (buffer, rate), 0.2) << c.name;
        EXPECT_NEAR (analyzer.getLevelDb (true), meanPowerDb (buffer), 0.25) << c.name;
    }
}

TEST (LoudnessAnalyzerTest, DualMonoReadsThreeLufsAboveMonoAndItsChannelRms)
{
    // BS.1770 adds the channels' powers: two equal channels read 10 log10 2 above one,
    // whatever their polarity. The mean power (RMS style, noise floor) stays the channel's.
    const auto voice = pinkNoise (0.05, 3 * 48000);
    Analyzer mono, dualMono, antiPhase;
    mono.prepare (48000.0, 1);
    dualMono.prepare (48000.0, 2);
    antiPhase.prepare (48000.0, 2);
    mono.process (bufferOf ({ voice }));
    dualMono.process (bufferOf ({ voice, voice }));
    antiPhase.process (bufferOf ({ voice, scaled (voice, -1.0f) }));
    for (const auto* stereo : { &dualMono, &antiPhase })
    {
        EXPECT_EQ (stereo->getWeightedPower(), 2.0 * mono.getWeightedPower());
        EXPECT_EQ (stereo->getRawPower(), mono.getRawPower());
        EXPECT_EQ (stereo->getNoiseFloorPower(), mono.getNoiseFloorPower());
        EXPECT_NEAR (stereo->getLevelDb (false) - mono.getLevelDb (false), 10.0 * std::log10 (2.0), 1.0e-4);
    }
}

TEST (LoudnessAnalyzerTest, MeasuresTheChannelsItWasPreparedFor)
{
    // A host buffer wider than prepared: the extra channels are not measured (no state for them).
    const auto tone = TestSignals::sine (48000.0, 1000.0, 0.1 * std::sqrt (2.0), 3 * 48000);
    const auto noise = TestSignals::whiteNoise (0.5, 3 * 48000);
    Analyzer narrow;
    narrow.prepare (48000.0, 1);
    narrow.process (bufferOf ({ tone, noise }));
    EXPECT_NEAR (narrow.getLevelDb (true), -20.0, 0.1);
    EXPECT_NEAR (narrow.getLevelDb (false), -20.0, 0.1);

    // A buffer narrower than prepared reads as that many channels.
    Analyzer wide;
    wide.prepare (48000.0, 2);
    wide.process (bufferOf ({ tone }));
    EXPECT_NEAR (wide.getLevelDb (true), -20.0, 0.1);
    EXPECT_NEAR (wide.getLevelDb (false), -20.0, 0.1);
}

TEST (LoudnessAnalyzerTest, SineAtMinus20DbRmsReadsMinus20InBothStyles)
{
    auto buffer = TestSignals::toBuffer (TestSignals::sine (48000.0, 1000.0, 0.1 * std::sqrt (2.0), 3 * 48000), 1);
    Analyzer analyzer;
    analyzer.prepare (48000.0, 1);
    analyzer.process (buffer);
    EXPECT_NEAR (analyzer.getLevelDb (true), -20.0, 0.1);
    EXPECT_NEAR (analyzer.getLevelDb (false), -20.0, 0.1);
}

TEST (LoudnessAnalyzerTest, RawPowerRisesWithItsTimeConstant)
{
    // A constant 0.5 gives power 0.25 (1 - e^(-t/0.3 s)) after t.
    Analyzer analyzer;
    analyzer.prepare (48000.0, 1);
    juce::AudioBuffer<float> dc (1, 14400); // 300 ms
    dc.clear();
    juce::FloatVectorOperations::fill (dc.getWritePointer (0), 0.5f, 14400);
    analyzer.process (dc);
    EXPECT_NEAR (analyzer.getRawPower(), 0.25 * (1.0 - std::exp (-1.0)), 1.0e-4);
}

TEST (LoudnessAnalyzerTest, ResetReadsMinus100AndFloorReturnsToInitial)
{
    Analyzer analyzer;
    analyzer.prepare (44100.0, 2);
    auto buffer = TestSignals::toBuffer (TestSignals::whiteNoise (0.1, 44100), 2);
    analyzer.process (buffer);
    ASSERT_TRUE (analyzer.isFloorValid());
    analyzer.reset();
    EXPECT_EQ (analyzer.getLevelDb (true), -100.0f);
    EXPECT_EQ (analyzer.getLevelDb (false), -100.0f);
    EXPECT_FALSE (analyzer.isFloorValid());
    EXPECT_EQ (analyzer.getNoiseFloorPower(), Analyzer::kInitialNoiseFloor);
    EXPECT_NEAR (analyzer.getNoiseFloorDb(), -60.0f, 1.0e-4);
    // Coefficients survive the reset: the same input reads the same level again.
    Analyzer fresh;
    fresh.prepare (44100.0, 2);
    fresh.process (buffer);
    analyzer.process (buffer);
    EXPECT_EQ (analyzer.getLevelDb (false), fresh.getLevelDb (false));
}

TEST (LoudnessAnalyzerTest, NoiseFloorIsFifteenthPercentileOfNonSilentBlocks)
{
    struct Case
    {
        const char* name;
        std::vector<float> amplitudes; // one constant per 50 ms block, in the first channel
        double expectedFloor;
        bool expectedValid;
        int numChannels = 1;
    };
    // 20 blocks 0.01 .. 0.20: index round(0.15 * 19) = 3 of the ascending powers, 0.04^2.
    std::vector<float> twenty;
    for (int k = 20; k >= 1; --k)
        twenty.push_back (0.01f * (float) k);
    std::vector<float> withSilence = twenty;
    withSilence.insert (withSilence.begin() + 5, 6, 0.0f);
    withSilence.insert (withSilence.begin() + 12, 3, 1.0e-5f); // -100 dB: as good as silence
    const Case cases[] = {
        { "three blocks stay initial", { 0.1f, 0.2f, 0.3f }, 1.0e-6, false },
        { "four blocks: index 0", { 0.4f, 0.1f, 0.2f, 0.3f }, 0.01, true },
        { "digital silence never counts", std::vector<float> (40, 0.0f), 1.0e-6, false },
        { "twenty blocks", twenty, 0.0016, true },
        { "silent blocks skipped", withSilence, 0.0016, true },
        // The floor is a mean power over the channels, as an audiobook check reads it.
        { "stereo, right channel silent", twenty, 0.0008, true, 2 },
    };
    for (const auto& c : cases)
    {
        Analyzer analyzer;
        analyzer.prepare (48000.0, c.numChannels);
        analyzer.process (steppedBlocks (c.amplitudes, c.numChannels));
        EXPECT_NEAR (analyzer.getNoiseFloorPower(), c.expectedFloor, c.expectedFloor * 1.0e-5) << c.name;
        EXPECT_EQ (analyzer.isFloorValid(), c.expectedValid) << c.name;
    }
}

TEST (LoudnessAnalyzerTest, RingKeepsOnlyTheLastSixSeconds)
{
    // 120 quiet blocks, then 120 loud ones: the quiet ones have left the ring.
    std::vector<float> amplitudes (120, 0.001f);
    amplitudes.insert (amplitudes.end(), 120, 0.1f);
    Analyzer analyzer;
    analyzer.prepare (48000.0, 1);
    analyzer.process (steppedBlocks (amplitudes));
    EXPECT_NEAR (analyzer.getNoiseFloorPower(), 0.01, 1.0e-7);
    EXPECT_EQ (analyzer.getBlocksInRing(), 120);
}

TEST (LoudnessAnalyzerTest, LowRatesPrepareFor48k)
{
    Analyzer analyzer;
    analyzer.prepare (8000.0, 2);
    EXPECT_EQ (analyzer.getSampleRate(), 48000.0);
    EXPECT_EQ (analyzer.getBlockLength(), 2400);
}

TEST (LoudnessAnalyzerTest, LoudEndIsTheNinetyFifthPercentileOfTheSameBlocks)
{
    // 20 blocks 0.01 .. 0.20 in falling order: index round(0.95 * 19) = 18 of the ascending powers.
    std::vector<float> twenty;
    for (int k = 20; k >= 1; --k)
        twenty.push_back (0.01f * (float) k);
    auto withSilence = twenty;
    withSilence.insert (withSilence.begin() + 3, 8, 0.0f);
    const struct
    {
        const char* name;
        std::vector<float> amplitudes;
        double expectedPower;
    } cases[] = {
        { "three blocks: not known", { 0.1f, 0.2f, 0.3f }, 0.0 },
        { "four blocks: index 3", { 0.4f, 0.1f, 0.2f, 0.3f }, 0.16 },
        { "twenty blocks", twenty, 0.0361 },
        { "silent blocks skipped", withSilence, 0.0361 },
    };
    for (const auto& c : cases)
    {
        Analyzer analyzer;
        analyzer.prepare (48000.0, 1);
        analyzer.process (steppedBlocks (c.amplitudes));
        EXPECT_NEAR (analyzer.getLoudBlockPower(), c.expectedPower, 1.0e-6) << c.name;
        analyzer.reset();
        EXPECT_EQ (analyzer.getLoudBlockPower(), 0.0) << c.name;
    }
}
