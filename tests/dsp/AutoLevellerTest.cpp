#include "dsp/AutoLeveller.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kCell = 512;
constexpr double kCellSeconds = kCell / kRate;
constexpr float kToneThresholdDb = -58.0f; // the lowest speech threshold: any tone used here is speech
constexpr float kPauseHoldSeconds = 5.0f;  // a pause between sentences holds the gain; a longer break lets it drift

// The loudness style, mono, density 0.45.
AutoLeveller::Settings levellingTo (float targetDb)
{
    AutoLeveller::Settings s;
    s.enabled = true;
    s.targetDb = targetDb;
    return s;
}

// Readings whose speech threshold is `thresholdDb`: a steady floor 18 dB below it.
AutoLeveller::Readings levelOver (float levelDb, float thresholdDb)
{
    AutoLeveller::Readings r;
    r.levelDb = r.fastLevelDb = levelDb;
    r.noiseFloorDb = thresholdDb - 18.0f;
    r.loudBlockDb = r.noiseFloorDb;
    return r;
}

// 1 kHz sine at `rmsDb` dBFS RMS.
std::vector<float> toneAtRms (double rmsDb, int numSamples)
{
    return TestSignals::sine (kRate, 1000.0, std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0), numSamples);
}

// Feeds cells of `signal` to the priming detector, one step after each, until primed;
// returns the number of cells fed, or -1.
int feedUntilPrimed (AutoLeveller& agc, const AutoLeveller::Settings& settings, const std::vector<float>& signal)
{
    auto audio = TestSignals::toBuffer (signal, 1);
    for (int start = 0, cells = 1; start + kCell <= audio.getNumSamples(); start += kCell, ++cells)
    {
        const juce::AudioBuffer<float> cell (audio.getArrayOfWritePointers(), 1, start, kCell);
        agc.feedPrimingDetector (cell, settings.rmsStyle);
        agc.stepCell (settings, levelOver (-100.0f, kToneThresholdDb));
        if (agc.isPrimed())
            return cells;
    }
    return -1;
}

// A mono unit primed on a tone at `toneRmsDb`: its gain is about targetDb - toneRmsDb.
AutoLeveller primedOn (double toneRmsDb, float targetDb)
{
    AutoLeveller agc;
    agc.prepare (kRate, 1, kCell);
    const auto settings = levellingTo (targetDb);
    agc.stepCell (settings, levelOver (-100.0f, kToneThresholdDb));                    // the first grid point opens priming
    EXPECT_EQ (feedUntilPrimed (agc, settings, toneAtRms (toneRmsDb, 20 * kCell)), 6); // 55 ms: six cells of 10.7 ms
    return agc;
}
} // namespace

TEST (AutoLeveller, SpeechThresholdIsStrict)
{
    const auto settings = levellingTo (-16.0f);
    auto agc = primedOn (-26.0, -16.0f);
    ASSERT_NEAR (agc.getGainDb(), 10.0f, 0.02f);
    for (int i = 0; i < 1000 && agc.getHoldSeconds() > 0.0f; ++i)
        agc.stepCell (settings, levelOver (-80.0f, -40.0f));
    const auto holdLeft = agc.getHoldSeconds();
    ASSERT_LE (holdLeft, 0.0f);

    // Exactly at the threshold is a pause: no hold starts and the gain drifts towards 0 dB.
    auto before = agc.getGainDb();
    agc.stepCell (settings, levelOver (-40.0f, -40.0f));
    EXPECT_EQ (agc.getHoldSeconds(), holdLeft);
    EXPECT_LT (agc.getGainDb(), before);
    // Just above it is speech: the hold starts and the gain moves towards the target.
    before = agc.getGainDb();
    agc.stepCell (settings, levelOver (-39.99f, -40.0f));
    EXPECT_FLOAT_EQ (agc.getHoldSeconds(), kPauseHoldSeconds);
    EXPECT_GT (agc.getGainDb(), before);
}

// A quiet word pulls the gain up at most 6 dB per second; a voice that stays far under
// what it needs (more than 8 dB) for 0.5 s of speech has dropped in level, and the gain
// catches up at up to 24 dB per second, then approaches the need with a 0.2 s one-pole.
TEST (AutoLeveller, GainRisesAtMostSixDbPerSecondUnlessTheVoiceDroppedAndFallsFreely)
{
    const auto settings = levellingTo (-16.0f);
    const auto cells = [] (double seconds) { return (int) std::round (seconds / kCellSeconds); };

    // A word 34 dB under the target for 0.4 s: rate-limited all along.
    auto word = primedOn (-16.0, -16.0f);
    const auto startDb = word.getGainDb();
    ASSERT_NEAR (startDb, 0.0f, 0.02f);
    for (int i = 0; i < cells (0.4); ++i)
        word.stepCell (settings, levelOver (-50.0f, -58.0f));
    EXPECT_NEAR (word.getGainDb() - startDb, 6.0 * cells (0.4) * kCellSeconds, 0.01);
    EXPECT_FALSE (word.isCatchingUp());

    // The same voice staying there: 6 dB per second up to 0.5 s of speech, then 24.
    auto dropped = primedOn (-16.0, -16.0f);
    const auto slowCells = (int) std::ceil (0.5 / kCellSeconds);
    for (int i = 0; i < slowCells - 1; ++i)
        dropped.stepCell (settings, levelOver (-50.0f, -58.0f));
    ASSERT_FALSE (dropped.isCatchingUp());
    const auto slowDb = dropped.getGainDb();
    EXPECT_NEAR (slowDb - startDb, 6.0 * (slowCells - 1) * kCellSeconds, 0.01);
    for (int i = 0; i < cells (1.0); ++i)
        dropped.stepCell (settings, levelOver (-50.0f, -58.0f));
    EXPECT_TRUE (dropped.isCatchingUp());
    EXPECT_NEAR (dropped.getGainDb() - slowDb, 24.0 * cells (1.0) * kCellSeconds, 0.05);
    // The rate limit gives way to the one-pole 4.8 dB (24 x 0.2) short of the need, which
    // then closes to 1 dB in 0.2 s x ln (4.8): it is close within a second and a half.
    for (int i = 0; i < cells (0.5); ++i)
        dropped.stepCell (settings, levelOver (-50.0f, -58.0f));
    EXPECT_NEAR (dropped.getGainDb(), 34.0f, 1.0f);
    EXPECT_FALSE (dropped.isCatchingUp());

    // Primed at the +28 dB limit, a loud voice (desired -6 dB) pulls the gain down with a 0.25 s one-pole.
    auto falling = primedOn (-50.0, -16.0f);
    ASSERT_EQ (falling.getGainDb(), 28.0f);
    const auto quarterSecondCells = (int) std::round (0.25 / kCellSeconds);
    for (int i = 0; i < quarterSecondCells; ++i)
        falling.stepCell (settings, levelOver (-10.0f, -58.0f));
    const auto t = quarterSecondCells * kCellSeconds;
    EXPECT_NEAR (falling.getGainDb(), -6.0 + 34.0 * std::exp (-t / 0.25), 0.01);
}

// The pause between two sentences keeps the gain (the next one would otherwise start too
// quiet and the gain climb back); only a break of more than 5 s lets it drift to 0 dB.
TEST (AutoLeveller, PauseHoldsTheGainThenDriftsBackWithEightSecondTimeConstant)
{
    const auto settings = levellingTo (-16.0f);
    auto agc = primedOn (-26.0, -16.0f);
    const auto primedDb = agc.getGainDb();
    ASSERT_NEAR (primedDb, 10.0f, 0.02f);
    ASSERT_FLOAT_EQ (agc.getHoldSeconds(), kPauseHoldSeconds);

    int held = 0;
    while (agc.getHoldSeconds() > 0.0f && held < 2000)
    {
        agc.stepCell (settings, levelOver (-80.0f, -50.0f));
        ASSERT_EQ (agc.getGainDb(), primedDb);
        ++held;
    }
    EXPECT_EQ (held, (int) std::ceil (kPauseHoldSeconds / kCellSeconds));

    const auto eightSecondCells = (int) std::round (8.0 / kCellSeconds);
    for (int i = 0; i < eightSecondCells; ++i)
        agc.stepCell (settings, levelOver (-80.0f, -50.0f));
    EXPECT_NEAR (agc.getGainDb(), primedDb * std::exp (-eightSecondCells * kCellSeconds / 8.0), 0.01);
}

TEST (AutoLeveller, ResetForgetsTheSpeechOfTheCellItCut)
{
    // Five cells of speech, then part of a sixth and a reset (a transport jump): the stream
    // after the reset starts its 55 ms afresh and counts nothing heard before it.
    AutoLeveller agc;
    agc.prepare (kRate, 1, kCell);
    const auto settings = levellingTo (-16.0f);
    agc.stepCell (settings, levelOver (-100.0f, kToneThresholdDb));
    auto speech = TestSignals::toBuffer (toneAtRms (-26.0, 6 * kCell), 1);
    for (int cell = 0; cell < 5; ++cell)
    {
        const juce::AudioBuffer<float> view (speech.getArrayOfWritePointers(), 1, cell * kCell, kCell);
        agc.feedPrimingDetector (view, false);
        agc.stepCell (settings, levelOver (-100.0f, kToneThresholdDb));
    }
    ASSERT_NEAR (agc.getPrimingSeconds(), 5 * kCellSeconds, 1.0e-6);
    const juce::AudioBuffer<float> partOfSixth (speech.getArrayOfWritePointers(), 1, 5 * kCell, 300);
    agc.feedPrimingDetector (partOfSixth, false);

    agc.reset();
    agc.stepCell (settings, levelOver (-100.0f, kToneThresholdDb));
    EXPECT_EQ (agc.getPrimingSeconds(), 0.0f);
    EXPECT_FALSE (agc.isPrimed());
    EXPECT_TRUE (agc.isPrimingActive());
    EXPECT_EQ (feedUntilPrimed (agc, settings, toneAtRms (-26.0, 20 * kCell)), 6);
}

TEST (AutoLeveller, GainRampIsTheSameWhateverThePieces)
{
    // The priming step moves the gain from 1 to 10^(10/20): the next cell ramps linearly
    // between them, each sample's gain from its place in the cell.
    const auto g = std::pow (10.0, 10.0 / 20.0);
    juce::AudioBuffer<float> whole;
    for (const auto& pieces : { std::vector<int> { kCell }, std::vector<int> { 1, 7, 100, 404 }, std::vector<int> (kCell, 1) })
    {
        SCOPED_TRACE (testing::Message() << pieces.size() << " pieces");
        auto agc = primedOn (-26.0, -16.0f);
        ASSERT_NEAR (agc.getGainDb(), 10.0f, 0.02f);
        ASSERT_EQ (agc.getCellStartGain(), 1.0f);
        juce::AudioBuffer<float> ones (2, kCell);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, kCell);
        for (int start = 0; const auto length : pieces)
        {
            juce::AudioBuffer<float> piece (ones.getArrayOfWritePointers(), 2, start, length);
            agc.process (piece);
            start += length;
        }
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < kCell; ++j)
                ASSERT_NEAR (ones.getSample (c, j), 1.0 + (agc.getAppliedGain() - 1.0) * j / kCell, 1.0e-5) << "sample " << j;
        EXPECT_NEAR (agc.getAppliedGain(), g, 0.01);
        if (whole.getNumSamples() == 0)
            whole.makeCopyOf (ones);
        for (int j = 0; j < kCell; ++j)
            ASSERT_EQ (ones.getSample (1, j), whole.getSample (1, j)) << "sample " << j;
    }
}

TEST (AutoLeveller, SetsTheCompressorAndSwitchingOffOnlyDisablesIt)
{
    // Density 1, target -20 in the loudness style, mono: ratio 5.05, threshold 5 dB under
    // the target, 5.8 dB make-up; the detector times are held to 0.5..60 and 20..800 ms.
    AutoLeveller agc;
    agc.prepare (kRate, 1, kCell);
    auto settings = levellingTo (-20.0f);
    settings.density = 1.0f;
    settings.attackMs = 100.0f;
    settings.releaseMs = 5.0f;
    agc.stepCell (settings, levelOver (-100.0f, kToneThresholdDb));
    const auto on = agc.getCompressorSettings();
    EXPECT_TRUE (on.enabled);
    EXPECT_NEAR (on.ratio, 5.05f, 1.0e-4f);
    EXPECT_NEAR (on.thresholdDb, -25.0f, 1.0e-4f);
    EXPECT_NEAR (on.makeupDb, 5.8f, 1.0e-4f);
    EXPECT_EQ (on.kneeDb, 8.0f);
    EXPECT_EQ (on.attackMs, 60.0f);
    EXPECT_EQ (on.releaseMs, 20.0f);

    // Off, the compressor fades out with the settings it had.
    settings.enabled = false;
    settings.density = 0.0f;
    agc.stepCell (settings, levelOver (-100.0f, kToneThresholdDb));
    const auto off = agc.getCompressorSettings();
    EXPECT_FALSE (off.enabled);
    EXPECT_EQ (off.ratio, on.ratio);
    EXPECT_EQ (off.thresholdDb, on.thresholdDb);
    EXPECT_EQ (off.makeupDb, on.makeupDb);
    EXPECT_EQ (off.attackMs, on.attackMs);
    EXPECT_EQ (off.releaseMs, on.releaseMs);
    EXPECT_FALSE (agc.isPrimingActive());
}
