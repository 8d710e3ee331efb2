#include "render/MeasurementPair.h"
#include "render/SideBySideLevels.h"

#include "render/RenderTestFiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace
{
using RenderTestFiles::toBuffer;

struct FeedCase
{
    const char* name;
    double rate;
    int channels;
    double seconds;
    int block;   // the input comes in blocks of this many frames
    int latency; // and the output that much later, in the pieces a render writes
    bool traced;
};

// Long files at a low rate give columns longer than a loudness hop; blocks of 65536 hold
// several hops and columns; 64 and 333 split every hop and column.
const FeedCase kCases[] = {
    { "stereo 48k, blocks of 512, latency 3024, traced", 48000.0, 2, 9.0, 512, 3024, true },
    { "stereo 48k, blocks of 512, latency 3024", 48000.0, 2, 9.0, 512, 3024, false },
    { "mono 44.1k, blocks of 333, latency 100, traced", 44100.0, 1, 8.0, 333, 100, true },
    { "mono 44.1k, blocks of 64, no latency", 44100.0, 1, 6.0, 64, 0, false },
    { "stereo 16k, 150 s, blocks of 65536, latency 7000, traced", 16000.0, 2, 150.0, 65536, 7000, true },
    { "mono 16k, 150 s, blocks of 4096, latency 4095, traced", 16000.0, 1, 150.0, 4096, 4095, true },
};

bool sameBits (double a, double b) { return std::bit_cast<juce::uint64> (a) == std::bit_cast<juce::uint64> (b); }

void expectSameFigures (const SignalMeasurement& actual, const SignalMeasurement& expected)
{
    EXPECT_PRED2 (sameBits, actual.integratedLufs(), expected.integratedLufs());
    EXPECT_PRED2 (sameBits, actual.loudnessRangeLu(), expected.loudnessRangeLu());
    EXPECT_PRED2 (sameBits, actual.truePeakDb(), expected.truePeakDb());
    EXPECT_PRED2 (sameBits, actual.samplePeakDb(), expected.samplePeakDb());
    EXPECT_PRED2 (sameBits, actual.rmsDb(), expected.rmsDb());
    EXPECT_PRED2 (sameBits, actual.noiseFloorDb(), expected.noiseFloorDb());
    const auto& a = actual.trace();
    const auto& e = expected.trace();
    EXPECT_EQ (a.minSample, e.minSample);
    EXPECT_EQ (a.maxSample, e.maxSample);
    EXPECT_EQ (a.shortTermLufs, e.shortTermLufs);
    EXPECT_EQ (a.truePeakDb, e.truePeakDb);
}
} // namespace

// Input and output measured side by side must read, bit for bit, what each measured on its
// own reads when fed as a render feeds it: the input block by block, the output in the pieces
// written after the latency.
TEST (MeasurementPair, ReadsWhatEachSignalMeasuredOnItsOwnReads)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        const auto length = (int) (c.seconds * c.rate);
        std::vector<std::vector<float>> in, out;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            in.push_back (RenderTestFiles::speechLike (c.rate, length, 11u + (uint32_t) ch));
            auto o = RenderTestFiles::speechLike (c.rate, length, 23u + (uint32_t) ch);
            for (auto& x : o)
                x = std::clamp (x * 3.0f, -0.9f, 0.9f); // louder and clipped, as a chain's output may be
            out.push_back (o);
        }
        in[0][(size_t) length - 200] = std::numeric_limits<float>::quiet_NaN(); // a float input may hold one
        const auto input = toBuffer (in), output = toBuffer (out);

        SignalMeasurement aloneIn, aloneOut, pairedIn, pairedOut;
        for (auto* m : { &aloneIn, &aloneOut, &pairedIn, &pairedOut })
            m->prepare (c.rate, c.channels, length, c.traced);
        MeasurementPair pair { pairedIn, pairedOut };
        pair.prepare (c.channels, c.latency + c.block);

        juce::int64 read = 0, written = 0;
        while (written < length)
        {
            const auto count = (int) std::min<juce::int64> (c.block, length - read);
            if (count > 0)
            {
                aloneIn.process (input, (int) read, count);
                pair.addInput (input, (int) read, count);
                read += count;
            }
            const auto ready = std::min<juce::int64> (length, read + (read == length ? c.latency : 0) - c.latency);
            const auto n = (int) std::max<juce::int64> (0, ready - written);
            if (n > 0)
            {
                aloneOut.process (output, (int) written, n);
                pair.addOutput (output, (int) written, n);
                written += n;
            }
        }
        {
            SCOPED_TRACE ("input");
            expectSameFigures (pairedIn, aloneIn);
        }
        {
            SCOPED_TRACE ("output");
            expectSameFigures (pairedOut, aloneOut);
        }
        EXPECT_TRUE (std::isfinite (aloneOut.integratedLufs()));
        EXPECT_NE (aloneIn.integratedLufs(), aloneOut.integratedLufs());
    }
}

// The kernel itself, where this processor has it: two signals' loudness and level meters
// side by side read what each meter reads on its own, mono and stereo, cut anywhere.
TEST (SideBySideLevels, EachMeterReadsWhatItReadsOnItsOwn)
{
    if (! SideBySideLevels::haveKernel())
        GTEST_SKIP() << "no side-by-side kernel on this processor";
    constexpr double rate = 48000.0;
    constexpr int length = 48000 * 8;
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        std::vector<std::vector<float>> in, out;
        for (int ch = 0; ch < channels; ++ch)
        {
            in.push_back (RenderTestFiles::speechLike (rate, length, 3u + (uint32_t) ch));
            out.push_back (RenderTestFiles::pinkNoise (length, 0.3, 5u + (uint32_t) ch));
        }
        const auto a = toBuffer (in), b = toBuffer (out);
        LoudnessMeter loudness[4];
        AudiobookLevelMeter levels[4];
        for (int m = 0; m < 4; ++m)
        {
            loudness[m].prepare (rate, channels);
            levels[m].prepare (rate, channels);
        }
        for (int start = 0, block = 1; start < length; start += block, block = block * 7 % 6007 + 1)
        {
            const auto n = std::min (block, length - start);
            const SideBySideLevels::Signal sa { loudness[0], levels[0], a, start }, sb { loudness[1], levels[1], b, start };
            ASSERT_TRUE (SideBySideLevels::process (sa, sb, n));
            loudness[2].process (a, start, n);
            levels[2].process (a, start, n);
            loudness[3].process (b, start, n);
            levels[3].process (b, start, n);
            ASSERT_EQ (loudness[0].shortTermLufs(), loudness[2].shortTermLufs()) << start;
            ASSERT_EQ (loudness[1].momentaryLufs(), loudness[3].momentaryLufs()) << start;
        }
        for (int m = 0; m < 2; ++m)
        {
            EXPECT_PRED2 (sameBits, loudness[m].integratedLufs(), loudness[m + 2].integratedLufs());
            EXPECT_PRED2 (sameBits, loudness[m].loudnessRangeLu(), loudness[m + 2].loudnessRangeLu());
            EXPECT_PRED2 (sameBits, levels[m].rmsDb(), levels[m + 2].rmsDb());
            EXPECT_PRED2 (sameBits, levels[m].noiseFloorDb(), levels[m + 2].noiseFloorDb());
            EXPECT_PRED2 (sameBits, levels[m].samplePeakDb(), levels[m + 2].samplePeakDb());
        }
    }
}

// The sample peaks are taken in the kernel's loop: a peak in any frame of a piece, in the
// groups of four and after them, in either channel of either signal, reads as alone.
TEST (SideBySideLevels, APeakInAnyFrameOfAPieceReadsAsAlone)
{
    if (! SideBySideLevels::haveKernel())
        GTEST_SKIP() << "no side-by-side kernel on this processor";
    for (const int channels : { 1, 2 })
        for (int at = 0; at < 7; ++at)
            for (int channel = 0; channel < channels; ++channel)
            {
                SCOPED_TRACE (juce::String (channels) + " channels, peak at " + juce::String (at) + " in " + juce::String (channel));
                juce::AudioBuffer<float> a (channels, 7), b (channels, 7);
                a.clear();
                b.clear();
                a.setSample (channel, at, -0.5f);
                b.setSample (channels - 1 - channel, 6 - at, 0.25f);
                LoudnessMeter loudness[2];
                AudiobookLevelMeter levels[2], alone[2];
                for (int m = 0; m < 2; ++m)
                {
                    loudness[m].prepare (48000.0, channels);
                    levels[m].prepare (48000.0, channels);
                    alone[m].prepare (48000.0, channels);
                }
                ASSERT_TRUE (SideBySideLevels::process ({ loudness[0], levels[0], a, 0 }, { loudness[1], levels[1], b, 0 }, 7));
                alone[0].process (a, 0, 7);
                alone[1].process (b, 0, 7);
                EXPECT_EQ (levels[0].samplePeakDb(), alone[0].samplePeakDb());
                EXPECT_EQ (levels[1].samplePeakDb(), alone[1].samplePeakDb());
            }
}
