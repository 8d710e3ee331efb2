#include "dsp/SoftLimiter.h"
#include "render/TruePeakMeter.h"
#include "support/TestSignals.h"
#include "support/TruePeakChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
const float kMinusOneDb = (float) std::pow (10.0, -1.0 / 20.0);
const char* const kSpeedNames[] = { "AUTO", "FAST", "SMOOTH" };

struct LimiterRun
{
    std::vector<float> in, out;
    int lookahead = 0; // the look-ahead delay

    // The gain the limiter applied to input sample k (it leaves the delay line lookahead samples later).
    double gainAt (int k) const { return (double) out[(size_t) (k + lookahead)] / in[(size_t) k]; }
};

// Runs a mono signal through a prepared limiter in 256-sample blocks.
LimiterRun runLimiter (SoftLimiter& limiter, const std::vector<float>& signal)
{
    LimiterRun run { signal, signal, limiter.getDelaySamples() };
    constexpr int block = 256;
    for (int start = 0; start < (int) signal.size(); start += block)
    {
        float* channel = run.out.data() + start;
        juce::AudioBuffer<float> view (&channel, 1, std::min (block, (int) signal.size() - start));
        limiter.process (view);
    }
    return run;
}

std::vector<float> square (double frequencyHz, float amplitude, int numSamples)
{
    std::vector<float> v ((size_t) numSamples);
    const auto halfPeriod = kRate / frequencyHz / 2.0;
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = ((int) (i / halfPeriod) % 2 == 0) ? amplitude : -amplitude;
    return v;
}

float dbOf (double linear) { return (float) (20.0 * std::log10 (linear)); }

std::vector<float> constant (float value, int numSamples) { return std::vector<float> ((size_t) numSamples, value); }

void append (std::vector<float>& v, const std::vector<float>& tail) { v.insert (v.end(), tail.begin(), tail.end()); }
} // namespace

//==============================================================================
namespace
{
// Pushes `signal` through one channel of a fresh history; the largest estimate of the
// samples from `skip` to the last but `skip` (a sine switched on or off rings at its ends).
float largestEstimate (const std::vector<float>& signal, int skip = 0, double rate = kRate)
{
    InterSamplePeakHistory history;
    history.prepare (rate);
    float largest = 0.0f;
    const auto n = (int) signal.size();
    for (int k = 0; k < n + history.getDelaySamples(); ++k)
    {
        const auto estimate = history.push (2, k < n ? signal[(size_t) k] : 0.0f);
        const auto sample = k - history.getDelaySamples();
        if (sample >= skip && sample < n - skip)
            largest = std::max (largest, estimate);
    }
    return largest;
}
} // namespace

// Expected values from band-limited reconstruction: the sinc series through the
// samples, which the 48 taps of each phase approximate.
TEST (InterSamplePeakHistory, EstimatesThePeakOfTheReconstruction)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    auto pair = constant (0.0f, 40);
    pair[20] = pair[21] = 0.9f;
    auto click = constant (0.0f, 40);
    click[20] = -0.7f;
    struct Case
    {
        const char* what;
        std::vector<float> signal;
        double expected, tolerance;
        int skip = 0;
    };
    const Case cases[] = {
        // sinc (0.5) = 2 / pi from each of the two samples halfway between them.
        { "two loud samples between silence", pair, 0.9 * 4.0 / pi, 0.01 },
        // Samples at 45 degrees read A / sqrt 2; the reconstruction peaks halfway, at A.
        { "quarter-rate sine at 45 degrees", TestSignals::sine (kRate, kRate / 4.0, 0.5, 400, pi / 4.0), 0.5, 0.002, 40 },
        // A third of the rate with peaks halfway between samples: the samples read A / 2.
        { "third-rate sine, peaks halfway", TestSignals::sine (kRate, kRate / 3.0, 0.5, 600, pi / 2.0 - pi / 3.0), 0.5, 0.002, 40 },
        { "constant", constant (0.5f, 200), 0.5, 1.0e-6, 60 },
        { "single click: the sample is the peak", click, 0.7, 1.0e-6 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (largestEstimate (c.signal, c.skip), c.expected, c.tolerance) << c.what;
}

// A grid of eighth samples lies at most a sixteenth of a sample from the peak, so a sine
// of f cycles per sample reads at least cos (2 pi f / 16) of its amplitude; the phases'
// gain stays within 0.2 % of 1 up to 0.45 of the rate. At 11025 Hz the window is shorter.
TEST (InterSamplePeakHistory, HighSinesReadWithinTheEighthSampleGrid)
{
    for (const auto rate : { 48000.0, 96000.0, 11025.0 })
        for (const auto fraction : { 0.05, 0.2, 0.3, 0.4, 0.45 })
            for (const auto phase : { 0.0, 0.3, 1.1, 2.0 })
            {
                const auto estimate = largestEstimate (TestSignals::sine (rate, fraction * rate, 0.8, 2000, phase), 60, rate);
                const auto lowest = 0.8 * std::cos (2.0 * juce::MathConstants<double>::pi * fraction / 16.0);
                const auto slack = rate > 20000.0 ? 0.002 : 0.01;
                EXPECT_GE (estimate, lowest * (1.0 - slack)) << fraction << " of the rate, phase " << phase << ", " << rate;
                EXPECT_LE (estimate, 0.8 * (1.0 + slack)) << fraction << " of the rate, phase " << phase << ", " << rate;
            }
}

TEST (InterSamplePeakHistory, EstimateBelongsToTheSampleHalfAWindowBeforeAndBlocksMatchSamples)
{
    const auto noise = TestSignals::whiteNoise (1.0, 300, 5);
    InterSamplePeakHistory single, blocks;
    std::vector<float> estimates (noise.size());
    blocks.pushBlock (1, noise.data(), 100, estimates.data());
    blocks.pushBlock (1, noise.data() + 100, 200, estimates.data() + 100);
    for (size_t k = 0; k < noise.size(); ++k)
        ASSERT_EQ (single.push (1, noise[k]), estimates[k]) << k;

    // A click's own sample is the largest value of its reconstruction.
    InterSamplePeakHistory history;
    std::vector<float> afterClick;
    for (int k = 0; k < 60; ++k)
        afterClick.push_back (history.push (0, k == 0 ? 1.0f : 0.0f));
    const auto largest = std::max_element (afterClick.begin(), afterClick.end()) - afterClick.begin();
    EXPECT_EQ (history.getDelaySamples(), 24);
    EXPECT_EQ (largest, history.getDelaySamples());
    EXPECT_FLOAT_EQ (afterClick[(size_t) largest], 1.0f);
}

// The block kernel, four or eight lanes at a time, against one push() after another, bit
// for bit: every block size around the vector steps, the full window and a short one (at
// 11025 Hz, 26 taps), and inf and NaN in the
// signal (their chunks, and those whose window still holds them, take push()'s steps).
TEST (InterSamplePeakHistory, BlocksMatchSamplesBitForBitInEveryLaneWidth)
{
    const auto noise = TestSignals::whiteNoise (1.5, 3000, 17);
    auto withNonFinite = noise;
    withNonFinite[700] = std::numeric_limits<float>::infinity();
    withNonFinite[1900] = std::numeric_limits<float>::quiet_NaN();
    withNonFinite[1901] = -std::numeric_limits<float>::infinity();
    const std::pair<const char*, std::vector<float>> signals[] = {
        { "noise", noise },
        { "noise with inf and NaN", withNonFinite },
        { "tiny values", TestSignals::whiteNoise (1.0e-38, 3000, 3) },
    };
    for (const auto& [name, signal] : signals)
        for (const auto rate : { 48000.0, 11025.0 })
            for (const bool wide : { true, false })
                for (const int block : { 1, 3, 4, 7, 8, 15, 16, 17, 31, 64, 65, 100, 200 })
                {
                    SCOPED_TRACE (std::string (name) + ", " + std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (block)
                                  + (wide ? "" : ", four lanes"));
                    InterSamplePeakHistory single, blocks;
                    single.prepare (rate);
                    blocks.prepare (rate);
                    blocks.allowWideVectors (wide);
                    std::vector<float> estimates (signal.size());
                    for (size_t start = 0; start < signal.size(); start += (size_t) block)
                    {
                        const auto n = std::min ((size_t) block, signal.size() - start);
                        blocks.pushBlock (3, signal.data() + start, (int) n, estimates.data() + start);
                    }
                    for (size_t k = 0; k < signal.size(); ++k)
                    {
                        const auto expected = single.push (3, signal[k]);
                        ASSERT_EQ (std::memcmp (&expected, &estimates[k], sizeof (float)), 0) << k << ": " << expected << " vs " << estimates[k];
                    }
                }
}

// With a floor, an estimate above it is push()'s bit for bit and one at or below it reads
// no higher than the floor or than itself: on noise that swells from quiet to loud and back
// (so whole groups of windows lie under the floor and others over it), with the floor moving
// up and down between blocks (a point left as a bound under a higher floor must be computed
// when the floor drops) and an inf and a NaN (push()'s own steps after a skipped chunk).
TEST (InterSamplePeakHistory, BlocksUnderAFloorKeepEveryEstimateAboveIt)
{
    auto signal = TestSignals::whiteNoise (1.0, 6000, 23);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] *= (float) (0.05 + 0.95 * std::pow (std::sin (juce::MathConstants<double>::pi * (double) i / 1500.0), 8.0));
    signal[3100] = std::numeric_limits<float>::infinity();
    signal[5200] = std::numeric_limits<float>::quiet_NaN();
    const float floors[] = { 0.5f, 0.2f, 0.9f, -1.0f, 0.3f, 0.0f, 0.7f };
    for (const auto rate : { 48000.0, 11025.0 })
        for (const bool wide : { true, false })
            for (const int block : { 1, 7, 16, 64, 65, 200 })
            {
                SCOPED_TRACE (std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (block) + (wide ? "" : ", four lanes"));
                InterSamplePeakHistory single, blocks;
                single.prepare (rate);
                blocks.prepare (rate);
                blocks.allowWideVectors (wide);
                std::vector<float> estimates (signal.size()), floorOf (signal.size());
                for (size_t start = 0, b = 0; start < signal.size(); start += (size_t) block, ++b)
                {
                    const auto n = std::min ((size_t) block, signal.size() - start);
                    const auto floor = floors[(b / 3) % std::size (floors)];
                    blocks.pushBlock (3, signal.data() + start, (int) n, estimates.data() + start, floor);
                    std::fill (floorOf.begin() + (std::ptrdiff_t) start, floorOf.begin() + (std::ptrdiff_t) (start + n), floor);
                }
                for (size_t k = 0; k < signal.size(); ++k)
                {
                    const auto expected = single.push (3, signal[k]);
                    if (! (expected <= floorOf[k]))
                        ASSERT_EQ (std::memcmp (&expected, &estimates[k], sizeof (float)), 0)
                            << k << ": " << expected << " vs " << estimates[k] << ", floor " << floorOf[k];
                    else
                        ASSERT_TRUE (estimates[k] <= floorOf[k] && estimates[k] <= expected)
                            << k << ": " << estimates[k] << " for " << expected << ", floor " << floorOf[k];
                }
            }
}

//==============================================================================
TEST (SoftLimiter, NoSampleLeavesAboveTheCeiling)
{
    struct Case
    {
        const char* what;
        std::vector<float> signal;
    };
    const Case cases[] = {
        { "full-scale square", square (100.0, 1.0f, 24000) },
        { "square 12 dB over", square (1234.0, 4.0f, 24000) },
        { "noise 6 dB over", TestSignals::whiteNoise (2.0, 24000) },
        { "fast sine over full scale", TestSignals::sine (kRate, 11000.0, 1.5, 24000) },
    };
    for (int speed = 0; speed < 3; ++speed)
        for (const auto& c : cases)
        {
            SoftLimiter limiter;
            limiter.setSettings ({ .ceilingDb = -1.0f, .speed = (SoftLimiter::Speed) speed });
            limiter.prepare (kRate, 1);
            const auto run = runLimiter (limiter, c.signal);
            // One rounding step of the final multiplication is all the slack there is.
            EXPECT_LE (TestSignals::peak (run.out.data(), (int) run.out.size()), kMinusOneDb * (1.0 + 3.0e-7))
                << c.what << ", " << kSpeedNames[speed];
            EXPECT_GT (limiter.getGainReductionDb(), 0.9f) << c.what;
        }
}

// Judged by the renderer's own true-peak meter (the delivery report's), by libebur128's and
// by an accurate eight times oversampled reconstruction, not by the limiter's own estimate.
TEST (SoftLimiter, TruePeakOfHardSignalsStaysAtTheCeiling)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto ceilingDb : { -1.0f, -3.0f })
            for (const auto& s : TruePeakChecks::hardSignals (rate))
            {
                ASSERT_FALSE (s.samples.empty()) << s.what;
                SoftLimiter limiter;
                limiter.setSettings ({ .ceilingDb = ceilingDb });
                limiter.prepare (rate, 1);
                const auto run = runLimiter (limiter, s.samples);
                const auto in = TestSignals::toBuffer (run.in, 1);
                const auto out = TestSignals::toBuffer (run.out, 1);
                const auto what = s.what + " at " + std::to_string ((int) rate) + " Hz, ceiling " + std::to_string ((int) ceilingDb);
                EXPECT_GT (TruePeakChecks::truePeakDb (in, rate), ceilingDb + 0.5) << what << ": needs limiting";
                EXPECT_LE (TruePeakChecks::productMeterDb (out), ceilingDb) << what;
                EXPECT_LE (TruePeakChecks::truePeakDb (out, rate), ceilingDb + 0.1) << what;
                // Above 0.45 of the rate no filter of the limiter's length reads the reconstruction.
                if (s.bandLimited)
                {
                    EXPECT_LE (TruePeakChecks::oversampledPeakDb (out), ceilingDb + 0.05) << what;
                }
            }
}

TEST (SoftLimiter, LoweredCeilingHoldsFromTheNextBlock)
{
    // The samples already in the look-ahead were planned for the old ceiling.
    SoftLimiter limiter;
    limiter.setSettings ({ .ceilingDb = -0.1f });
    limiter.prepare (kRate, 2);
    const auto noise = TestSignals::whiteNoise (1.5, 512, 99);
    auto buffer = TestSignals::toBuffer (noise, 2);
    limiter.process (buffer);

    limiter.setSettings ({ .ceilingDb = -6.0f });
    buffer = TestSignals::toBuffer (noise, 2);
    limiter.process (buffer);
    const auto ceiling = std::pow (10.0, -6.0 / 20.0);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE (TestSignals::peak (buffer.getReadPointer (c), 512), ceiling * (1.0 + 3.0e-7)) << c;
}

TEST (SoftLimiter, InterSamplePeakIsReducedAlthoughNoSampleIsOver)
{
    SoftLimiter limiter;
    limiter.setSettings ({ .ceilingDb = dbOf (0.95) });
    limiter.prepare (kRate, 1);
    auto signal = constant (0.0f, 1000);
    signal[500] = signal[501] = 0.9f;
    const auto run = runLimiter (limiter, signal);

    // The reconstruction peaks at 0.9 x 4 / pi = 1.146 halfway between the pair (within
    // the estimate's 2 %), so both samples need 0.95 / 1.146.
    const double expected = 0.9 * 0.95 / (0.9 * 4.0 / juce::MathConstants<double>::pi);
    EXPECT_NEAR (run.out[500 + (size_t) run.lookahead], expected, 0.02);
    EXPECT_NEAR (run.out[501 + (size_t) run.lookahead], expected, 0.02);
    EXPECT_LT (run.out[500 + (size_t) run.lookahead], 0.9 * 0.95 / 1.1);
}

TEST (SoftLimiter, GainFallsAcrossTheLookaheadBeforeEachEdge)
{
    // A quiet tone that the limiter leaves alone, then loud bursts: the gain the
    // quiet samples get shows when the limiter starts to act.
    std::vector<float> signal;
    std::vector<int> edges;
    for (int burst = 0; burst < 3; ++burst)
    {
        append (signal, constant (0.05f, 19200));
        edges.push_back ((int) signal.size());
        append (signal, constant (1.0f, 960));
    }
    append (signal, constant (0.05f, 1000));

    SoftLimiter limiter;
    limiter.setSettings ({ .ceilingDb = -1.0f });
    limiter.prepare (kRate, 1);
    const auto run = runLimiter (limiter, signal);
    ASSERT_EQ (run.lookahead, 120); // 2.5 ms at 48 kHz
    // The peak estimate of a sample is complete 24 samples after it, which shortens the
    // gain's view by as much; the sample before the edge already sees the edge's overshoot.
    const auto ramp = limiter.getLookaheadSamples();
    ASSERT_EQ (ramp, 97);

    for (const auto e : edges)
    {
        const auto before = run.gainAt (e - ramp - 1);
        EXPECT_GE (before, run.gainAt (e - ramp - 2) - 1.0e-7) << "gain falls earlier than the look-ahead, edge " << e;
        EXPECT_GT (before, 0.98) << "edge " << e;
        for (int k = e - ramp + 1; k <= e; ++k)
            ASSERT_LT (run.gainAt (k), run.gainAt (k - 1)) << "gain not falling inside the look-ahead, edge " << e << ", sample " << k;
        // A straight ramp is half-way down half-way through; the edge's overshoot makes it steeper still.
        EXPECT_LT (run.gainAt (e - ramp / 2), before - 0.5 * (before - kMinusOneDb)) << "edge " << e;
        EXPECT_LE (run.gainAt (e), kMinusOneDb + 1.0e-6) << "edge " << e;
        EXPECT_LE (run.out[(size_t) (e + run.lookahead)], kMinusOneDb * (1.0 + 3.0e-7)) << "edge " << e;
    }
}

// After a single loud click the gain recovers with the speed's fast time; after a
// long loud passage the slow follower has settled and sets the recovery instead.
// Both are one-pole recoveries, so 1 - (1 - g) / e after one time constant.
// Off long enough for the mix to reach 0, the limiter rests as a pure delay; switched on
// again it waits out its warm-up at mix 0, fades in, and then limits like one that stayed on.
TEST (SoftLimiter, SwitchingBackOnFromRestLimitsLikeOneThatStayedOn)
{
    juce::ScopedNoDenormals noDenormals; // as in the chain: the fade reaches exactly 0
    const int length = (int) (4.0 * kRate), offAt = 2000, onAt = (int) (2.0 * kRate);
    // A loud voice-like tone, over the ceiling most of the time.
    auto signal = TestSignals::sine (kRate, 220.0, 1.3, length);
    const auto hiss = TestSignals::whiteNoise (0.2, length);
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = signal[(size_t) i] * (float) (0.6 + 0.4 * std::sin (i * 2.0e-4)) + hiss[(size_t) i];

    for (const int block : { 1, 64, 511 })
    {
        SCOPED_TRACE (block);
        SoftLimiter stayed, cycled;
        for (auto* l : { &stayed, &cycled })
        {
            l->prepare (kRate, 1);
            l->setSettings ({ .ceilingDb = -1.0f });
        }
        auto a = signal, b = signal;
        for (int start = 0; start < length; start += block)
        {
            const auto n = std::min (block, length - start);
            float* pa = a.data() + start;
            float* pb = b.data() + start;
            juce::AudioBuffer<float> va (&pa, 1, n), vb (&pb, 1, n);
            cycled.setSettings ({ .enabled = start < offAt || start >= onAt });
            stayed.process (va);
            cycled.process (vb);
        }
        const auto delay = cycled.getDelaySamples();
        const auto wakesAt = onAt + ((block - onAt % block) % block); // the block the switch lands in
        for (int i = onAt - (int) (0.2 * kRate); i < wakesAt + cycled.getWarmUpSamples(); ++i)
            ASSERT_EQ (b[(size_t) i], signal[(size_t) (i - delay)]) << "resting or warming up, sample " << i;
        // Fully faded in and past the release, the gain agrees with the one that stayed on.
        for (int i = onAt + (int) (1.5 * kRate); i < length; ++i)
            ASSERT_NEAR (b[(size_t) i], a[(size_t) i], 1.0e-4f) << "back on, sample " << i;
    }
}

TEST (SoftLimiter, SpeedsRecoverWithTheirTimes)
{
    struct Case
    {
        int speed;
        bool longPassage;
        double tauMs;
    };
    const Case cases[] = {
        { 0, false, 35.0 },
        { 1, false, 18.0 },
        { 2, false, 65.0 },
        { 0, true, 140.0 },
        { 1, true, 65.0 },
        { 2, true, 260.0 },
    };
    constexpr float probe = 0.01f;
    constexpr float ceiling = 0.5f;

    for (const auto& c : cases)
    {
        auto signal = constant (probe, 4800);
        const auto loudLength = c.longPassage ? 96000 : 1;
        append (signal, constant (1.0f, loudLength));
        const auto lastLoud = (int) signal.size() - 1;
        append (signal, constant (probe, 24000));

        SoftLimiter limiter;
        limiter.setSettings ({ .ceilingDb = dbOf (ceiling), .speed = (SoftLimiter::Speed) c.speed });
        limiter.prepare (kRate, 1);
        const auto run = runLimiter (limiter, signal);

        // The loud sample's reconstruction rings into its neighbours' estimates, so the need lasts about two samples past it.
        const auto recoveryStart = lastLoud + 2;
        const auto k = recoveryStart + (int) std::round (c.tauMs * 0.001 * kRate);
        const std::string what = std::string (kSpeedNames[c.speed]) + (c.longPassage ? ", long passage" : ", click");
        EXPECT_LE (run.gainAt (recoveryStart), ceiling + 0.002) << what;
        EXPECT_NEAR (run.gainAt (k), 1.0 - (1.0 - ceiling) / std::exp (1.0), 0.004) << what;
    }
}

TEST (SoftLimiter, PrepareKeepsTheChosenSpeed)
{
    // FAST chosen before a rate change must still recover with 18 ms afterwards.
    SoftLimiter limiter;
    limiter.setSettings ({ .speed = SoftLimiter::fastSpeed });
    limiter.prepare (44100.0, 1);
    limiter.prepare (kRate, 1);
    limiter.setSettings ({ .ceilingDb = dbOf (0.5), .speed = SoftLimiter::fastSpeed });

    auto signal = constant (0.01f, 4800);
    signal[2000] = 1.0f;
    const auto run = runLimiter (limiter, signal);
    EXPECT_NEAR (run.gainAt (2002 + 864), 1.0 - 0.5 / std::exp (1.0), 0.004);
}

TEST (SoftLimiter, LookaheadFollowsTheRate)
{
    const struct
    {
        double rate;
        int samples;
    } cases[] = { { 16000.0, 40 }, { 22050.0, 55 }, { 44100.0, 110 }, { 48000.0, 120 }, { 96000.0, 240 }, { 400.0, 2 } };
    for (const auto& c : cases)
    {
        SoftLimiter limiter;
        limiter.prepare (c.rate, 2);
        EXPECT_EQ (limiter.getDelaySamples(), c.samples) << c.rate;
    }
}

//==============================================================================
TEST (SafetyClipper, SoftClipsAboveTheKneeAndReportsTheOvershoot)
{
    SafetyClipper reference;
    reference.setSettings ({ .ceilingDb = -1.0f });
    ASSERT_NEAR (reference.getCeilingLinear(), kMinusOneDb, 1.0e-7f);
    const float c = reference.getCeilingLinear();
    const float knee = 0.98287886f * c;
    const float span = c - knee;
    struct Case
    {
        const char* what;
        bool enabled;
        float in, expected, tolerance, expectedClipDb;
    };
    const Case cases[] = {
        { "half the ceiling", true, 0.5f * c, 0.5f * c, 0.0f, 0.0f },
        { "exactly at the knee", true, knee, knee, 0.0f, 0.0f },
        { "halfway into the knee", true, knee + 0.5f * span, knee + span * std::tanh (0.5f), 1.0e-6f, 0.0f },
        { "twice the ceiling", true, 2.0f * c, c, 1.0e-6f, 6.0206f },
        { "twice the ceiling, negative", true, -2.0f * c, -c, 1.0e-6f, 6.0206f },
        { "twice the ceiling, off", false, 2.0f * c, 2.0f * c, 0.0f, 0.0f },
    };
    for (const auto& k : cases)
    {
        SafetyClipper clipper;
        clipper.prepare (kRate);
        clipper.setSettings ({ .enabled = k.enabled, .ceilingDb = -1.0f });
        juce::AudioBuffer<float> buffer (2, 64);
        for (int pass = 0; pass < 2; ++pass) // the second block has a settled history
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), k.in, 64);
            clipper.process (buffer);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                ASSERT_NEAR (buffer.getSample (ch, i), k.expected, k.tolerance) << k.what;
                ASSERT_LE (std::abs (buffer.getSample (ch, i)), k.enabled ? c : 2.0f * c) << k.what;
            }
        EXPECT_NEAR (clipper.getClipDb(), k.expectedClipDb, 0.001f) << k.what;
        // The interpolator's sums of a constant may round by a few steps.
        EXPECT_NEAR (clipper.getBlockPeak(), std::abs (k.expected), k.tolerance + 3.0e-7f) << k.what << ": true peak of the clipped output";
    }
}

TEST (SafetyClipper, BlockPeakCountsTheInterSamplePeak)
{
    SafetyClipper clipper;
    clipper.prepare (kRate);
    clipper.setSettings ({ .ceilingDb = -0.1f });
    const auto sine = TestSignals::sine (kRate, kRate / 4.0, 0.5, 512, juce::MathConstants<double>::pi / 4.0);
    auto buffer = TestSignals::toBuffer (sine, 1);
    clipper.process (buffer);
    buffer = TestSignals::toBuffer (sine, 1);
    clipper.process (buffer);

    // Samples sit at 0.5 / sqrt 2; the reconstruction between two equal ones reaches the amplitude.
    EXPECT_NEAR (clipper.getBlockPeak(), 0.5, 0.002);
    EXPECT_NEAR (TestSignals::peak (buffer.getReadPointer (0), 512), 0.5 / std::sqrt (2.0), 1.0e-5) << "left unclipped";
}
