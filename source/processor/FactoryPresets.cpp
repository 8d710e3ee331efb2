#include "processor/PluginProcessor.h"

#include <array>

namespace
{
struct Setting
{
    const char* id;
    float plainValue; // bools 0/1, choices their index
};

constexpr float kOn = 1.0f;
constexpr float kOff = 0.0f;
constexpr float kLimiterAuto = 0.0f;
constexpr float kLimiterFast = 1.0f;
constexpr float kLimiterSmooth = 2.0f;

// Every parameter but the five a level mode owns, back to its default.
const std::vector<Setting>& resetList()
{
    static const std::vector<Setting> list {
        { "masterActive", kOn },     { "declickOn", kOn },         { "declickSens", 0.55f },    { "declickReduce", 24.0f },
        { "declickHf", 0.1f },       { "declickListen", kOff },    { "denoiseOn", kOff },       { "denoiseDepth", 0.4f },
        { "eqOn", kOn },             { "eqClean", kOn },           { "eqDeMud", kOff },         { "eqPresence", kOff },
        { "eqAir", kOff },           { "eqHpfHz", 80.0f },         { "eqDeMudDb", -2.5f },      { "eqPresenceDb", 1.5f },
        { "eqAirDb", 1.5f },         { "auto", kOn },              { "gateOn", kOn },           { "gateThreshold", -42.0f },
        { "gateRange", 18.0f },      { "gateRelease", 130.0f },    { "deessOn", kOff },         { "deessFreq", 6000.0f },
        { "deessAmount", 0.45f },    { "deessWidth", 0.65f },      { "deessListen", kOff },     { "outputOn", kOn },
        { "ceiling", -1.0f },        { "limiterSpeed", kLimiterAuto }, { "outputTrim", 0.0f }, { "monoCheck", kOff },
    };
    return list;
}

struct Recipe
{
    MarloProcessor::LevelMode mode;
    std::vector<Setting> settings; // applied in order, after the level mode
};

const std::vector<Recipe>& recipes()
{
    using M = MarloProcessor;
    static const std::vector<Recipe> list {
        { M::PODCAST, {} },
        { M::ACX,
          { { "declickSens", 0.5f }, { "eqHpfHz", 75.0f }, { "deessOn", kOn }, { "deessFreq", 6500.0f },
            { "deessAmount", 0.35f } } },
        { M::PODCAST,
          { { "eqDeMud", kOn }, { "eqPresence", kOn }, { "eqPresenceDb", 1.2f }, { "deessOn", kOn },
            { "deessFreq", 6000.0f }, { "deessAmount", 0.4f } } },
        { M::COMMERCIAL,
          { { "declickSens", 0.6f }, { "eqHpfHz", 85.0f }, { "eqDeMud", kOn }, { "eqPresence", kOn },
            { "eqPresenceDb", 2.0f }, { "eqAir", kOn }, { "eqAirDb", 1.5f }, { "deessOn", kOn },
            { "deessFreq", 6000.0f }, { "deessAmount", 0.45f } } },
        { M::PROMO,
          { { "declickSens", 0.6f }, { "eqHpfHz", 90.0f }, { "eqDeMud", kOn }, { "eqDeMudDb", -3.0f },
            { "eqPresence", kOn }, { "eqPresenceDb", 2.5f }, { "eqAir", kOn }, { "eqAirDb", 2.0f },
            { "deessOn", kOn }, { "deessFreq", 6000.0f }, { "deessAmount", 0.5f }, { "limiterSpeed", kLimiterFast } } },
        { M::PODCAST,
          { { "declickSens", 0.5f }, { "eqHpfHz", 65.0f }, { "eqDeMud", kOff }, { "eqPresence", kOn },
            { "eqPresenceDb", 1.0f }, { "eqAir", kOff }, { "gateThreshold", -36.0f }, { "gateRange", 22.0f },
            { "deessOn", kOn }, { "deessFreq", 6000.0f }, { "deessAmount", 0.35f } } },
        { M::PODCAST,
          { { "eqHpfHz", 90.0f }, { "eqDeMud", kOn }, { "eqDeMudDb", -2.5f }, { "eqPresence", kOn },
            { "eqPresenceDb", 2.2f }, { "eqAir", kOn }, { "eqAirDb", 1.8f }, { "gateRange", 26.0f },
            { "deessOn", kOn }, { "deessFreq", 6500.0f }, { "deessAmount", 0.45f } } },
        { M::PODCAST,
          { { "declickSens", 0.65f }, { "denoiseOn", kOn }, { "denoiseDepth", 0.6f }, { "eqHpfHz", 100.0f },
            { "eqDeMud", kOn }, { "eqDeMudDb", -3.0f }, { "gateThreshold", -31.0f }, { "gateRange", 36.0f },
            { "deessOn", kOn }, { "deessAmount", 0.4f } } },
        { M::PODCAST,
          { { "eqHpfHz", 80.0f }, { "eqDeMud", kOn }, { "eqAir", kOff }, { "deessOn", kOn }, { "deessFreq", 6500.0f },
            { "deessAmount", 0.65f }, { "deessWidth", 0.6f } } },
        { M::ACX,
          { { "declickSens", 0.35f }, { "eqHpfHz", 75.0f }, { "gateThreshold", -42.0f }, { "gateRange", 14.0f },
            { "ceiling", -1.0f }, { "limiterSpeed", kLimiterSmooth } } },
    };
    return list;
}

struct LevelModeRow
{
    float targetRms, compDensity, compAttackMs, compReleaseMs, ceilingDbtp;
};

constexpr std::array<LevelModeRow, 4> kLevelModes { {
    { -20.0f, 0.20f, 12.0f, 240.0f, -3.0f }, // ACX
    { -16.0f, 0.45f, 8.0f, 180.0f, -1.0f },  // PODCAST
    { -14.0f, 0.65f, 5.0f, 130.0f, -1.0f },  // COMMERCIAL
    { -12.0f, 0.85f, 3.0f, 95.0f, -0.8f },   // PROMO
} };

// A change made on the user's behalf, exactly as a control would make it.
void setAsUser (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (plainValue)));
    parameter->endChangeGesture();
}
} // namespace

const std::vector<MarloProcessor::FactoryPreset>& MarloProcessor::getFactoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "INIT - Default", "Clean balanced starting point" },
        { "Audiobook (ACX)", "-20 dB RMS, -3 dBTP Audible spec" },
        { "Podcast Host", "Warm, smooth -16 LUFS broadcast" },
        { "Commercial Voiceover", "Punchy, forward -14 LUFS agency read" },
        { "Radio Promo", "High-impact -12 LUFS station imaging" },
        { "Warm & Deep", "Broadcast booth warmth for thin mics" },
        { "Crisp & Clear", "Maximum clarity for e-learning & corporate" },
        { "Noisy Room Rescue", "Heavy cleanup for untreated rooms" },
        { "Harsh S-Sound Fix", "Targeted sibilance taming without dulling" },
        { "Natural Light Touch", "Transparent polish for great rooms & mics" },
    };
    return presets;
}

void MarloProcessor::applyLevelModePreset (LevelMode mode)
{
    const auto index = (int) mode;
    if (index < 0 || index >= (int) kLevelModes.size())
        return;
    const auto& row = kLevelModes[(size_t) index];

    undoManager.beginNewTransaction ("Select Level Mode");
    setAsUser (pLevelMode, (float) index);
    setAsUser (pTargetRms, row.targetRms);
    setAsUser (pCompDensity, row.compDensity);
    setAsUser (pCompAttack, row.compAttackMs);
    setAsUser (pCompRelease, row.compReleaseMs);
    setAsUser (pCeiling, row.ceilingDbtp);
}

void MarloProcessor::applyFactoryPreset (int index)
{
    const auto& presets = getFactoryPresets();
    if (index < 0 || index >= (int) presets.size() || index >= (int) recipes().size())
        return;

    undoManager.beginNewTransaction ("Load Factory Preset");
    for (const auto& setting : resetList())
        setAsUser (parameters.getParameter (setting.id), setting.plainValue);

    const auto& recipe = recipes()[(size_t) index];
    applyLevelModePreset (recipe.mode);
    for (const auto& setting : recipe.settings)
        setAsUser (parameters.getParameter (setting.id), setting.plainValue);

    currentPresetName = presets[(size_t) index].name;
    notifyHostNonParamStateChanged();
}
