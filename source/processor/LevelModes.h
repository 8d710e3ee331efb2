#pragma once

#include <array>
#include <cstddef>

// The four level modes, in the order of the "levelMode" choice. Their names are the
// choice texts, the delivery targets' names and (in lower case) the command line's.
namespace LevelModes
{
inline constexpr std::array<const char*, 4> names { "ACX", "PODCAST", "COMMERCIAL", "PROMO" };

// What selecting a mode sets: the loudness aim (RMS dB for ACX, LUFS otherwise), the
// compressor's density and times, and the true-peak ceiling.
struct Settings
{
    float targetRms, compDensity, compAttackMs, compReleaseMs, ceilingDbtp;
};

inline constexpr std::array<Settings, 4> settings { {
    { -20.0f, 0.20f, 12.0f, 240.0f, -3.0f }, // ACX
    { -16.0f, 0.45f, 8.0f, 180.0f, -1.0f },  // PODCAST
    { -14.0f, 0.65f, 5.0f, 130.0f, -1.0f },  // COMMERCIAL
    { -12.0f, 0.85f, 3.0f, 95.0f, -0.8f },   // PROMO
} };
} // namespace LevelModes

// What each delivery demands, judged by the renderer's report and by the live meter check
// (judgeLive). The loudness deliveries are the last three level modes.
namespace DeliveryTargets
{
// Audiobook (ACX): RMS window, true-peak limit and noise-floor limit.
inline constexpr double acxMinRmsDb = -23.0, acxMaxRmsDb = -18.0, acxMaxPeakDbtp = -3.0, acxMaxFloorDb = -60.0;

struct Loudness
{
    int levelMode; // index into LevelModes::names
    double lufs, ceilingDbtp;
};
inline constexpr std::array<Loudness, 3> loudness { { { 1, -16.0, -1.0 }, { 2, -14.0, -1.0 }, { 3, -12.0, -0.8 } } };

// The two windows differ on purpose. The report measures a whole render's integrated
// loudness against the delivery: within 1 LU. The live check reads the meter's short
// window, which moves with every phrase: it allows 2.5 LU around the same aim so that
// steady speech does not flicker between pass and fail.
inline constexpr double reportWindowLu = 1.0;
inline constexpr float liveWindowLu = 2.5f;
// The report judges peaks as it prints them, to 0.1 dB: a peak up to half a step over the
// limit prints as the limit and passes. The live check allows the same half step.
inline constexpr float livePeakHalfStepDb = 0.05f;

// The live check's three rows, in the order the checklist shows them: the level (RMS for
// ACX, loudness otherwise), the true peak and the noise floor.
inline constexpr int liveRowCount = 3;
enum LiveRow
{
    levelRow = 0,
    truePeakRow = 1,
    floorRow = 2
};

// Only ACX demands a noise floor; the loudness deliveries show it without judging it.
constexpr bool liveRowDemanded (int levelMode, int row) { return row != floorRow || levelMode == 0; }

// A level-mode index held to 0..3.
constexpr int clampedMode (int levelMode) { return levelMode < 0 ? 0 : (levelMode > 3 ? 3 : levelMode); }

// The loudness delivery of a level mode 1..3 (ACX, 0, has none: it gives podcast's).
constexpr const Loudness& loudnessFor (int levelMode)
{
    const int mode = clampedMode (levelMode);
    return loudness[(std::size_t) (mode < 1 ? 0 : mode - 1)];
}

// One reading of the output against the delivery of `levelMode` (clamped to 0..3): each
// row's verdict, and whether the delivery passes. Nothing passes while there is no signal
// or the master switch is off (`judged` false). A row that is not demanded passes.
struct LiveVerdict
{
    int levelMode = 1;
    bool judged = false;
    std::array<bool, liveRowCount> rowPass { false, false, false };
    bool pass = false;
};

constexpr LiveVerdict judgeLive (int levelMode, float levelDb, float truePeakDb, float floorDb, bool judged)
{
    LiveVerdict v;
    v.levelMode = clampedMode (levelMode);
    v.judged = judged;
    if (! judged)
        return v;
    if (v.levelMode == 0)
    {
        v.rowPass = { levelDb >= (float) acxMinRmsDb && levelDb <= (float) acxMaxRmsDb,
                      truePeakDb <= (float) acxMaxPeakDbtp + livePeakHalfStepDb, floorDb <= (float) acxMaxFloorDb };
    }
    else
    {
        const auto& target = loudnessFor (v.levelMode);
        const float offLu = levelDb - (float) target.lufs;
        v.rowPass = { offLu <= liveWindowLu && -offLu <= liveWindowLu,
                      truePeakDb <= (float) target.ceilingDbtp + livePeakHalfStepDb, true };
    }
    v.pass = v.rowPass[0] && v.rowPass[1] && v.rowPass[2];
    return v;
}

constexpr bool levelModesAim (std::size_t i)
{
    const auto& t = loudness[i];
    const auto& mode = LevelModes::settings[(std::size_t) t.levelMode];
    return (double) mode.targetRms == t.lufs && (double) mode.ceilingDbtp - t.ceilingDbtp < 1.0e-6
        && t.ceilingDbtp - (double) mode.ceilingDbtp < 1.0e-6;
}
static_assert (levelModesAim (0) && levelModesAim (1) && levelModesAim (2), "a loudness level mode aims at its delivery");
} // namespace DeliveryTargets
