#pragma once

// The 37 parameter identifiers, in host order. Every layer (layout, presets, editor,
// renderer, tests) names a parameter through these constants; the strings are stored in
// host projects and preset files and must never change.
namespace ParamId
{
inline constexpr const char* masterActive = "masterActive";
inline constexpr const char* declickOn = "declickOn";
inline constexpr const char* declickSens = "declickSens";
inline constexpr const char* declickReduce = "declickReduce";
inline constexpr const char* declickHf = "declickHf";
inline constexpr const char* declickListen = "declickListen";
inline constexpr const char* denoiseOn = "denoiseOn";
inline constexpr const char* denoiseDepth = "denoiseDepth";
inline constexpr const char* eqOn = "eqOn";
inline constexpr const char* eqClean = "eqClean";
inline constexpr const char* eqDeMud = "eqDeMud";
inline constexpr const char* eqPresence = "eqPresence";
inline constexpr const char* eqAir = "eqAir";
inline constexpr const char* eqHpfHz = "eqHpfHz";
inline constexpr const char* eqDeMudDb = "eqDeMudDb";
inline constexpr const char* eqPresenceDb = "eqPresenceDb";
inline constexpr const char* eqAirDb = "eqAirDb";
inline constexpr const char* levelAuto = "auto"; // the levelling switch is the bare word "auto"
inline constexpr const char* levelMode = "levelMode";
inline constexpr const char* targetRms = "targetRms";
inline constexpr const char* compDensity = "compDensity";
inline constexpr const char* compAttack = "compAttack";
inline constexpr const char* compRelease = "compRelease";
inline constexpr const char* gateOn = "gateOn";
inline constexpr const char* gateThreshold = "gateThreshold";
inline constexpr const char* gateRange = "gateRange";
inline constexpr const char* gateRelease = "gateRelease";
inline constexpr const char* deessOn = "deessOn";
inline constexpr const char* deessFreq = "deessFreq";
inline constexpr const char* deessAmount = "deessAmount";
inline constexpr const char* deessWidth = "deessWidth";
inline constexpr const char* deessListen = "deessListen";
inline constexpr const char* outputOn = "outputOn";
inline constexpr const char* ceiling = "ceiling";
inline constexpr const char* limiterSpeed = "limiterSpeed";
inline constexpr const char* outputTrim = "outputTrim";
inline constexpr const char* monoCheck = "monoCheck";

inline constexpr int count = 37;
} // namespace ParamId
