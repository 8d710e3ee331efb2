// The optimised kernels against the plain versions they replaced (tests/reference), on
// tables of inputs: the limiter's ring scan bit for bit, both FFTs within 1e-6 of full
// scale (stored twiddles instead of a rotation recurrence, and the denoiser's real frame
// as a half-size complex transform). Where an optimisation lives in how a unit strings
// its kernels together (the limiter's chunked peak estimate and minimum queue, the
// clipper's chunked meter), the whole unit runs on a table of signals, channel counts,
// rates and odd block sizes, bit for bit against the plain sample loop (the limiter) or a
// plain estimate of its own output (the clipper).
#include "dsp/RadixTwoFft.h"
#include "dsp/SoftLimiter.h"
#include "dsp/SpectralDenoiser.h"
#include "reference/ReferenceRadixTwoFft.h"
#include "reference/ReferenceSoftLimiter.h"
#include "reference/ReferenceSpectralDenoiser.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    { "sines", [] (double rate, int n, int c) {
         auto a = TestSignals::sine (rate, 997.0, 1.5, n, 0.3 * c);
         const auto b = TestSignals::sine (rate, 13000.0, 0.3, n);
         for (size_t i = 0; i < a.size(); ++i)
             a[i] += b[i];
         return a;
     } },
    { "impulses", [] (double, int n, int c) {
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

// Rings of every length around the four-lane steps, every newest slot, required gains
// below, at and above the current gain, scans of the whole ring and of its nearest slots:
// the unit's scan gives exactly the plain scan's result over the slots it covers (the
// others set to 1, which no ramp goes to).
TEST (ReferenceEquivalence, SoftLimiterRingScanMatchesThePlainScan)
{
    const auto noise = TestSignals::whiteNoise (1.0, 4096, 31u);
    size_t next = 0;
    for (int length : { 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 110, 115, 241 })
    {
        std::vector<float> distances ((size_t) length);
        for (int j = 0; j < length; ++j)
            distances[(size_t) j] = (float) (j + 1);
        for (float g0 : { 1.0f, 0.83f, 0.5f, 0.0625f })
            for (int variant = 0; variant < 3; ++variant)
            {
                // Variant 0: gains spread over 0 .. 1; 1: mostly 1 with a few dips; 2: some exactly g0.
                std::vector<float> ring ((size_t) length);
                for (auto& r : ring)
                {
                    const auto u = 0.5f + 0.5f * noise[next++ % noise.size()];
                    r = variant == 0 ? u : variant == 1 ? (u < 0.15f ? 0.3f * u : 1.0f)
                                                        : (u < 0.5f ? g0 : u);
                }
                for (int newest = 0; newest < length; ++newest)
                    for (int nearest : { length, length - 1, length / 2, 5, 4, 3, 1, 0 })
                    {
                        SCOPED_TRACE ("length " + std::to_string (length) + ", newest " + std::to_string (newest) + ", g0 "
                                      + std::to_string (g0) + ", variant " + std::to_string (variant) + ", nearest "
                                      + std::to_string (nearest));
                        auto covered = ring;
                        for (int d = nearest + 1; d <= length; ++d)
                            covered[(size_t) ((newest + d) % length)] = 1.0f;
                        ASSERT_EQ (SoftLimiter::scanRing (ring.data(), distances.data(), length, newest, g0, nearest),
                                   reference::attackCandidate (covered, newest, g0));
                    }
            }
    }
}

TEST (ReferenceEquivalence, SoftLimiterMatchesReferenceBitForBit)
{
    struct Setting
    {
        float ceilingDb;
        SoftLimiter::Speed speed;
    };
    const Setting settings[] = { { -1.0f, SoftLimiter::autoSpeed }, { -6.0f, SoftLimiter::fastSpeed }, { -0.1f, SoftLimiter::smoothSpeed } };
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
                    reference::SoftLimiter oracle;
                    limiter.setSettings ({ .ceilingDb = setting.ceilingDb, .speed = setting.speed });
                    oracle.setCeilingDb (setting.ceilingDb);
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

// The clipper meters a chunk of its output at a time after clipping it: each block's
// reading must be exactly what a plain estimate of the same output reads one sample at a
// time, and the clipped output must not depend on the block sizes.
TEST (ReferenceEquivalence, SafetyClipperMetersWhatAPlainEstimateOfItsOutputReads)
{
    for (const auto& signal : kSignals)
        for (auto rate : kRates)
            for (auto channels : kChannelCounts)
                for (bool enabled : { true, false })
                {
                    SCOPED_TRACE (describe (signal, rate, channels) + (enabled ? ", clipping" : ", metering"));
                    const auto n = (int) (0.3 * rate);
                    const auto input = makeInput (signal, rate, channels, n);
                    auto optimised = input, whole = input;
                    SafetyClipper clipper, wholeClipper;
                    for (auto* c : { &clipper, &wholeClipper })
                    {
                        c->prepare (rate);
                        c->setSettings ({ .enabled = enabled, .ceilingDb = -1.0f });
                    }
                    wholeClipper.process (whole);

                    InterSamplePeakHistory plain;
                    plain.prepare (rate);
                    std::vector<float> meters, expectedMeters;
                    runInBlocks (optimised, [&] (juce::AudioBuffer<float>& b) {
                        clipper.process (b);
                        meters.push_back (clipper.getBlockPeak());
                        float peak = 0.0f;
                        for (int c = 0; c < b.getNumChannels(); ++c)
                            for (int i = 0; i < b.getNumSamples(); ++i)
                                if (const auto estimate = plain.push (c, b.getSample (c, i)); estimate > peak)
                                    peak = estimate;
                        expectedMeters.push_back (peak);
                    });

                    EXPECT_EQ (largestDifference (optimised, whole), 0.0f);
                    if (! enabled)
                    {
                        EXPECT_EQ (largestDifference (optimised, input), 0.0f);
                    }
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
                fft.prepare (size);
                if (inverse)
                    fft.inverse (re.data(), im.data());
                else
                    fft.forward (re.data(), im.data());
                reference::radixTwoFft (expectedRe.data(), expectedIm.data(), size, inverse);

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

// The denoiser's real transform (RealFft, the frame as half-size complex points) against
// the plain double transform: windowed frames of every signal at every rate forward, and
// their spectra under gains that differ per bin inverse. Within 1e-6 of full scale: the
// sum of the input magnitudes, which bounds every output value of either transform.
TEST (ReferenceEquivalence, SpectralDenoiserTransformsMatchThePlainTransform)
{
    constexpr int n = SpectralDenoiser::fftSize;
    constexpr int bins = n / 2 + 1;
    RealFft realFft;
    realFft.prepare (n);
    for (const auto& signal : kSignals)
        for (auto rate : kRates)
            for (int frameStart : { 0, (int) (0.21 * rate) })
            {
                SCOPED_TRACE (std::string (signal.name) + ", " + std::to_string ((int) rate) + " Hz, frame at " + std::to_string (frameStart));
                const auto samples = signal.make (rate, frameStart + n, 0);
                std::vector<float> frame ((size_t) n);
                for (int i = 0; i < n; ++i)
                    frame[(size_t) i] = (float) (samples[(size_t) (frameStart + i)] * std::sqrt (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / n)));

                std::vector<float> re ((size_t) bins, 123.0f), im ((size_t) bins, 123.0f);
                realFft.forward (frame.data(), re.data(), im.data());
                std::vector<double> expectedRe (frame.begin(), frame.end()), expectedIm ((size_t) n, 0.0);
                reference::denoiserFft (expectedRe.data(), expectedIm.data(), n, false);
                double fullScale = 0.0, error = 0.0;
                for (int i = 0; i < n; ++i)
                    fullScale += std::abs (frame[(size_t) i]);
                for (int k = 0; k < bins; ++k)
                    error = std::max (error, std::hypot (re[(size_t) k] - expectedRe[(size_t) k], im[(size_t) k] - expectedIm[(size_t) k]));
                EXPECT_LE (error, 1.0e-6 * std::max (fullScale, 1.0)) << "forward";

                // A real frame's spectrum stays Hermitian under real gains: the plain inverse
                // gets the mirrored bins, the real transform only bins 0 .. n / 2.
                std::vector<double> fullRe ((size_t) n), fullIm ((size_t) n);
                for (int k = 0; k < bins; ++k)
                {
                    const auto gain = (float) (0.05 + 0.9 * std::abs (std::sin (0.013 * k * k)) + (k < 2 ? 0.3 : 0.0));
                    re[(size_t) k] *= gain;
                    im[(size_t) k] *= gain;
                }
                im[0] = 0.0f;
                im[(size_t) (bins - 1)] = 0.0f;
                for (int k = 0; k < n; ++k)
                {
                    const auto source = (size_t) (k < bins ? k : n - k);
                    fullRe[(size_t) k] = re[source];
                    fullIm[(size_t) k] = k < bins ? im[source] : -im[source];
                }
                std::vector<float> out ((size_t) n);
                realFft.inverse (re.data(), im.data(), out.data());
                reference::denoiserFft (fullRe.data(), fullIm.data(), n, true);
                fullScale = 0.0;
                error = 0.0;
                for (int k = 0; k < n; ++k)
                    fullScale += std::hypot ((double) re[(size_t) std::min (k, n - k)], (double) im[(size_t) std::min (k, n - k)]);
                for (int i = 0; i < n; ++i)
                    error = std::max (error, std::abs (out[(size_t) i] - fullRe[(size_t) i]));
                EXPECT_LE (error, 1.0e-6 * std::max (fullScale, 1.0)) << "inverse";
            }
}
