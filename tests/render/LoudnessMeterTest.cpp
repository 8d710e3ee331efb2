#include "render/SignalMeasurement.h"
#include "render/TruePeakMeter.h"

#include "render/RenderTestFiles.h"
#include "support/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace
{
struct OracleResult
{
    double integrated, range, truePeakDb;
};

OracleResult measureWithLibebur128 (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = audio.getNumChannels();
    // libebur128 answers only for the modes asked for here: without the LRA or true-peak flag the
    // matching query below would return an error and leave its result at 0.
    auto* st = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (st, interleaved.data(), (size_t) audio.getNumSamples());
    OracleResult r {};
    ebur128_loudness_global (st, &r.integrated);
    ebur128_loudness_range (st, &r.range);
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double p = 0.0;
        ebur128_true_peak (st, (unsigned) c, &p);
        peak = std::max (peak, p);
    }
    // The library's peaks are linear, so the loudest channel is converted here: 0.5 would read
    // -6.02 dB.
    r.truePeakDb = 20.0 * std::log10 (peak);
    ebur128_destroy (&st);
    return r;
}

struct LoudnessCase
{
    const char* name;
    double rate;
    // Receives the case's rate and its length in samples, 480000 for ten seconds at 48 kHz; the
    // noise cases ignore the rate.
    std::function<juce::AudioBuffer<float> (double rate, int samples)> make;
    double seconds;
};

using RenderTestFiles::toBuffer;

// Loudness range is taken over three-second windows, so the 40 s speech cases give it far more to
// work on than the 6 s sine. That sine has about 4.35 samples a cycle, which puts most crests
// between samples.
const LoudnessCase kCases[] = {
    { "sine 1 kHz -20 dBFS mono 48k", 48000.0,
      [] (double r, int n) { return toBuffer ({ TestSignals::sine (r, 1000.0, 0.1, n) }); }, 10.0 },
    { "sine 997 Hz near full scale stereo 44.1k", 44100.0,
      [] (double r, int n) { return toBuffer ({ TestSignals::sine (r, 997.0, 0.9, n), TestSignals::sine (r, 997.0, 0.5, n, 1.0) }); }, 8.0 },
    { "sine 11 kHz with inter-sample peaks mono 48k", 48000.0,
      [] (double r, int n) { return toBuffer ({ TestSignals::sine (r, 11025.0, 0.7, n, 0.7) }); }, 6.0 },
    { "pink noise mono 44.1k", 44100.0,
      [] (double, int n) { return toBuffer ({ RenderTestFiles::pinkNoise (n, 0.5, 11) }); }, 12.0 },
    { "pink noise stereo 48k", 48000.0,
      [] (double, int n) { return toBuffer ({ RenderTestFiles::pinkNoise (n, 0.4, 3), RenderTestFiles::pinkNoise (n, 0.3, 5) }); }, 12.0 },
    { "speech-like with pauses mono 48k", 48000.0,
      [] (double r, int n) { return toBuffer ({ RenderTestFiles::speechLike (r, n, 21) }); }, 40.0 },
    { "speech-like with pauses stereo 44.1k", 44100.0,
      [] (double r, int n) { return toBuffer ({ RenderTestFiles::speechLike (r, n, 31), RenderTestFiles::speechLike (r, n, 41) }); }, 40.0 },
};
} // namespace

TEST (LoudnessMeter, AgreesWithLibebur128OnATableOfSignals)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = c.make (c.rate, (int) (c.seconds * c.rate));
        const auto expected = measureWithLibebur128 (audio, c.rate);

        // Odd block sizes: the result must not depend on how the file is cut.
        SignalMeasurement m;
        m.prepare (c.rate, audio.getNumChannels(), audio.getNumSamples());
        // `start` moves on by the old block before `block` changes, so the ranges join without gap
        // or overlap. Sizes run 1, 20, 77, 248 and so on, at most 9017, and the last one is cut to
        // what is left.
        for (int start = 0, block = 1; start < audio.getNumSamples(); start += block, block = block * 3 % 9001 + 17)
            m.process (audio, start, std::min (block, audio.getNumSamples() - start));

        EXPECT_NEAR (m.integratedLufs(), expected.integrated, 0.1);
        EXPECT_NEAR (m.loudnessRangeLu(), expected.range, 0.1);
        EXPECT_NEAR (m.truePeakDb(), expected.truePeakDb, 0.1);
    }
}

TEST (LoudnessMeter, SilenceHasNoLoudnessAndAOneKilohertzSineReadsItsLevel)
{
    SignalMeasurement m;
    juce::AudioBuffer<float> silence (1, 48000 * 5);
    silence.clear();
    m.prepare (48000.0, 1, silence.getNumSamples());
    m.process (silence, 0, silence.getNumSamples());
    // No block of silence passes the -70 LUFS gate, so there is nothing to average: the loudness
    // is not finite, while the range is still a plain 0.
    EXPECT_FALSE (std::isfinite (m.integratedLufs()));
    EXPECT_EQ (m.loudnessRangeLu(), 0.0);

    // A 1 kHz sine at -23 dBFS RMS reads -23 LUFS (K-weighting gains 0.69 dB there).
    const auto sine = toBuffer ({ TestSignals::sine (48000.0, 1000.0, std::pow (10.0, -23.0 / 20.0) * std::sqrt (2.0), 48000 * 5) });
    // Preparing the same object again must drop the silence. Were those five seconds still
    // counted, the RMS below would read about -26 dB instead of -23.
    m.prepare (48000.0, 1, sine.getNumSamples());
    m.process (sine, 0, sine.getNumSamples());
    EXPECT_NEAR (m.integratedLufs(), -23.0, 0.05);
    EXPECT_NEAR (m.rmsDb(), -23.0, 0.01);
}

// The meter's vector kernels must read exactly what the plain filter reads: a 64-tap
// Kaiser (beta 6) low-pass in four unit-gain phases, each output summed newest tap first.
TEST (TruePeakMeter, ReadsExactlyWhatThePlainFilterReads)
{
    constexpr int factor = TruePeakMeter::kFactor, perPhase = TruePeakMeter::kTapsPerPhase, taps = factor * perPhase;
    const auto i0 = [] (double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 30; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    float phases[factor][perPhase];
    for (int p = 0; p < factor; ++p)
    {
        double gain = 0.0;
        double w[perPhase];
        for (int t = 0; t < perPhase; ++t)
        {
            const auto n = t * factor + p;
            const auto x = std::numbers::pi * ((double) n - (taps - 1) / 2.0) / factor;
            const auto r = 2.0 * n / (taps - 1) - 1.0;
            w[t] = (std::abs (x) < 1.0e-12 ? 1.0 : std::sin (x) / x) * i0 (6.0 * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (6.0);
            phases[p][t] = (float) w[t];
            gain += w[t];
        }
        for (int t = 0; t < perPhase; ++t)
            phases[p][t] = (float) ((double) phases[p][t] / gain);
    }

    // The plain filter's reading of samples start .. start + n - 1 of every channel.
    const auto plainReading = [&] (const juce::AudioBuffer<float>& audio, int start, int n) {
        float expected = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = start; i < start + n; ++i)
            {
                const auto* x = audio.getReadPointer (c);
                expected = std::max (expected, std::abs (x[i]));
                for (int p = 0; p < factor; ++p)
                {
                    float sum = 0.0f;
                    for (int t = 0; t < perPhase; ++t)
                        sum += phases[p][t] * (i - t >= 0 ? x[i - t] : 0.0f);
                    expected = std::max (expected, std::abs (sum));
                }
            }
        return expected;
    };

    // The level swells and falls, so that some windows cannot pass the peak so far (the
    // kernels need not filter them) and others can; the right channel falls quiet halfway.
    constexpr int length = 5000;
    auto left = TestSignals::sine (48000.0, 11025.0, 0.7, length, 0.7);
    const auto noise = TestSignals::whiteNoise (0.3, length);
    for (int i = 0; i < length; ++i)
        left[(size_t) i] = (left[(size_t) i] + noise[(size_t) i]) * (float) (0.05 + 0.95 * std::pow (std::sin (0.002 * i), 6.0));
    left[3001] = std::numeric_limits<float>::quiet_NaN(); // must never become the reading
    auto right = TestSignals::sine (48000.0, 440.0, 0.95, length);
    for (int i = length / 2; i < length; ++i)
        right[(size_t) i] *= 0.1f;
    const auto audio = toBuffer ({ left, right });

    TruePeakMeter meter;
    meter.prepare (2);
    for (int start = 0, block = 1; start < length; start += block, block = block * 7 % 1500 + 3)
    {
        const auto n = std::min (block, length - start);
        ASSERT_EQ (meter.process (audio, start, n), plainReading (audio, start, n)) << "block at " << start;
    }

    // Nor may a NaN hide a loud pair (its reconstruction overshoots the samples) from the
    // outputs that see the pair and not the NaN: in quiet noise, a pair with NaNs 9 and 16
    // samples after it, at every offset from the kernels' steps.
    for (int offset = 0; offset < 16; ++offset)
    {
        auto quiet = TestSignals::whiteNoise (0.01, 200, 7);
        const auto at = (size_t) (100 + offset);
        quiet[at] = quiet[at + 1] = 0.9f;
        quiet[at + 9] = quiet[at + 16] = std::numeric_limits<float>::quiet_NaN();
        const auto pair = toBuffer ({ quiet });
        meter.prepare (1);
        EXPECT_EQ (meter.process (pair, 0, 200), plainReading (pair, 0, 200)) << "pair at " << at;
    }

    // A block of quiet samples still reads the ringing of a loud pair that ended the block
    // before it (its first outputs' windows reach back into that pair), above a floor that
    // its own samples stay under.
    for (int before = 1; before <= 10; ++before)
    {
        auto quiet = TestSignals::whiteNoise (0.01, 200, 11);
        quiet[(size_t) (100 - before)] = 0.9f;
        quiet[(size_t) (101 - before)] = before == 1 ? quiet[100] : 0.9f;
        const auto ringing = toBuffer ({ quiet });
        meter.prepare (1);
        meter.process (ringing, 0, 100);
        const auto floor = 0.03f; // above the quiet samples, not above the peak so far (0.9)
        ASSERT_GT (plainReading (ringing, 100, 100), floor) << "pair " << before << " before";
        EXPECT_EQ (meter.process (ringing, 100, 100, floor), plainReading (ringing, 100, 100)) << "pair " << before << " before";
    }
}

// A measurement that keeps no trace (no plot will be drawn) filters only what could raise the
// file's true peak: every figure must still be the traced measurement's, bit for bit, and the
// true peak the one a meter that filters every sample reads.
TEST (SignalMeasurement, WithoutATraceReadsTheFiguresOfATracedMeasurement)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000 * 7;
    auto swelling = RenderTestFiles::speechLike (rate, length, 5);
    const auto noise = TestSignals::whiteNoise (0.2, length, 9);
    for (int i = 0; i < length; ++i)
        swelling[(size_t) i] = (swelling[(size_t) i] + noise[(size_t) i]) * (float) (0.25 * (0.02 + std::pow (std::sin (2.0e-5 * i), 4.0)));
    swelling[length - 100] = std::numeric_limits<float>::quiet_NaN(); // never a reading (late: the loudness stays finite)
    const auto burst = TestSignals::sine (rate, 11025.0, 0.9, length, 0.7);
    std::vector<float> late ((size_t) length, 0.0f); // the loudest moment near the end, between samples
    for (int i = length - 3000; i < length - 2000; ++i)
        late[(size_t) i] = burst[(size_t) i];

    for (const auto& audio : { toBuffer ({ swelling }), toBuffer ({ swelling, late }) })
    {
        SCOPED_TRACE (audio.getNumChannels());
        SignalMeasurement traced, untraced;
        traced.prepare (rate, audio.getNumChannels(), length, true);
        untraced.prepare (rate, audio.getNumChannels(), length, false);
        TruePeakMeter everySample;
        everySample.prepare (audio.getNumChannels());
        for (int start = 0, block = 1; start < length; start += block, block = block * 5 % 7001 + 29)
        {
            const auto n = std::min (block, length - start);
            traced.process (audio, start, n);
            untraced.process (audio, start, n);
            everySample.process (audio, start, n);
        }
        EXPECT_EQ (untraced.truePeakDb(), traced.truePeakDb());
        EXPECT_EQ (untraced.truePeakDb(), toDecibels (everySample.truePeak()));
        EXPECT_GT (untraced.truePeakDb(), untraced.samplePeakDb() + 0.1);
        EXPECT_EQ (untraced.integratedLufs(), traced.integratedLufs());
        EXPECT_EQ (untraced.loudnessRangeLu(), traced.loudnessRangeLu());
        EXPECT_EQ (untraced.samplePeakDb(), traced.samplePeakDb());
        EXPECT_EQ (untraced.rmsDb(), traced.rmsDb());
        EXPECT_EQ (untraced.noiseFloorDb(), traced.noiseFloorDb());
        EXPECT_TRUE (untraced.trace().truePeakDb.empty());
    }
}
