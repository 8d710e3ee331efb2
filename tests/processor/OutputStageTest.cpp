#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"
#include "support/TruePeakChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The delivery ceiling of the default "ceiling" of -1 dB, as the checks state it.
constexpr double kMinusOneDbCeiling = 0.89125;

// A processor whose modules before the output stage are switched off, so what
// reaches the output stage is the input delayed by the rest of the chain.
struct OutputStageChain
{
    explicit OutputStageChain (double rate = 48000.0)
        : harness (rate)
    {
        for (const auto* id : { "declickOn", "denoiseOn", "eqOn", "auto", "gateOn", "deessOn" })
            harness.setParameter (id, 0.0f);
    }

    // Settings read at prepare (the output switch) take effect without a fade, as after a host restart.
    void prepareAgain() { harness.processor.prepareToPlay (harness.rate, harness.block); }

    // Both channels must have the same length, since the buffer is sized from the left one. The
    // result is as long as the input and starts with the latency, so the last latency() input
    // samples are still inside the chain when it returns.
    juce::AudioBuffer<float> process (const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> audio (2, (int) left.size());
        audio.copyFrom (0, 0, left.data(), (int) left.size());
        audio.copyFrom (1, 0, right.data(), (int) right.size());
        harness.process (audio);
        return audio;
    }

    int latency() const { return harness.processor.getLatencySamples(); }
    // The reduction is a positive number of dB, and exactly 0 when the limiter is not reporting
    // any.
    float limiterReductionDb() const { return harness.processor.meters.snapshot().limiterDb; }

    // Declared before the harness because members are built in this order and destroyed in
    // reverse, so the JUCE runtime exists for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ProcessorHarness harness;
};

// At 48000 Hz and 100 Hz the half period is 240 samples: 0 to 239 are positive, 240 to 479
// negative. A half period that is not whole is not rounded, so no drift builds up: at 44100 Hz and
// 180 Hz it is 122.5, and the runs alternate between 123 and 122 samples.
std::vector<float> square (double rate, double frequencyHz, float amplitude, int numSamples)
{
    std::vector<float> v ((size_t) numSamples);
    const auto halfPeriod = rate / frequencyHz / 2.0;
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = ((int) (i / halfPeriod) % 2 == 0) ? amplitude : -amplitude;
    return v;
}

std::vector<float> scaled (std::vector<float> v, float gain)
{
    for (auto& x : v)
        x *= gain;
    return v;
}

// This is the fold that the mono check is expected to make of two sides that both carry signal.
std::vector<float> average (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> v (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        v[i] = 0.5f * (a[i] + b[i]);
    return v;
}

// Largest difference between output channel c, aligned by the latency, and `expected`, from sample `from` on.
double largestError (const juce::AudioBuffer<float>& out, int c, const std::vector<float>& expected, int latency, int from = 0)
{
    // The loop ends with the output, so the last `latency` samples of `expected`, which have not
    // left the chain yet, are not compared.
    double error = 0.0;
    for (int k = from; k + latency < out.getNumSamples(); ++k)
        error = std::max (error, (double) std::abs (out.getSample (c, k + latency) - expected[(size_t) k]));
    return error;
}
} // namespace

TEST (OutputStage, FullScaleSquareStaysUnderTheCeilingAtEverySpeed)
{
    // A square overshoots between its edge samples: the band-limited reconstruction of a
    // sampled edge from -1 to 1 peaks at 4 / pi halfway between its first two samples.
    const auto expectedReductionDb = 20.0 * std::log10 (4.0 / juce::MathConstants<double>::pi) + 1.0;
    for (int speed = 0; speed < 3; ++speed)
    {
        OutputStageChain chain;
        chain.harness.setParameter ("limiterSpeed", (float) speed);
        const auto sq = square (chain.harness.rate, 100.0, 1.0f, 48000);
        const auto out = chain.process (sq, sq);
        for (int c = 0; c < 2; ++c)
            EXPECT_LE (TestSignals::peak (out.getReadPointer (c), out.getNumSamples()), kMinusOneDbCeiling) << "speed " << speed;
        // The estimate reads the overshoot, aims 0.01 dB under the ceiling, and the meter's
        // short phases read a sampled edge a few hundredths of a dB higher still.
        EXPECT_GE (chain.limiterReductionDb(), expectedReductionDb) << "speed " << speed;
        EXPECT_LE (chain.limiterReductionDb(), expectedReductionDb + 0.06) << "speed " << speed;
    }
}

// The whole chain with default settings, judged by the renderer's own true-peak meter (what
// the delivery report reads), by libebur128's and by an accurate eight times oversampled
// reconstruction (for what lies below 0.45 of the rate).
TEST (OutputStage, TruePeakOfHardSignalsStaysAtTheCeilingWithDefaultSettings)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto ceilingDb : { -1.0f, -3.0f })
        {
            auto signals = TruePeakChecks::hardSignals (rate);
            signals.push_back ({ "demo voice as recorded", TruePeakChecks::demoVoice() });
            for (const auto& s : signals)
            {
                ASSERT_FALSE (s.samples.empty()) << s.what;
                ProcessorHarness harness (rate);
                harness.setParameter ("ceiling", ceilingDb);
                auto audio = TestSignals::toBuffer (s.samples, 2);
                harness.process (audio);
                const auto what = s.what + " at " + std::to_string ((int) rate) + " Hz, ceiling " + std::to_string ((int) ceilingDb);
                EXPECT_LE (TruePeakChecks::productMeterDb (audio), ceilingDb) << what;
                EXPECT_LE (TruePeakChecks::truePeakDb (audio, rate), ceilingDb + 0.1) << what;
                if (s.bandLimited)
                {
                    EXPECT_LE (TruePeakChecks::oversampledPeakDb (audio), ceilingDb + 0.05) << what;
                }
            }
        }
}

TEST (OutputStage, LimiterSpeedSetsTheRecovery)
{
    // After one loud click the gain recovers as a one-pole with the speed's fast time.
    const struct
    {
        int speed;
        // The times do not follow the order of the settings: 1 is the fastest and 2 the slowest.
        double tauMs;
    } cases[] = { { 0, 35.0 }, { 1, 18.0 }, { 2, 65.0 } };
    for (const auto& c : cases)
    {
        OutputStageChain chain;
        chain.harness.setParameter ("ceiling", -6.0f);
        chain.harness.setParameter ("limiterSpeed", (float) c.speed);
        // The steady 0.01 lies far below the ceiling of about 0.5 and never calls for limiting
        // itself, so the output divided by 0.01 reads the gain directly.
        std::vector<float> probe (24000, 0.01f);
        constexpr int click = 4800;
        probe[click] = 1.0f;
        const auto out = chain.process (probe, probe);

        // The click of 1.0 has to come down to 10^(-6/20) = 0.501. One time constant later a
        // one-pole has 1 / e of the way still to go, so the gain should be 1 - 0.499 / 2.718 =
        // 0.816.
        const auto required = std::pow (10.0, -6.0 / 20.0);
        // At 48 samples per millisecond, speed 0 is read 35 * 48 = 1680 samples into the recovery,
        // at input sample 4800 + 2 + 1680 = 6482.
        const auto k = click + 2 + (int) std::round (c.tauMs * 48.0);
        const auto gain = out.getSample (0, k + chain.latency()) / 0.01;
        EXPECT_NEAR (gain, 1.0 - (1.0 - required) / std::exp (1.0), 0.004) << "speed " << c.speed;
    }
}

TEST (OutputStage, AtEveryRateOffIsThePureDelayAndOnIsBounded)
{
    for (const auto rate : { 16000.0, 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        const auto n = (int) rate;
        // The input goes beyond full scale on purpose: with the stage off it has to pass without
        // being clipped, and with the stage on it has to be limited.
        const auto left = TestSignals::whiteNoise (1.5, n, 11);
        auto right = square (rate, 180.0, 1.0f, n);
        const auto rightNoise = TestSignals::whiteNoise (0.8, n, 12);
        for (size_t i = 0; i < right.size(); ++i)
            right[i] += rightNoise[i];

        {
            // Trim, clip and mono check do nothing while the output stage is off.
            OutputStageChain chain (rate);
            chain.harness.setParameter ("outputOn", 0.0f);
            chain.harness.setParameter ("outputTrim", 6.0f);
            chain.harness.setParameter ("monoCheck", 1.0f);
            chain.harness.setParameter ("ceiling", -6.0f);
            chain.prepareAgain();
            const auto out = chain.process (left, right);
            const auto settled = n / 4; // lets any other module's switch-off fade finish
            // The expected error is exactly 0, so the path must be a plain copy by whole samples;
            // even a gain of 1 with rounding would fail.
            EXPECT_EQ (largestError (out, 0, left, chain.latency(), settled), 0.0) << rate;
            EXPECT_EQ (largestError (out, 1, right, chain.latency(), settled), 0.0) << rate;
            EXPECT_EQ (chain.limiterReductionDb(), 0.0f) << rate;
        }
        {
            OutputStageChain chain (rate);
            // The square alone asks for 7 dB: 6 from the trim and 1 for the ceiling below full
            // scale. The check for more than 6 dB therefore holds at each rate.
            chain.harness.setParameter ("outputTrim", 6.0f);
            const auto out = chain.process (left, right);
            EXPECT_TRUE (TestSignals::allFinite (out)) << rate;
            for (int c = 0; c < 2; ++c)
                EXPECT_LE (TestSignals::peak (out.getReadPointer (c), n), kMinusOneDbCeiling) << rate << ", channel " << c;
            EXPECT_GT (chain.limiterReductionDb(), 6.0f) << rate;
        }
    }
}

TEST (OutputStage, TrimActsBeforeTheLimiter)
{
    const auto ceiling = (float) std::pow (10.0, -1.0 / 20.0);
    const auto sineAtCeiling = TestSignals::sine (48000.0, 100.0, ceiling, 48000);
    struct Case
    {
        const char* what;
        float trimDb;
        bool outputOn;
    };
    const Case cases[] = { { "+6 dB on a voice at the ceiling", 6.0f, true },
                           { "-6 dB", -6.0f, true },
                           { "+6 dB with the output stage off", 6.0f, false } };
    for (const auto& c : cases)
    {
        OutputStageChain chain;
        chain.harness.setParameter ("outputTrim", c.trimDb);
        chain.harness.setParameter ("outputOn", c.outputOn ? 1.0f : 0.0f);
        // The error is measured from the first sample on, so the switch and the trim must already
        // be in force there and not fade in.
        chain.prepareAgain();
        const auto out = chain.process (sineAtCeiling, sineAtCeiling);
        const auto settled = 24000;
        // The level is measured over the second half only, after the limiter has settled on the
        // sine.
        const auto steady = out.getNumSamples() - settled;

        // Trimmed by 6 dB the sine would peak at 1.78, and the limiter brings it back to 0.891, an
        // RMS level of about -4.0 dB. A trim behind the limiter would leave it 6 dB higher and
        // fail both checks.
        if (c.trimDb > 0.0f && c.outputOn)
        {
            // The limiter takes the 6 dB back: the sine keeps its level at the ceiling (peak / sqrt 2).
            EXPECT_NEAR (TestSignals::toDb (TestSignals::rms (out.getReadPointer (0) + settled, steady)),
                         TestSignals::toDb (ceiling / std::sqrt (2.0)), 0.5)
                << c.what;
            EXPECT_LE (TestSignals::peak (out.getReadPointer (0), out.getNumSamples()), kMinusOneDbCeiling) << c.what;
        }
        else
        {
            // At -6 dB the sine peaks at 0.447, well under the ceiling, so the limiter stays idle
            // and the output is the scaled input. With the stage off the trim must not act, hence
            // a gain of 1.
            const auto expectedGain = c.outputOn ? (float) std::pow (10.0, c.trimDb / 20.0) : 1.0f;
            EXPECT_LT (largestError (out, 0, scaled (sineAtCeiling, expectedGain), chain.latency()), 1.0e-6) << c.what;
        }
    }
}

TEST (OutputStage, MonoCheckFoldsTheChannels)
{
    // Both voices, and their average, stay far below the ceiling, so the limiter leaves them alone
    // and the fold can be checked sample by sample.
    const auto voiceL = TestSignals::sine (48000.0, 220.0, 0.3, 24000);
    const auto voiceR = TestSignals::sine (48000.0, 347.0, 0.25, 24000);
    const std::vector<float> silence (voiceL.size(), 0.0f);
    const auto hiss = TestSignals::whiteNoise (0.000005, 24000); // below the one-sided threshold
    const auto both = average (voiceL, voiceR);

    struct Case
    {
        const char* what;
        bool monoCheck, outputOn;
        // The four signals are references to the vectors above and not copies.
        const std::vector<float>& inL;
        const std::vector<float>& inR;
        const std::vector<float>& outL;
        const std::vector<float>& outR;
        double tolerance = 1.0e-7;
    };
    // A plain average would halve a voice that sits on one side, from 0.3 to 0.15, so the first
    // three cases fail if the fold does not treat an empty side separately. In the hiss case half
    // of 0.000005 is 2.5e-6, which is why its tolerance is 3.0e-6.
    const Case cases[] = {
        { "hard left is copied to the right at full level", true, true, voiceL, silence, voiceL, voiceL },
        { "hard right is copied to the left", true, true, silence, voiceR, voiceR, voiceR },
        // The voice's first sample is exactly 0: with both sides under the silence level there
        // the fold averages, half the hiss away from the voice.
        { "a side with only hiss counts as empty", true, true, voiceL, hiss, voiceL, voiceL, 3.0e-6 },
        { "balanced stereo is averaged", true, true, voiceL, voiceR, both, both },
        { "off leaves the channels", false, true, voiceL, voiceR, voiceL, voiceR },
        { "no effect while the output stage is off", true, false, voiceL, silence, voiceL, silence },
    };
    for (const auto& c : cases)
    {
        OutputStageChain chain;
        chain.harness.setParameter ("monoCheck", c.monoCheck ? 1.0f : 0.0f);
        chain.harness.setParameter ("outputOn", c.outputOn ? 1.0f : 0.0f);
        chain.prepareAgain();
        const auto out = chain.process (c.inL, c.inR);
        EXPECT_LT (largestError (out, 0, c.outL, chain.latency()), c.tolerance) << c.what;
        EXPECT_LT (largestError (out, 1, c.outR, chain.latency()), c.tolerance) << c.what;
    }
}

TEST (OutputStage, PublishesTheReductionOnlyWhileActive)
{
    struct Case
    {
        bool outputOn, masterActive, expectReduction;
    };
    // Either switch alone must silence the reading, and it must then be exactly 0 even though the
    // input is loud enough to need more than 6 dB of reduction.
    const Case cases[] = { { true, true, true }, { false, true, false }, { true, false, false } };
    const auto loud = TestSignals::whiteNoise (2.0, 24000);
    for (const auto& c : cases)
    {
        OutputStageChain chain;
        chain.harness.setParameter ("outputOn", c.outputOn ? 1.0f : 0.0f);
        chain.harness.setParameter ("masterActive", c.masterActive ? 1.0f : 0.0f);
        chain.process (loud, loud);
        const auto what = std::string ("outputOn ") + (c.outputOn ? "on" : "off") + ", master " + (c.masterActive ? "on" : "off");
        if (c.expectReduction)
            EXPECT_GT (chain.limiterReductionDb(), 6.0f) << what;
        else
            EXPECT_EQ (chain.limiterReductionDb(), 0.0f) << what;
    }
}

TEST (OutputStage, ResetClearsTheLookaheadAndTheReading)
{
    OutputStageChain chain;
    const auto loud = TestSignals::whiteNoise (2.0, 24000);
    chain.process (loud, loud);
    // Makes sure that there is a reading to clear, since the zero expected after the reset would
    // otherwise prove nothing.
    ASSERT_GT (chain.limiterReductionDb(), 0.0f);

    chain.harness.processor.reset();
    // Read before any further block runs, so the reset itself has to clear the meter.
    EXPECT_EQ (chain.limiterReductionDb(), 0.0f);
    // Loud samples left in the lookahead would come out first, ahead of this silence, so a single
    // one of them makes the peak differ from 0.
    const std::vector<float> silence (512, 0.0f);
    const auto out = chain.process (silence, silence);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (TestSignals::peak (out.getReadPointer (c), 512), 0.0) << c;
}
