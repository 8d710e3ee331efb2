/*
 * Checks the de-esser from outside: what it does to the audio, the reduction it reports and the
 * filter coefficients it designs. The helpers build a unit with its settings given before prepare,
 * then push audio through it in place, block by block. The results are held against the input, an
 * independently computed filter or a second unit. The output lags by the lookahead, so comparisons
 * with the input shift their index by that many samples. The last test goes through the whole
 * processor instead and reads the meter.
 */
#include "dsp/DeEsser.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using Settings = DeEsser::Settings; // enabled, listen, freqHz, amount, width
constexpr Settings kFullCutAt7k { true, false, 7000.0f, 1.0f, 0.65f };

// Returned by value, so DeEsser has to stay movable or copyable.
DeEsser makeDeEsser (double rate, int channels, const Settings& s)
{
    DeEsser d;
    d.setSettings (s);
    d.prepare (rate, channels);
    return d;
}

// Runs `audio` through the de-esser in blocks; returns the largest published reduction.
float processInBlocks (DeEsser& d, juce::AudioBuffer<float>& audio, int block)
{
    // Starting at 0 means a run without any cut returns exactly 0, which the tests for no cut
    // compare without tolerance.
    float largest = 0.0f;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        // The last block is shortened to what is left, so any block size from 1 up works.
        const auto n = std::min (block, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        d.process (view);
        largest = std::max (largest, d.getGainReductionDb());
    }
    return largest;
}

juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right)
{
    // The length comes from the left signal, so the right one must be just as long.
    juce::AudioBuffer<float> b (2, (int) left.size());
    b.copyFrom (0, 0, left.data(), (int) left.size());
    b.copyFrom (1, 0, right.data(), (int) right.size());
    return b;
}

// A vowel-like tone: harmonics of 140 Hz up to 2 kHz falling 6 dB per octave,
// with a 20 ms raised-cosine onset as a voice has (a hard step is a click, not a vowel).
std::vector<float> lowVowel (double rate, double rmsTarget, int numSamples)
{
    std::vector<double> v ((size_t) numSamples, 0.0);
    // At 140 Hz the loop ends with h = 14, at 1960 Hz. Dividing by h gives the 6 dB per octave
    // slope, and the phase offset of 0.7 h keeps the harmonics from all starting in step.
    for (int h = 1; 140.0 * h <= 2000.0; ++h)
        for (int i = 0; i < numSamples; ++i)
            v[(size_t) i] += std::sin (2.0 * std::numbers::pi * 140.0 * h * i / rate + 0.7 * h) / h;
    double sum = 0.0;
    for (auto x : v)
        sum += x * x;
    // The scale is taken before the onset is applied, so the steady part meets the RMS target and
    // the whole signal lies slightly below it.
    const auto scale = rmsTarget / std::sqrt (sum / numSamples);
    const auto onset = (int) (0.02 * rate);
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // At 48 kHz the onset is 960 samples: the fade is 0 at sample 0, 0.5 at 480 and 1 from 960
        // on.
        const auto fade = i < onset ? 0.5 - 0.5 * std::cos (std::numbers::pi * i / onset) : 1.0;
        out[(size_t) i] = (float) (v[(size_t) i] * scale * fade);
    }
    return out;
}

// Cookbook band-pass alpha / (1 + alpha) and peaking a2 at 0 dB, from first principles.
double bandPassB0 (double rate, double f, double q)
{
    // For 48 kHz, 6000 Hz and q = 2.1375 alpha is 0.1654, which gives b0 = 0.1419.
    const auto alpha = std::sin (2.0 * std::numbers::pi * f / rate) / (2.0 * q);
    return alpha / (1.0 + alpha);
}
double flatBellA2 (double rate, double f, double q)
{
    // At 0 dB the bell's gain factor is 1, so numerator and denominator share the same alpha and
    // a2 depends on frequency and q alone. For 48 kHz, 6000 Hz and q = 2.85 it is 0.7793.
    const auto alpha = std::sin (2.0 * std::numbers::pi * f / rate) / (2.0 * q);
    return (1.0 - alpha) / (1.0 + alpha);
}
} // namespace

TEST (DeEsser, AmountZeroNeverCutsButDelaysByExactlyTheLookahead)
{
    const struct
    {
        double rate;
        int expectedLookahead; // 1.5 ms of samples, rounded
    } cases[] = { { 22050.0, 33 }, { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.rate);
        auto d = makeDeEsser (tc.rate, 2, { true, false, 7000.0f, 0.0f, 0.65f });
        ASSERT_EQ (d.getLookaheadSamples(), tc.expectedLookahead);
        EXPECT_EQ (DeEsser::lookaheadSamplesFor (tc.rate), tc.expectedLookahead); // what the chain's latency adds

        // A loud sibilant-like input that any non-zero amount would cut.
        const auto n = (int) tc.rate / 2;
        const auto left = TestSignals::sine (tc.rate, 7000.0, 0.3, n);
        const auto right = TestSignals::whiteNoise (0.3, n);
        auto audio = stereo (left, right);
        EXPECT_EQ (processInBlocks (d, audio, 97), 0.0f);

        const auto L = tc.expectedLookahead;
        for (int i = 0; i < n; ++i)
        {
            // Exact equality holds only if the flat bell changes no bit of the signal. The first L
            // samples are zero because the delay starts out empty.
            ASSERT_EQ (audio.getSample (0, i), i < L ? 0.0f : left[(size_t) (i - L)]) << i;
            ASSERT_EQ (audio.getSample (1, i), i < L ? 0.0f : right[(size_t) (i - L)]) << i;
        }
    }
    // Where 1.5 ms lands on half a sample (13.5) the half rounds up.
    EXPECT_EQ (DeEsser::lookaheadSamplesFor (9000.0), 14);
}

// Off until its mix reads 0, the de-esser rests as a pure delay; switched on again on a
// steady sibilant it waits out its warm-up at mix 0, then cuts like one that stayed on.
TEST (DeEsser, SwitchingBackOnFromRestCutsLikeOneThatStayedOn)
{
    juce::ScopedNoDenormals noDenormals; // as in the chain
    constexpr double rate = 48000.0;
    // Four seconds in all: off from just after sample 1000, on again at 2 s, which leaves long
    // stretches for resting and for settling afterwards.
    const int length = (int) (4.0 * rate), offAt = 1000, onAt = (int) (2.0 * rate);
    auto hiss = TestSignals::sine (rate, 7000.0, 0.3, length);
    const auto noise = TestSignals::whiteNoise (0.05, length);
    // The gain swings between 0 and 1 about every 21000 samples (0.44 s), so the cut keeps moving,
    // and the added noise brings the peak to at most 0.35.
    for (int i = 0; i < length; ++i)
        hiss[(size_t) i] = hiss[(size_t) i] * (float) (0.5 + 0.5 * std::sin (i * 3.0e-4)) + noise[(size_t) i];

    for (const int block : { 1, 64, 511 })
    {
        SCOPED_TRACE (block);
        auto stayed = makeDeEsser (rate, 2, kFullCutAt7k);
        auto cycled = makeDeEsser (rate, 2, kFullCutAt7k);
        auto a = stereo (hiss, hiss), b = stereo (hiss, hiss);
        float stayedCut = 0.0f, cycledCut = 0.0f;
        for (int start = 0; start < length; start += block)
        {
            const auto n = std::min (block, length - start);
            juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, start, n), vb (b.getArrayOfWritePointers(), 2, start, n);
            // Settings change only at a block start, so the real switching points depend on the
            // block size.
            cycled.setSettings ({ start < offAt || start >= onAt, false, 7000.0f, 1.0f, 0.65f });
            stayed.process (va);
            cycled.process (vb);
            // The peak cuts are collected only from one second after the switch, once the warm-up
            // and the differing histories have had time to fade.
            if (start >= onAt + (int) rate)
            {
                stayedCut = std::max (stayedCut, stayed.getGainReductionDb());
                cycledCut = std::max (cycledCut, cycled.getGainReductionDb());
            }
        }
        const auto delay = cycled.getLookaheadSamples();
        // The first block start at or after `onAt`. With blocks of 511, 96000 % 511 is 443, so the
        // unit wakes 68 samples later, at 96068; with blocks of 1 or 64 it wakes at 96000 itself.
        const auto wakesAt = onAt + ((block - onAt % block) % block);
        for (int c = 0; c < 2; ++c)
        {
            // Begins 0.2 s before the switch, when the unit has long been at rest, and runs to the
            // end of the warm-up. Equality is exact here because both phases must give the plain
            // delayed input.
            for (int i = onAt - (int) (0.2 * rate); i < wakesAt + (int) (DeEsser::kWarmUpSeconds * rate); ++i)
                ASSERT_EQ (b.getSample (c, i), hiss[(size_t) (i - delay)]) << "resting or warming up, sample " << i;
            // The bell redesigns in 0.02 dB steps, so two histories may hold cuts that far apart
            // (0.02 dB of the 0.35 peak is 8e-4).
            for (int i = onAt + (int) rate; i < length; ++i)
                ASSERT_NEAR (b.getSample (c, i), a.getSample (c, i), 1.5e-3f) << "back on, sample " << i;
        }
        // Without a real cut in the unit that stayed on, the comparisons above would also hold for
        // a de-esser that does nothing.
        EXPECT_GT (stayedCut, 3.0f);
        EXPECT_NEAR (cycledCut, stayedCut, 0.01f);
    }
}

TEST (DeEsser, ListenGivesTheMonoBandSignalOnlyWhileOn)
{
    constexpr double rate = 48000.0;
    constexpr float freq = 6500.0f, width = 0.65f;
    const auto n = 12000;
    const auto left = TestSignals::whiteNoise (0.2, n, 7);
    const auto right = TestSignals::sine (rate, 300.0, 0.25, n);

    // Independent side chain: mono sum through two band-passes with Q' = 0.75 q.
    const auto bandQ = std::clamp (0.75 * (4.5 - 3.3 * width), 1.1, 2.8);
    // Width 0.65 gives q = 2.355 and a band q of 1.766, inside the clamp. The two filters run in
    // series, each with a single channel because the sum is mono.
    Biquad bp1, bp2;
    bp1.prepare (1);
    bp2.prepare (1);
    bp1.setCoefficients (BiquadCoefficients::bandPass (rate, freq, bandQ));
    bp2.setCoefficients (BiquadCoefficients::bandPass (rate, freq, bandQ));
    std::vector<float> band ((size_t) n);
    for (int i = 0; i < n; ++i)
        band[(size_t) i] = bp2.processSample (0, bp1.processSample (0, (left[(size_t) i] + right[(size_t) i]) * 0.5f));

    const struct
    {
        // Listening takes effect only while the module is on; switched off, the unit passes the
        // delayed input whatever `listen` says.
        bool on, listen, expectBand;
    } cases[] = { { true, true, true }, { true, false, false }, { false, true, false }, { false, false, false } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "on " << tc.on << " listen " << tc.listen);
        // Amount 0: the bell stays flat, so the normal path is the delayed input.
        auto d = makeDeEsser (rate, 2, { tc.on, tc.listen, freq, 0.0f, width });
        auto audio = stereo (left, right);
        processInBlocks (d, audio, 256);
        const auto L = d.getLookaheadSamples();
        for (int i = L; i < n; ++i)
        {
            // The band signal is delayed by the lookahead too, so both expectations use the same
            // shifted index.
            const auto j = (size_t) (i - L);
            ASSERT_NEAR (audio.getSample (0, i), tc.expectBand ? band[j] : left[j], 1.0e-6f) << i;
            ASSERT_NEAR (audio.getSample (1, i), tc.expectBand ? band[j] : right[j], 1.0e-6f) << i;
        }
    }
}

TEST (DeEsser, SibilantSineReachesTheFullCut)
{
    constexpr double rate = 48000.0;
    const auto n = 24000;
    const auto tone = TestSignals::sine (rate, 7000.0, 0.1, n); // -20 dBFS

    auto d = makeDeEsser (rate, 2, { true, false, 7000.0f, 1.0f, 0.65f });
    auto audio = TestSignals::toBuffer (tone, 2);
    processInBlocks (d, audio, 512);
    // Read after the last block, half a second into a steady tone, when the cut has settled at its
    // full 14 dB.
    EXPECT_NEAR (d.getGainReductionDb(), 14.0f, 0.01f);
    // A peaking bell cut by g dB passes its centre frequency g dB down.
    const auto tail = 4800;
    // The last 4800 samples are 100 ms, or 700 whole cycles of 7 kHz, so the lookahead shift
    // between input and output does not alter the RMS.
    for (int c = 0; c < 2; ++c)
    {
        const auto outDb = TestSignals::toDb (TestSignals::rms (audio.getReadPointer (c) + n - tail, tail));
        const auto inDb = TestSignals::toDb (TestSignals::rms (tone.data() + n - tail, tail));
        EXPECT_NEAR (outDb - inDb, -14.0, 0.05) << c;
    }

    // Under 40 Hz rumble the signal crosses zero rarely; a band louder than the body still cuts.
    const auto rumble = TestSignals::sine (rate, 40.0, 0.5, n);
    std::vector<float> mixed ((size_t) n);
    for (int i = 0; i < n; ++i)
        mixed[(size_t) i] = tone[(size_t) i] + rumble[(size_t) i];
    auto e = makeDeEsser (rate, 2, { true, false, 7000.0f, 1.0f, 0.65f });
    auto withRumble = TestSignals::toBuffer (mixed, 2);
    processInBlocks (e, withRumble, 512);
    // Shows that the rumble really hides the tone from the crossing count: the limit is 0.092 per
    // sample, while a 7 kHz sine alone crosses 0.29 times per sample. The full cut below must
    // therefore come from the band level.
    EXPECT_LT (e.getZeroCrossRate(), 4400.0 / rate);
    EXPECT_NEAR (e.getGainReductionDb(), 14.0f, 0.01f);
}

TEST (DeEsser, LowVowelAtTheSameLevelIsNotCut)
{
    constexpr double rate = 48000.0;
    for (const auto freq : { 5000.0f, 7000.0f, 9000.0f })
    {
        SCOPED_TRACE (freq);
        auto d = makeDeEsser (rate, 2, { true, false, freq, 1.0f, 0.65f });
        const auto n = 24000;
        const auto vowel = lowVowel (rate, 0.1 / std::sqrt (2.0), n); // the RMS of a -20 dBFS sine
        auto audio = TestSignals::toBuffer (vowel, 2);
        EXPECT_EQ (processInBlocks (d, audio, 512), 0.0f);

        const auto L = d.getLookaheadSamples();
        // Any cut, however small, would change the samples, so equality also proves that the bell
        // stayed flat between the published readings.
        for (int i = L; i < n; ++i)
            ASSERT_EQ (audio.getSample (0, i), vowel[(size_t) (i - L)]) << i;
    }
}

TEST (DeEsser, WidthMapsToBellAndBandQ)
{
    constexpr double rate = 48000.0;
    // The bell's q is 4.5 - 3.3 width, held to 1.0 to 4.5, and the band's is 0.75 of that, held to
    // 1.1 to 2.8. Width 0.5 gives 2.85 and 2.1375; width 0 gives 4.5 and 3.375, limited to 2.8;
    // width 1.2 gives 0.54, limited to 1.0.
    const struct
    {
        float width;
        double q, bandQ;
    } cases[] = { { 0.0f, 4.5, 2.8 }, { 1.0f, 1.2, 1.1 }, { 0.5f, 2.85, 2.1375 }, { 1.2f, 1.0, 1.1 }, { -1.0f, 4.5, 2.8 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.width);
        auto d = makeDeEsser (rate, 2, { true, false, 6000.0f, 0.5f, tc.width });
        EXPECT_NEAR (d.getBellQ(), tc.q, 1.0e-5);
        EXPECT_NEAR (d.getSideChainBandPass (0).getCoefficients().b0, bandPassB0 (rate, 6000.0, tc.bandQ), 1.0e-6);
        EXPECT_NEAR (d.getSideChainBandPass (1).getCoefficients().b0, bandPassB0 (rate, 6000.0, tc.bandQ), 1.0e-6);
        // No audio has run yet, so the bell still has its 0 dB design and the flat formula
        // applies.
        EXPECT_NEAR (d.getBell().getCoefficients().a2, flatBellA2 (rate, 6000.0, tc.q), 1.0e-6);
    }
}

TEST (DeEsser, RedesignsOnlyOnMovesAboveTheSteps)
{
    constexpr double rate = 48000.0;
    // Moves start from 6000 Hz and width 0.65. Half a hertz either way keeps the design and 0.6 Hz
    // renews it; for q the step lies between 0.009 and 0.011. Dividing by 3.3 turns a q move into
    // a width move.
    const struct
    {
        float freqHz, width;
        bool redesigns;
    } cases[] = {
        { 6000.5f, 0.65f, false }, { 5999.5f, 0.65f, false }, { 6000.6f, 0.65f, true }, { 6000.0f, 0.65f + 0.009f / 3.3f, false }, // q moves by 0.009
        { 6000.0f, 0.65f + 0.011f / 3.3f, true },                                                                                  // q moves by 0.011
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << tc.freqHz << " Hz, width " << tc.width);
        // A fresh unit for each case, so that every move is measured from the same starting
        // design.
        auto d = makeDeEsser (rate, 2, { true, false, 6000.0f, 0.5f, 0.65f });
        const auto before = d.getSideChainBandPass (0).getCoefficients();
        const auto bellBefore = d.getBell().getCoefficients();
        d.setSettings ({ true, false, tc.freqHz, 0.5f, tc.width });
        const auto after = d.getSideChainBandPass (0).getCoefficients();
        EXPECT_EQ (after.b0 != before.b0 || after.a1 != before.a1, tc.redesigns);
        EXPECT_EQ (d.getBell().getCoefficients().a2 != bellBefore.a2 || d.getBell().getCoefficients().a1 != bellBefore.a1, tc.redesigns);
    }

    // Out-of-range settings act as the range limits.
    auto d = makeDeEsser (rate, 2, { true, false, 20000.0f, 3.0f, 0.65f });
    EXPECT_EQ (d.getSettings().freqHz, 11000.0f);
    EXPECT_EQ (d.getSettings().amount, 1.0f);
    d.setSettings ({ true, false, 100.0f, -1.0f, 0.65f });
    EXPECT_EQ (d.getSettings().freqHz, 2500.0f);
    EXPECT_EQ (d.getSettings().amount, 0.0f);
}

TEST (DeEsser, ElevenKilohertzAt22kStaysStableAndBounded)
{
    constexpr double rate = 22050.0;
    const auto n = (int) rate;
    std::vector<float> input ((size_t) n);
    const auto noise = TestSignals::whiteNoise (0.5, n);
    // 9900 Hz lies close to the 9922.5 Hz where the band ends up at this rate, so the tone drives
    // the cut hard.
    const auto tone = TestSignals::sine (rate, 9900.0, 0.4, n);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = noise[(size_t) i] + tone[(size_t) i];

    for (const auto width : { 0.0f, 1.0f })
        for (const auto listen : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "width " << width << " listen " << listen);
            auto d = makeDeEsser (rate, 2, { true, listen, 11000.0f, 1.0f, width });
            // The band sits at the design limit, 0.45 of the rate, with poles inside the unit circle.
            EXPECT_NEAR (d.getSideChainBandPass (0).magnitudeAt (rate, 0.45 * rate), 1.0, 1.0e-9);
            // a2 is the product of the two poles, for a complex pair their squared radius, so a
            // magnitude of 1 or more would mean a pole on or outside the unit circle.
            EXPECT_LT (std::abs (d.getSideChainBandPass (0).getCoefficients().a2), 1.0);
            EXPECT_LT (std::abs (d.getBell().getCoefficients().a2), 1.0);

            auto audio = TestSignals::toBuffer (input, 2);
            const auto largest = processInBlocks (d, audio, 512);
            EXPECT_TRUE (TestSignals::allFinite (audio));
            EXPECT_LE (largest, DeEsser::kMaxCutDb + 1.0e-4f);
            EXPECT_LT (TestSignals::peak (audio.getReadPointer (0), n), 2.0);
            // The bell, too, is centred at the design limit.
            ASSERT_GT (d.getBellCutDb(), 1.0);
            // The cut in dB becomes a linear gain, so 6 dB is about 0.5. The assertion before it
            // matters, since a flat bell has gain 1 at every frequency and would say nothing about
            // its centre.
            EXPECT_NEAR (d.getBell().magnitudeAt (rate, 0.45 * rate), std::pow (10.0, -d.getBellCutDb() / 20.0), 1.0e-6);
        }
}

TEST (DeEsser, ChainPublishesTheReductionWhileMasterAndModuleAreOn)
{
    ProcessorHarness h;
    h.setParameter ("deessOn", 1.0f);
    h.setParameter ("deessFreq", 7000.0f);
    h.setParameter ("deessAmount", 1.0f);
    auto audio = TestSignals::toBuffer (TestSignals::sine (48000.0, 7000.0, 0.1, 24000), 2);
    h.process (audio);
    // The same tone and settings as in the direct test, so the meter must show the same full cut.
    EXPECT_NEAR (h.processor.meters.snapshot().deessDb, 14.0f, 0.01f);

    h.setParameter ("masterActive", 0.0f);
    h.process (audio);
    EXPECT_EQ (h.processor.meters.snapshot().deessDb, 0.0f);

    // The master goes back on first, so the zero that follows can only come from the module's own
    // switch.
    h.setParameter ("masterActive", 1.0f);
    h.setParameter ("deessOn", 0.0f);
    h.process (audio);
    EXPECT_EQ (h.processor.meters.snapshot().deessDb, 0.0f);
}
