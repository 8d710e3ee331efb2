/*
 * Runs a table of level, peak and noise-floor readings through DeliveryTargets::judgeLive and
 * compares the whole verdict: the mode, the judged flag, the three row results and the overall
 * pass. Every case is independent, since judgeLive gets all its inputs as arguments. After the
 * table come modes outside 0 to 3 and the question of which modes demand the floor row.
 */
#include "processor/LevelModes.h"

#include <gtest/gtest.h>

// The live delivery check row by row, against the published delivery figures: ACX RMS
// -23..-18 dB, true peak -3 dBTP, floor -60 dB; podcast, commercial and promo -16 / -14 /
// -12 LUFS within 2.5 LU with true peaks of -1 / -1 / -0.8 dBTP. A peak that prints as the
// limit at 0.1 dB passes, as in the renderer's report.
TEST (LiveDelivery, EachRowAgainstItsDeliveryAndThePassNeedsEveryRow)
{
    struct Case
    {
        const char* name;
        // 0 is ACX, 1 podcast, 2 commercial and 3 promo; the numbers go to judgeLive as they are.
        int mode;
        // levelDb is read as RMS in mode 0 and as LUFS in the others, so commercial accepts -16.5
        // to -11.5 and a reading of -16.6 fails.
        float levelDb, peakDb, floorDb;
        // Both an input and an expected output: when false, every row and the pass must come back
        // false even if the readings are within limits.
        bool judged;
        // In the order level, peak, floor.
        std::array<bool, 3> rows;
        bool pass;
    };
    // clang-format off
    const Case cases[] = {
        { "ACX inside every limit", 0, -20.0f, -3.5f, -65.0f, true, { true, true, true }, true },
        { "ACX at the edges of the RMS window", 0, -23.0f, -3.0f, -60.0f, true, { true, true, true }, true },
        { "ACX -2.96 dBTP prints as -3.0", 0, -18.0f, -2.96f, -60.0f, true, { true, true, true }, true },
        { "ACX -2.94 dBTP prints as -2.9", 0, -18.0f, -2.94f, -60.0f, true, { true, false, true }, false },
        { "ACX floor -59.9 dB fails alone", 0, -20.0f, -4.0f, -59.9f, true, { true, true, false }, false },
        { "ACX too quiet", 0, -23.1f, -10.0f, -70.0f, true, { false, true, true }, false },
        { "ACX too loud", 0, -17.9f, -10.0f, -70.0f, true, { false, true, true }, false },
        { "podcast within 2.5 LU below", 1, -18.5f, -1.05f, -40.0f, true, { true, true, true }, true },
        { "podcast 2.6 LU hot", 1, -13.4f, -2.0f, -70.0f, true, { false, true, true }, false },
        { "podcast over its -1 dBTP", 1, -16.0f, -0.94f, -70.0f, true, { true, false, true }, false },
        { "podcast's floor is shown, not judged", 1, -16.0f, -1.0f, -20.0f, true, { true, true, true }, true },
        { "commercial at -14 LUFS", 2, -14.0f, -1.2f, -70.0f, true, { true, true, true }, true },
        { "commercial at podcast loudness", 2, -16.6f, -1.2f, -70.0f, true, { false, true, true }, false },
        { "promo at -12 LUFS, -0.8 dBTP", 3, -12.0f, -0.8f, -70.0f, true, { true, true, true }, true },
        { "promo at -0.7 dBTP", 3, -12.0f, -0.7f, -70.0f, true, { true, false, true }, false },
        { "no signal judges nothing", 1, -16.0f, -3.0f, -70.0f, false, { false, false, false }, false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // The expectations below don't stop the loop, so the name tells which case a failure
        // belongs to.
        SCOPED_TRACE (c.name);
        const auto v = DeliveryTargets::judgeLive (c.mode, c.levelDb, c.peakDb, c.floorDb, c.judged);
        EXPECT_EQ (v.levelMode, c.mode);
        EXPECT_EQ (v.judged, c.judged);
        EXPECT_EQ (v.rowPass, c.rows);
        EXPECT_EQ (v.pass, c.pass);
    }
    EXPECT_EQ (DeliveryTargets::judgeLive (7, -12.0f, -1.0f, -70.0f, true).levelMode, 3) << "a mode above 3 is PROMO";
    // A negative mode is held at 0, the lower end of the range.
    EXPECT_EQ (DeliveryTargets::judgeLive (-1, -20.0f, -4.0f, -70.0f, true).levelMode, 0);
    // Only ACX demands the floor, which is why the podcast case with a -20 dB floor still passes.
    EXPECT_TRUE (DeliveryTargets::liveRowDemanded (0, DeliveryTargets::floorRow));
    for (const int mode : { 1, 2, 3 })
        EXPECT_FALSE (DeliveryTargets::liveRowDemanded (mode, DeliveryTargets::floorRow));
}
