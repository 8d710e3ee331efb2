#pragma once

#include <array>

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
