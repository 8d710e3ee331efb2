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

// What each delivery demands, judged by the renderer's report and (for ACX) by the live
// meter check. The loudness deliveries are the last three level modes.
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
// window, which moves with every phrase, against the user's own target: it allows 2.5 LU
// so that steady speech does not flicker between pass and fail.
inline constexpr double reportWindowLu = 1.0;
inline constexpr float liveWindowLu = 2.5f;

constexpr bool levelModesAim (std::size_t i)
{
    const auto& t = loudness[i];
    const auto& mode = LevelModes::settings[(std::size_t) t.levelMode];
    return (double) mode.targetRms == t.lufs && (double) mode.ceilingDbtp - t.ceilingDbtp < 1.0e-6
        && t.ceilingDbtp - (double) mode.ceilingDbtp < 1.0e-6;
}
static_assert (levelModesAim (0) && levelModesAim (1) && levelModesAim (2), "a loudness level mode aims at its delivery");
} // namespace DeliveryTargets
