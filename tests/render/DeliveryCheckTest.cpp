/*
 * Checks the level meter on signals whose figures can be calculated, and the delivery verdicts on
 * measurements written by hand. The meter is prepared with rate and channel count, fed consecutive
 * blocks and then read. The verdict tests need no audio: they pass loudness, true peak, RMS and
 * noise floor, in that order, to DeliveryCheck::judge and compare pass, aim and reason for each
 * target.
 */
#include "render/DeliveryCheck.h"

#include "render/RenderTestFiles.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
// A sine of peak A has an RMS of A divided by the square root of 2, so the peak must be that much
// larger: -20 dB RMS needs 0.1 * 1.414 = 0.141.
double amplitudeForRmsDb (double db) { return std::sqrt (2.0) * std::pow (10.0, db / 20.0); }
} // namespace

// Files built from 1 kHz sines of known RMS: loud speech level around a quiet
// stretch of "room tone". The quietest 500 ms window lies inside the quiet stretch.
TEST (AudiobookLevelMeter, MeasuresTheRmsAndTheFloorOfConstructedFiles)
{
    struct Case
    {
        double rate;
        int channels;
        double loudDb, quietDb, quietStartSeconds, quietSeconds;
    };
    // Each quiet stretch must be longer than the 500 ms window, or no window would hold room tone
    // alone. The start at 2.013 s keeps the stretch off round window positions.
    const Case cases[] = {
        { 48000.0, 1, -20.0, -65.0, 3.0, 1.0 },
        { 44100.0, 1, -18.5, -72.0, 2.013, 0.8 },
        { 44100.0, 2, -22.0, -61.0, 1.5, 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " ch, quiet " + juce::String (c.quietDb));
        const auto total = (int) (7.0 * c.rate);
        const auto quietStart = (int) (c.quietStartSeconds * c.rate);
        const auto quietLength = (int) (c.quietSeconds * c.rate);
        // Both sines run the full length and are picked by sample index, so the level changes at
        // the edges while the phase carries on. Every channel gets the same samples, so the
        // expected figures don't depend on the channel count.
        const auto loud = TestSignals::sine (c.rate, 1000.0, amplitudeForRmsDb (c.loudDb), total);
        const auto quiet = TestSignals::sine (c.rate, 1000.0, amplitudeForRmsDb (c.quietDb), total);
        juce::AudioBuffer<float> audio (c.channels, total);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < total; ++i)
                audio.setSample (ch, i, (i >= quietStart && i < quietStart + quietLength ? quiet : loud)[(size_t) i]);

        AudiobookLevelMeter meter;
        meter.prepare (c.rate, c.channels);
        // The last block is cut to what is left: 308700 samples at 44.1 kHz end with a block of
        // 700.
        for (int start = 0; start < total; start += 1000)
            meter.process (audio, start, std::min (1000, total - start));

        const auto loudPower = std::pow (10.0, c.loudDb / 10.0);
        const auto quietPower = std::pow (10.0, c.quietDb / 10.0);
        // Power, not decibels, is averaged by duration. In the first case 6 of 7 seconds are loud,
        // giving 0.01 * 6 / 7 = 0.00857, or -20.67 dB; the quiet second adds almost nothing.
        const auto expectedRms = 10.0 * std::log10 ((loudPower * (total - quietLength) + quietPower * quietLength) / total);
        EXPECT_NEAR (meter.rmsDb(), expectedRms, 0.02);
        EXPECT_NEAR (meter.noiseFloorDb(), c.quietDb, 0.05);
        // The peak of a sine lies 20 * log10 (sqrt (2)) = 3.01 dB above its RMS.
        EXPECT_NEAR (meter.samplePeakDb(), c.loudDb + 3.01, 0.02);
    }
}

TEST (AudiobookLevelMeter, DigitalSilenceReadsTheBottomOfTheScale)
{
    AudiobookLevelMeter meter;
    meter.prepare (48000.0, 2);
    juce::AudioBuffer<float> silence (2, 48000);
    // A new AudioBuffer holds undefined samples until it is cleared.
    silence.clear();
    meter.process (silence, 0, silence.getNumSamples());
    // The logarithm of zero power would be minus infinity, so the meter has to stop at exactly
    // -120.
    EXPECT_EQ (meter.rmsDb(), -120.0);
    EXPECT_EQ (meter.noiseFloorDb(), -120.0);
}

TEST (DeliveryCheck, JudgesEachTargetAndMarksTheAimedOne)
{
    struct Case
    {
        const char* name;
        DeliveryMeasurements m;
        int aimedMode;
        bool acx, podcast, commercial, promo;
    };
    // Limits are compared unrounded and include their edge: a peak of -3.0 passes ACX, -2.996 does
    // not. For the podcast target, -16.4 LUFS is 0.4 LU from -16 and passes, while -17.04 is 1.04
    // LU away and fails although it would round to 1.0. Silence brings an infinite loudness, which
    // must fail every target.
    const Case cases[] = {
        { "good audiobook", { -19.0, -3.5, -20.0, -65.0 }, 0, true, false, false, false },
        { "audiobook floor too high", { -19.0, -3.5, -20.0, -58.0 }, 0, false, false, false, false },
        { "audiobook peak exactly -3", { -19.0, -3.0, -20.0, -65.0 }, 0, true, false, false, false },
        { "audiobook peak -2.996 is over, although it prints as -3.0", { -19.0, -2.996, -20.0, -65.0 }, 0, false, false, false, false },
        { "audiobook peak -2.9", { -19.0, -2.9, -20.0, -65.0 }, 0, false, false, false, false },
        { "audiobook too quiet", { -24.0, -6.0, -23.5, -70.0 }, 0, false, false, false, false },
        { "podcast", { -16.4, -1.2, -17.0, -50.0 }, 1, false, true, false, false },
        { "podcast peak over", { -16.0, -0.9, -17.0, -50.0 }, 1, false, false, false, false },
        { "podcast peak -0.96 against -1", { -16.0, -0.96, -17.0, -50.0 }, 1, false, false, false, false },
        { "podcast 1.04 LU low", { -17.04, -2.0, -18.0, -50.0 }, 1, false, false, false, false },
        { "podcast 1.1 LU low", { -17.1, -2.0, -18.0, -50.0 }, 1, false, false, false, false },
        { "commercial", { -14.6, -1.0, -15.0, -45.0 }, 2, false, false, true, false },
        { "promo at its ceiling", { -12.0, -0.8, -13.0, -45.0 }, 3, false, false, false, true },
        { "silence", { -std::numeric_limits<double>::infinity(), -120.0, -120.0, -120.0 }, 1, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto verdicts = DeliveryCheck::judge (c.m, c.aimedMode);
        // The loop below indexes four verdicts, so a different count has to end the test first.
        ASSERT_EQ (verdicts.size(), 4u);
        const bool expected[] = { c.acx, c.podcast, c.commercial, c.promo };
        const char* names[] = { "ACX", "PODCAST", "COMMERCIAL", "PROMO" };
        for (size_t t = 0; t < 4; ++t)
        {
            EXPECT_EQ (verdicts[t].target, names[t]);
            EXPECT_EQ (verdicts[t].pass, expected[t]) << names[t] << ": " << verdicts[t].reason;
            // The position of a verdict is also its mode number, and being aimed at doesn't depend
            // on passing.
            EXPECT_EQ (verdicts[t].aimed, (int) t == c.aimedMode);
            EXPECT_EQ (verdicts[t].reason.isEmpty(), verdicts[t].pass);
        }
    }
}

// A figure that misses its limit by less than the report's rounding is printed with the
// decimals that show the miss.
TEST (DeliveryCheck, ReasonsShowHowFarAFigureMissed)
{
    // With one decimal the loudness would read -17.0 and seem to be within 1 LU. The peak needs
    // three decimals against -1, since two still give -1.00, but one is enough against -3. The RMS
    // of -18.0 is not in the ACX reason, so it counts as within range.
    const auto verdicts = DeliveryCheck::judge ({ -17.04, -0.996, -18.0, -50.0 }, 1);
    EXPECT_EQ (verdicts[1].reason, "loudness -17.04 LUFS not within 1 LU of -16; true peak -0.996 dBTP above -1.0");
    EXPECT_EQ (verdicts[0].reason, "peak -1.0 dBTP above -3; floor -50.0 dB above -60");
    EXPECT_EQ (DeliveryCheck::beside (-2.96, -3.0), "-2.96");
    // Three decimals are the most used here, even though the result still looks equal to the
    // limit.
    EXPECT_EQ (DeliveryCheck::beside (-3.0004, -3.0), "-3.000");
    const auto silent = DeliveryCheck::judge ({ -std::numeric_limits<double>::infinity(), -120.0, -120.0, -120.0 }, 1);
    EXPECT_EQ (silent[1].reason, "loudness -inf LUFS not within 1 LU of -16");
}
