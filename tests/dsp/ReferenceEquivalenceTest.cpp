// The optimised units against the straightforward implementations they replaced
// (tests/reference), sample by sample on a table of signals, channel counts, rates
// and odd block sizes. The limiter and the safety clipper only reorder their work:
// they must match bit for bit. The transforms now use stored twiddles instead of a
// rotation recurrence and the denoiser a half-size transform: its output must match
// within 1e-6 of full scale.
#include "dsp/RadixTwoFft.h"
#include "dsp/SoftLimiter.h"
#include "dsp/SpectralDenoiser.h"
#include "reference/ReferenceRadixTwoFft.h"
#include "reference/ReferenceSoftLimiter.h"
#include "reference/ReferenceSpectralDenoiser.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using Signal = std::function<std::vector<float> (double rate, int n, int channel)>;

struct SignalCase
{
    const char* name;
    Signal make;
};

// Speech-like: a buzz with formant-ish harmonics in 4 Hz syllables, pauses and hiss.
std::vector<float> speechLike (double rate, int n, int channel)
{
    const auto noise = TestSignals::whiteNoise (1.0, n, 99u + (uint32_t) channel);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / rate;
        const auto syllable = std::fmod (t, 1.2) > 0.9 ? 0.0 : std::pow (std::sin (std::numbers::pi * std::fmod (4.0 * t, 1.0)), 2.0);
        const auto buzz = std::sin (2.0 * std::numbers::pi * 130.0 * t) + 0.4 * std::sin (2.0 * std::numbers::pi * 650.0 * t)
                        + 0.2 * std::sin (2.0 * std::numbers::pi * 2700.0 * t);
        v[(size_t) i] = (float) ((0.9 - 0.1 * channel) * syllable * (buzz + 0.2 * noise[(size_t) i]) + 0.002 * noise[(size_t) i]);
    }
    return v;
}

const SignalCase kSignals[] = {
    { "speech-like", speechLike },
    { "noise", [] (double, int n, int c) { return TestSignals::whiteNoise (1.2, n, 7u + (uint32_t) c); } },
    { "sines", [] (double rate, int n, int c)
      {
          auto a = TestSignals::sine (rate, 997.0, 1.5, n, 0.3 * c);
          const auto b = TestSignals::sine (rate, 13000.0, 0.3, n);
          for (size_t i = 0; i < a.size(); ++i)
              a[i] += b[i];
          return a;
      } },
    { "impulses", [] (double, int n, int c)
      {
          std::vector<float> v ((size_t) n, 0.0f);
          for (int i = 17 + c; i < n; i += 1234)
              v[(size_t) i] = (i / 1234) % 2 == 0 ? 1.8f : -0.7f;
          return v;
      } },
    { "silence", [] (double, int n, int) { return std::vector<float> ((size_t) n, 0.0f); } },
};

constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int kChannelCounts[] = { 1, 2 };
constexpr int kBlockPattern[] = { 1, 37, 511, 64, 4097, 3, 256 }; // cycled

juce::AudioBuffer<float> makeInput (const SignalCase& signal, double rate, int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
    {
        const auto v = signal.make (rate, n, c);
        b.copyFrom (c, 0, v.data(), n);
    }
    return b;
}

// Runs `unit` over `input` in the cycled odd block sizes, in place; `process` takes a buffer
// that refers to the block.
template <typename Process>
void runInBlocks (juce::AudioBuffer<float>& io, Process&& process)
{
    int start = 0;
    for (int b = 0; start < io.getNumSamples(); ++b)
    {
        const auto n = std::min (kBlockPattern[(size_t) b % std::size (kBlockPattern)], io.getNumSamples() - start);
        juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), io.getNumChannels(), start, n);
        process (view);
        start += n;
    }
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            d = std::max (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return d;
}

std::string describe (const SignalCase& s, double rate, int channels)
{
    return std::string (s.name) + ", " + std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " ch";
}
} // namespace

TEST (ReferenceEquivalence, SoftLimiterMatchesReferenceBitForBit)
{
    struct Setting
    {
        float ceilingDb;
        int speed;
    };
    const Setting settings[] = { { -1.0f, SoftLimiter::autoSpeed }, { -6.0f, SoftLimiter::fastSpeed },
                                 { -0.1f, SoftLimiter::smoothSpeed } };
    for (const auto& signal : kSignals)
        for (auto rate : kRates)
            for (auto channels : kChannelCounts)
                for (const auto& setting : settings)
                {
                    SCOPED_TRACE (describe (signal, rate, channels) + ", ceiling " + std::to_string (setting.ceilingDb));
                    const auto n = (int) (0.6 * rate);
                    auto optimised = makeInput (signal, rate, channels, n);
                    auto expected = optimised;

                    SoftLimiter limiter;
                    reference::SoftLimiter<float> oracle;
                    limiter.setCeilingDb (setting.ceilingDb);
                    oracle.setCeilingDb (setting.ceilingDb);
                    limiter.setSpeedMode (setting.speed);
                    oracle.setSpeedMode (setting.speed);
                    limiter.prepare (rate, channels);
                    oracle.prepare (rate, channels);

                    std::vector<float> reductions, expectedReductions;
                    runInBlocks (optimised, [&] (juce::AudioBuffer<float>& b) { limiter.process (b); reductions.push_back (limiter.getGainReductionDb()); });
                    runInBlocks (expected, [&] (juce::AudioBuffer<float>& b) { oracle.process (b); expectedReductions.push_back (oracle.getGainReductionDb()); });

                    EXPECT_EQ (largestDifference (optimised, expected), 0.0f);
                    EXPECT_EQ (reductions, expectedReductions);
                }
}

TEST (ReferenceEquivalence, SafetyClipperMatchesReferenceBitForBit)
{
    for (const auto& signal : kSignals)
        for (auto rate : kRates)
            for (auto channels : kChannelCounts)
                for (bool enabled : { true, false })
                {
                    SCOPED_TRACE (describe (signal, rate, channels) + (enabled ? ", clipping" : ", metering"));
                    const auto n = (int) (0.3 * rate);
                    auto optimised = makeInput (signal, rate, channels, n);
                    auto expected = optimised;
                    SafetyClipper clipper;
                    reference::SafetyClipper oracle;
                    clipper.prepare (rate);
                    oracle.prepare (rate);
                    clipper.setEnabled (enabled);
                    oracle.setEnabled (enabled);
                    clipper.setCeilingDb (-1.0f);
                    oracle.setCeilingDb (-1.0f);

                    std::vector<float> meters, expectedMeters;
                    runInBlocks (optimised, [&] (juce::AudioBuffer<float>& b)
                                 { clipper.process (b); meters.insert (meters.end(), { clipper.getBlockPeak(), clipper.getClipDb() }); });
                    runInBlocks (expected, [&] (juce::AudioBuffer<float>& b)
                                 { oracle.process (b); expectedMeters.insert (expectedMeters.end(), { oracle.getBlockPeak(), oracle.getClipDb() }); });

                    EXPECT_EQ (largestDifference (optimised, expected), 0.0f);
                    EXPECT_EQ (meters, expectedMeters);
                }
}

// Both transforms against a double-precision DFT: the stored twiddles are exact to
// float rounding where the recurrence drifted, so the optimised transform must be
// at least as accurate as the reference and within 1e-6 of the output's full scale
// (the sum of the input magnitudes, which bounds every bin).
TEST (ReferenceEquivalence, RadixTwoFftIsAtLeastAsAccurateAsReference)
{
    for (int size : { 2, 4, 8, 128, 1024 })
        for (const auto& signal : kSignals)
            for (bool inverse : { false, true })
            {
                SCOPED_TRACE (std::string (signal.name) + ", size " + std::to_string (size) + (inverse ? ", inverse" : ", forward"));
                auto re = signal.make (48000.0, size, 0);
                auto im = signal.make (48000.0, size, 1);
                const auto inRe = re, inIm = im;
                auto expectedRe = re, expectedIm = im;
                RadixTwoFft fft;
                reference::RadixTwoFft oracle;
                fft.prepare (size);
                oracle.prepare (size);
                if (inverse)
                {
                    fft.inverse (re.data(), im.data());
                    oracle.inverse (expectedRe.data(), expectedIm.data());
                }
                else
                {
                    fft.forward (re.data(), im.data());
                    oracle.forward (expectedRe.data(), expectedIm.data());
                }

                double fullScale = 0.0, error = 0.0, referenceError = 0.0;
                for (int i = 0; i < size; ++i)
                    fullScale += std::hypot ((double) inRe[(size_t) i], (double) inIm[(size_t) i]);
                const auto sign = inverse ? 1.0 : -1.0;
                for (int k = 0; k < size; ++k)
                {
                    double sumRe = 0.0, sumIm = 0.0;
                    for (int i = 0; i < size; ++i)
                    {
                        const auto angle = sign * 2.0 * std::numbers::pi * (double) ((int64_t) i * k % size) / size;
                        sumRe += inRe[(size_t) i] * std::cos (angle) - inIm[(size_t) i] * std::sin (angle);
                        sumIm += inRe[(size_t) i] * std::sin (angle) + inIm[(size_t) i] * std::cos (angle);
                    }
                    error = std::max (error, std::hypot (re[(size_t) k] - sumRe, im[(size_t) k] - sumIm));
                    referenceError = std::max (referenceError, std::hypot (expectedRe[(size_t) k] - sumRe, expectedIm[(size_t) k] - sumIm));
                }
                EXPECT_LE (error, 1.0e-6 * fullScale);
                EXPECT_LE (error, referenceError * 1.05 + 1.0e-7 * fullScale);
            }
}

TEST (ReferenceEquivalence, SpectralDenoiserMatchesReference)
{
    for (const auto& signal : kSignals)
        for (auto rate : kRates)
            for (auto channels : kChannelCounts)
                for (float depth : { 0.0f, 0.4f, 1.0f })
                {
                    SCOPED_TRACE (describe (signal, rate, channels) + ", depth " + std::to_string (depth));
                    const auto n = (int) (0.5 * rate);
                    auto optimised = makeInput (signal, rate, channels, n);
                    auto expected = optimised;

                    // A sloped noise profile so that bins differ in gain.
                    std::vector<float> profile ((size_t) SpectralDenoiser::fftSize);
                    for (int k = 0; k < SpectralDenoiser::fftSize; ++k)
                        profile[(size_t) k] = 0.5f / (1.0f + (float) std::min (k, SpectralDenoiser::fftSize - k));

                    SpectralDenoiser denoiser;
                    reference::SpectralDenoiser oracle;
                    denoiser.setSettings ({ true, depth });
                    oracle.enabled = true;
                    oracle.depth = depth;
                    denoiser.prepare (rate, channels);
                    oracle.prepare (rate, channels);
                    denoiser.installProfile (profile);
                    oracle.installProfile (profile);

                    runInBlocks (optimised, [&] (juce::AudioBuffer<float>& b) { denoiser.process (b, channels); });
                    runInBlocks (expected, [&] (juce::AudioBuffer<float>& b) { oracle.process (b, channels); });

                    EXPECT_LE (largestDifference (optimised, expected), 1.0e-6f);
                    EXPECT_NEAR (denoiser.averageReductionDb(), oracle.avgReductionDb, 1.0e-4f);
                }
}
