#include "dsp/Compressor.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using TestSignals::toBuffer;

// A compressor prepared at `rate` for `channels` channels, the settings applied first.
Compressor makeCompressor (double rate, int channels, Compressor::Settings settings = {})
{
    Compressor comp;
    comp.setSettings (settings);
    comp.prepare (rate, channels);
    return comp;
}

Compressor::Settings withThreshold (float thresholdDb, float ratio = Compressor::Settings {}.ratio)
{
    Compressor::Settings s;
    s.thresholdDb = thresholdDb;
    s.ratio = ratio;
    return s;
}

// +a, -a, +a ...: sits at Nyquist, where the side-chain high-pass has unity gain,
// so the detector sees a constant |y| = a and its envelopes follow the textbook step.
std::vector<float> nyquistSquare (float amplitude, int numSamples)
{
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = (i % 2 == 0) ? amplitude : -amplitude;
    return v;
}

void processInBlocks (Compressor& comp, juce::AudioBuffer<float>& audio, int block)
{
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const auto n = std::min (block, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        comp.process (view);
    }
}
} // namespace

TEST (Compressor, LookaheadDelaysByExactlyFiveMillisecondsOnOrOff)
{
    struct Case
    {
        double rate;
        int expectedDelay;
    };
    // 5 ms rounded to the nearest sample.
    const Case cases[] = { { 44100.0, 221 }, { 48000.0, 240 }, { 96000.0, 480 }, { 4000.0, 240 } };

    for (const auto& c : cases)
        for (const bool enabled : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "rate " << c.rate << " enabled " << enabled);
            Compressor::Settings settings;
            settings.enabled = enabled;
            auto comp = makeCompressor (c.rate, 2, settings);
            ASSERT_EQ (comp.getLookaheadSamples(), c.expectedDelay);

            // A small impulse stays below the knee, so the enabled unit passes it at unity gain.
            std::vector<float> impulse (1000, 0.0f);
            impulse[3] = 0.01f;
            auto audio = toBuffer (impulse, 2);
            comp.process (audio);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 1000; ++i)
                    ASSERT_EQ (audio.getSample (ch, i), i == 3 + c.expectedDelay ? 0.01f : 0.0f) << "channel " << ch << " sample " << i;
        }
}

TEST (Compressor, SoftKneeGainCurveMatchesTextbookValues)
{
    Compressor comp;
    auto settings = withThreshold (-20.0f, 4.0f);
    settings.kneeDb = 8.0f;
    comp.setSettings (settings);

    // Quadratic knee from threshold - 4 to threshold + 4, slope (1/R - 1) above it.
    struct Case
    {
        float levelDb, expectedGainDb;
    };
    const Case cases[] = {
        { -40.0f, 0.0f },
        { -24.0f, 0.0f },
        { -22.0f, -4.0f * 0.75f / 16.0f },
        { -20.0f, -0.75f },
        { -16.0f, -3.0f },
        { -10.0f, -7.5f },
        { 0.0f, -15.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (comp.gainComputerDb (c.levelDb), c.expectedGainDb, 1.0e-5f) << "level " << c.levelDb;

    settings.kneeDb = 0.0f;
    comp.setSettings (settings);
    EXPECT_EQ (comp.gainComputerDb (-20.5f), 0.0f);
    EXPECT_NEAR (comp.gainComputerDb (-12.0f), -6.0f, 1.0e-5f);
}

// The gain the audio gets, not the curve's own function: settled detector levels on each
// side of the knee, in it and far above, with and without make-up, against the textbook
// quadratic knee (threshold -20 dB, ratio 4, knee 8 dB) at the detector's own level
// (0.7 RMS + 0.3 peak of its envelopes; the float mean square settles within 1e-4 of a
// steady power). A steady Nyquist square keeps the detector at its amplitude.
TEST (Compressor, AppliedGainFollowsTheCurveWithItsMakeUp)
{
    const auto textbookDb = [] (double levelDb) {
        const auto d = levelDb + 20.0;
        if (std::abs (d) <= 4.0)
            return -0.75 * (d + 4.0) * (d + 4.0) / 16.0;
        return d > 0.0 ? -0.75 * d : 0.0;
    };
    for (const auto makeupDb : { 0.0f, 3.0f })
        for (const auto levelDb : { -40.0f, -24.5f, -22.0f, -20.0f, -16.0f, -10.0f, 0.0f, 6.0f })
        {
            auto settings = withThreshold (-20.0f, 4.0f);
            settings.kneeDb = 8.0f;
            settings.makeupDb = makeupDb;
            auto comp = makeCompressor (48000.0, 1, settings);
            const auto amplitude = std::pow (10.0f, levelDb / 20.0f);
            auto audio = toBuffer (nyquistSquare (amplitude, 48000), 1);
            processInBlocks (comp, audio, 500);
            const auto detector = 0.7 * std::sqrt ((double) comp.getMeanSquareEnvelope()) + 0.3 * comp.getPeakEnvelope();
            const auto expected = std::pow (10.0, (textbookDb (20.0 * std::log10 (detector)) + makeupDb) / 20.0);
            for (int i = 47000; i < 48000; i += 97)
                ASSERT_NEAR (std::abs (audio.getSample (0, i)) / amplitude / expected, 1.0, 2.0e-6)
                    << "level " << levelDb << " dB, make-up " << makeupDb << " dB, sample " << i;
        }
}

TEST (Compressor, DetectorEnvelopesFollowOnePoleTheory)
{
    constexpr double rate = 48000.0;
    constexpr float a = 0.5f;
    struct Case
    {
        float attackMs, releaseMs;
    };
    const Case cases[] = { { 8.0f, 180.0f }, { 0.5f, 20.0f }, { 60.0f, 800.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "attack " << c.attackMs << " release " << c.releaseMs);
        auto comp = makeCompressor (rate, 1);
        Compressor::Settings settings;
        settings.attackMs = c.attackMs;
        settings.releaseMs = c.releaseMs;
        comp.setSettings (settings);

        // Attack: after t = tau the peak envelope reached 1 - e^-1 of the step.
        const auto attackSamples = (int) std::round (c.attackMs * 0.001 * rate);
        auto rise = toBuffer (nyquistSquare (a, attackSamples), 1);
        comp.process (rise);
        EXPECT_NEAR (comp.getPeakEnvelope() / a, 1.0 - std::exp (-1.0), 0.01);

        // Settle, then release: after t = tau only e^-1 is left.
        auto hold = toBuffer (nyquistSquare (a, (int) (0.5 * rate)), 1);
        comp.process (hold);
        EXPECT_NEAR (comp.getPeakEnvelope() / a, 1.0, 0.01);
        // 35 ms mean-square envelope after 0.5 s is settled at a^2.
        EXPECT_NEAR (comp.getMeanSquareEnvelope() / (a * a), 1.0, 0.01);

        const auto releaseSamples = (int) std::round (c.releaseMs * 0.001 * rate);
        juce::AudioBuffer<float> silence (1, releaseSamples);
        silence.clear();
        comp.process (silence);
        EXPECT_NEAR (comp.getPeakEnvelope() / a, std::exp (-1.0), 0.01);
    }
}

TEST (Compressor, MeanSquareEnvelopeHasThirtyFiveMillisecondTimeConstant)
{
    constexpr double rate = 48000.0;
    auto comp = makeCompressor (rate, 1);
    auto rise = toBuffer (nyquistSquare (0.5f, (int) std::round (0.035 * rate)), 1);
    comp.process (rise);
    EXPECT_NEAR (comp.getMeanSquareEnvelope() / 0.25f, 1.0 - std::exp (-1.0), 0.01);
}

TEST (Compressor, MakeUpGainAppliesBelowTheKneeAndReductionIsReported)
{
    auto settings = withThreshold (-20.0f, 3.0f);
    settings.makeupDb = 6.0f;
    auto comp = makeCompressor (48000.0, 1, settings);

    // -40 dBFS sine: far below the knee, gain is the make-up alone.
    auto quiet = toBuffer (TestSignals::sine (48000.0, 1000.0, 0.01, 48000), 1);
    auto reference = quiet;
    comp.process (quiet);
    const auto delay = comp.getLookaheadSamples();
    for (int i = 24000; i < 48000; ++i)
        ASSERT_NEAR (quiet.getSample (0, i), reference.getSample (0, i - delay) * std::pow (10.0f, 0.3f), 1.0e-6f);
    EXPECT_EQ (comp.getGainReductionDb(), 0.0f);

    // A loud sine well above the knee is reduced by roughly (level - threshold)(1 - 1/R).
    settings.makeupDb = 0.0f;
    comp.setSettings (settings);
    auto loud = toBuffer (TestSignals::sine (48000.0, 1000.0, 0.7, 48000), 1);
    comp.process (loud);
    const auto outDb = TestSignals::toDb (TestSignals::rms (loud.getReadPointer (0) + 24000, 24000));
    const auto inDb = TestSignals::toDb (0.7 / std::sqrt (2.0));
    EXPECT_GT (comp.getGainReductionDb(), 8.0f);
    EXPECT_LT (comp.getGainReductionDb(), 16.0f);
    EXPECT_NEAR (inDb - outDb, comp.getGainReductionDb(), 1.0);

    settings.enabled = false;
    comp.setSettings (settings);
    comp.process (loud);
    EXPECT_EQ (comp.getGainReductionDb(), 0.0f);
}

TEST (Compressor, AntiPhaseStereoDrivesTheSideChain)
{
    constexpr double rate = 48000.0;
    const auto tone = TestSignals::sine (rate, 500.0, 0.5, 48000);

    auto reductionFor = [&] (float rightSign) {
        auto comp = makeCompressor (rate, 2, withThreshold (-24.0f, 4.0f));
        auto audio = toBuffer (tone, 2);
        audio.applyGain (1, 0, audio.getNumSamples(), rightSign);
        comp.process (audio);
        return comp.getGainReductionDb();
    };

    const auto inPhase = reductionFor (1.0f);
    const auto antiPhase = reductionFor (-1.0f);
    // The mean of L = -R is zero; the side chain must follow the RMS fold instead.
    EXPECT_GT (inPhase, 10.0f);
    EXPECT_GT (antiPhase, 0.5f * inPhase);
}

TEST (Compressor, SwitchingOffFadesToTheDelayedInputWithoutStep)
{
    constexpr double rate = 48000.0;
    auto settings = withThreshold (-30.0f, 4.0f);
    auto comp = makeCompressor (rate, 1, settings);
    const auto tone = TestSignals::sine (rate, 200.0, 0.5, 96000);
    auto audio = toBuffer (tone, 1);
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 1, 0, 48000);
    juce::AudioBuffer<float> second (audio.getArrayOfWritePointers(), 1, 48000, 48000);
    comp.process (first);
    settings.enabled = false;
    comp.setSettings (settings);
    comp.process (second);

    // About 10 ms one-pole: after 0.5 s the output is the delayed input.
    const auto delay = comp.getLookaheadSamples();
    for (int i = 72000; i < 96000; ++i)
        ASSERT_NEAR (audio.getSample (0, i), tone[(size_t) (i - delay)], 1.0e-5f);
    // No sample-to-sample jump larger than the tone itself can make.
    float largestStep = 0.0f;
    for (int i = 47000; i < 50000; ++i)
        largestStep = std::max (largestStep, std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));
    EXPECT_LT (largestStep, 2.0f * 0.5f * 2.0f * 3.1416f * 200.0f / 48000.0f);
}

TEST (Compressor, SameOutputForAnyBlockSize)
{
    const auto voice = TestSignals::whiteNoise (0.6, 20000, 7);
    auto reference = toBuffer (voice, 2);
    auto comp = makeCompressor (48000.0, 2, withThreshold (-30.0f));
    comp.process (reference);

    for (const int block : { 1, 7, 256, 4097 })
    {
        auto audio = toBuffer (voice, 2);
        auto other = makeCompressor (48000.0, 2, withThreshold (-30.0f));
        processInBlocks (other, audio, block);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (1, i), reference.getSample (1, i)) << "block " << block << " sample " << i;
    }
}

TEST (Compressor, RecoversAfterNonFiniteInputAndResetClearsTheLine)
{
    auto comp = makeCompressor (48000.0, 2);
    auto bad = toBuffer (TestSignals::sine (48000.0, 300.0, 0.5, 512), 2);
    bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 200, std::numeric_limits<float>::infinity());
    comp.process (bad);

    auto good = toBuffer (TestSignals::sine (48000.0, 300.0, 0.5, 4800), 2);
    comp.process (good);
    juce::AudioBuffer<float> afterLookahead (good.getArrayOfWritePointers(), 2, comp.getLookaheadSamples(), 4800 - comp.getLookaheadSamples());
    EXPECT_TRUE (TestSignals::allFinite (afterLookahead));
    EXPECT_TRUE (std::isfinite (comp.getPeakEnvelope()));
    EXPECT_GT (comp.getPeakEnvelope(), 0.1f);

    comp.reset();
    juce::AudioBuffer<float> silence (2, 1000);
    silence.clear();
    comp.process (silence);
    EXPECT_EQ (TestSignals::peak (silence.getReadPointer (0), 1000), 0.0);
    EXPECT_EQ (comp.getPeakEnvelope(), 0.0f);
}

// Off long enough to rest, the compressor gives the delayed input; on again, its detector
// starts afresh and warms up with the mix at 0 (150 ms plus one release time), then fades in
// with a gain within 0.1 dB of a compressor that stayed on, for every release time.
TEST (Compressor, SwitchingBackOnFromRestCompressesLikeOneThatStayedOn)
{
    juce::ScopedNoDenormals noDenormals; // as in the chain
    constexpr double rate = 48000.0;
    const int length = (int) (5.0 * rate), offAt = 4800, onAt = (int) (2.0 * rate);
    // 4 Hz syllables of a 150 Hz buzz from -30 to -6 dBFS: above and below the knee.
    std::vector<float> voice ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto syllable = std::pow (std::sin (3.14159265 * std::fmod (4.0 * t, 1.0)), 2.0);
        voice[(size_t) i] = (float) ((0.03 + 0.47 * syllable) * std::sin (2.0 * 3.14159265 * 150.0 * t));
    }
    for (const float releaseMs : { 20.0f, 180.0f, 800.0f })
        for (const int block : { 1, 64, 511 })
        {
            SCOPED_TRACE (testing::Message() << "release " << releaseMs << " ms, block " << block);
            Compressor::Settings settings;
            settings.thresholdDb = -24.0f;
            settings.ratio = 4.0f;
            settings.makeupDb = 3.0f;
            settings.releaseMs = releaseMs;
            auto stayed = makeCompressor (rate, 2, settings), cycled = makeCompressor (rate, 2, settings);
            auto a = toBuffer (voice, 2), b = toBuffer (voice, 2);
            for (int start = 0; start < length; start += block)
            {
                const auto n = std::min (block, length - start);
                juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, start, n), vb (b.getArrayOfWritePointers(), 2, start, n);
                settings.enabled = start < offAt || start >= onAt;
                cycled.setSettings (settings);
                stayed.process (va);
                cycled.process (vb);
            }
            const auto delay = cycled.getLookaheadSamples();
            const auto wakesAt = onAt + ((block - onAt % block) % block);
            const auto warmUp = cycled.getWarmUpSamples();
            EXPECT_EQ (warmUp, (int) ((0.15 + 0.001 * releaseMs) * rate));
            for (int c = 0; c < 2; ++c)
            {
                for (int i = onAt - (int) (0.5 * rate); i < wakesAt + warmUp; ++i)
                    ASSERT_EQ (b.getSample (c, i), voice[(size_t) (i - delay)]) << "resting or warming up, sample " << i;
                // 100 ms into the fade the mix is within 5e-5 of 1.
                for (int i = wakesAt + warmUp + (int) (0.1 * rate); i < length; ++i)
                    if (std::abs (a.getSample (c, i)) > 1.0e-3f)
                    {
                        ASSERT_LT (std::abs (20.0f * std::log10 (b.getSample (c, i) / a.getSample (c, i))), 0.1f) << "back on, sample " << i;
                    }
            }
        }
}
