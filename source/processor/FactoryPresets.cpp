/*
 * Keeps the factory presets in one table and writes presets and level modes into the parameters as
 * if the user had moved the controls. Loading a preset writes in layers, later over earlier: the
 * defaults, the row of its level mode, then the preset's own settings. The browser's list is built
 * from the same table in the same order, so one index means the same preset in both. An index
 * outside its table changes nothing.
 */
#include "processor/LevelModes.h"
#include "processor/PluginProcessor.h"

#include <array>

namespace
{
// One parameter write of a preset. The table is shared by every processor instance, so it names a
// parameter by id and the instance looks it up when the preset is applied.
struct Setting
{
    const char* id;
    // In the parameter's own units, not normalised: 75.0f for the high-pass is 75 Hz, and 0.35f
    // for a percentage is 35 %.
    float plainValue; // bools 0/1, choices their index
};

constexpr float kOn = 1.0f;
constexpr float kOff = 0.0f;
constexpr float kLimiterFast = 1.0f; // the limiter speed's choices; 0 is Auto, which no preset sets
constexpr float kLimiterSmooth = 2.0f;

// One entry per factory preset, in index order: what the browser shows (name, description,
// group) and what applying it does (the level mode, then its own settings in order).
struct CatalogueEntry
{
    const char* name;
    const char* description;
    MarloProcessor::PresetGroup group;
    MarloProcessor::LevelMode mode;
    // Needs only what differs from the defaults and the mode's row. These are written last, so
    // they win over both.
    std::vector<Setting> settings;
};

// Built on the first call and kept. An entry's position is its preset index, so inserting one in
// the middle renumbers those after it.
const std::vector<CatalogueEntry>& catalogue()
{
    using M = MarloProcessor;
    using G = MarloProcessor::PresetGroup;
    // Hand-laid: a preset's settings wrapped under its name and mode.
    // clang-format off
    static const std::vector<CatalogueEntry> list {
        { "INIT - Default", "Clean balanced starting point", G::defaults, M::PODCAST,
          {} },
        { "Audiobook (ACX)", "-20 dB RMS, -3 dBTP Audible spec", G::broadcastTargets, M::ACX,
          { { ParamId::declickSens, 0.5f }, { ParamId::eqHpfHz, 75.0f }, { ParamId::deessOn, kOn }, { ParamId::deessFreq, 6500.0f }, { ParamId::deessAmount, 0.35f } } },
        { "Podcast Host", "Warm, smooth -16 LUFS broadcast", G::broadcastTargets, M::PODCAST,
          { { ParamId::eqDeMud, kOn }, { ParamId::eqPresence, kOn }, { ParamId::eqPresenceDb, 1.2f }, { ParamId::deessOn, kOn }, { ParamId::deessFreq, 6000.0f }, { ParamId::deessAmount, 0.4f } } },
        { "Commercial Voiceover", "Punchy, forward -14 LUFS agency read", G::broadcastTargets, M::COMMERCIAL,
          { { ParamId::declickSens, 0.6f }, { ParamId::eqHpfHz, 85.0f }, { ParamId::eqDeMud, kOn }, { ParamId::eqPresence, kOn }, { ParamId::eqPresenceDb, 2.0f }, { ParamId::eqAir, kOn }, { ParamId::eqAirDb, 1.5f }, { ParamId::deessOn, kOn }, { ParamId::deessFreq, 6000.0f }, { ParamId::deessAmount, 0.45f } } },
        { "Radio Promo", "High-impact -12 LUFS station imaging", G::broadcastTargets, M::PROMO,
          { { ParamId::declickSens, 0.6f }, { ParamId::eqHpfHz, 90.0f }, { ParamId::eqDeMud, kOn }, { ParamId::eqDeMudDb, -3.0f }, { ParamId::eqPresence, kOn }, { ParamId::eqPresenceDb, 2.5f }, { ParamId::eqAir, kOn }, { ParamId::eqAirDb, 2.0f }, { ParamId::deessOn, kOn }, { ParamId::deessFreq, 6000.0f }, { ParamId::deessAmount, 0.5f }, { ParamId::limiterSpeed, kLimiterFast } } },
        { "Warm & Deep", "Broadcast booth warmth for thin mics", G::toneAndPolish, M::PODCAST,
          { { ParamId::declickSens, 0.5f }, { ParamId::eqHpfHz, 65.0f }, { ParamId::eqDeMud, kOff }, { ParamId::eqPresence, kOn }, { ParamId::eqPresenceDb, 1.0f }, { ParamId::eqAir, kOff }, { ParamId::gateThreshold, -36.0f }, { ParamId::gateRange, 22.0f }, { ParamId::deessOn, kOn }, { ParamId::deessFreq, 6000.0f }, { ParamId::deessAmount, 0.35f } } },
        { "Crisp & Clear", "Maximum clarity for e-learning & corporate", G::toneAndPolish, M::PODCAST,
          { { ParamId::eqHpfHz, 90.0f }, { ParamId::eqDeMud, kOn }, { ParamId::eqDeMudDb, -2.5f }, { ParamId::eqPresence, kOn }, { ParamId::eqPresenceDb, 2.2f }, { ParamId::eqAir, kOn }, { ParamId::eqAirDb, 1.8f }, { ParamId::gateRange, 26.0f }, { ParamId::deessOn, kOn }, { ParamId::deessFreq, 6500.0f }, { ParamId::deessAmount, 0.45f } } },
        { "Noisy Room Rescue", "Heavy cleanup for untreated rooms", G::problemSolvers, M::PODCAST,
          { { ParamId::declickSens, 0.65f }, { ParamId::denoiseOn, kOn }, { ParamId::denoiseDepth, 0.6f }, { ParamId::eqHpfHz, 100.0f }, { ParamId::eqDeMud, kOn }, { ParamId::eqDeMudDb, -3.0f }, { ParamId::gateThreshold, -31.0f }, { ParamId::gateRange, 36.0f }, { ParamId::deessOn, kOn }, { ParamId::deessAmount, 0.4f } } },
        { "Harsh S-Sound Fix", "Targeted sibilance taming without dulling", G::problemSolvers, M::PODCAST,
          { { ParamId::eqHpfHz, 80.0f }, { ParamId::eqDeMud, kOn }, { ParamId::eqAir, kOff }, { ParamId::deessOn, kOn }, { ParamId::deessFreq, 6500.0f }, { ParamId::deessAmount, 0.65f }, { ParamId::deessWidth, 0.6f } } },
        { "Natural Light Touch", "Transparent polish for great rooms & mics", G::toneAndPolish, M::ACX,
          { { ParamId::declickSens, 0.35f }, { ParamId::eqHpfHz, 75.0f }, { ParamId::gateThreshold, -42.0f }, { ParamId::gateRange, 14.0f }, { ParamId::ceiling, -1.0f }, { ParamId::limiterSpeed, kLimiterSmooth } } },
    };
    // clang-format on
    return list;
}

// A change made on the user's behalf, exactly as a control would make it.
void setAsUserNormalised (juce::RangedAudioParameter& parameter, float normalised)
{
    // The begin and end calls must stay paired around the write: hosts use them to tell one
    // finished user move from the next when recording automation.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    parameter.endChangeGesture();
}

void setAsUser (juce::RangedAudioParameter& parameter, float plainValue)
{
    // Maps plain units onto the parameter's 0..1 range: 75 Hz on a 50..150 Hz range becomes 0.25.
    setAsUserNormalised (parameter, parameter.convertTo0to1 (plainValue));
}

// A factory preset puts every other parameter back to its default; its level mode then
// sets these five (and the ceiling).
bool isOwnedByLevelMode (const juce::String& id)
{
    // The reset skips these because the mode's row is written straight afterwards; resetting them
    // too would send the host a passing value, such as the default mode before the chosen one.
    for (const auto* owned : { ParamId::levelMode, ParamId::targetRms, ParamId::compDensity, ParamId::compAttack, ParamId::compRelease })
        if (id == owned)
            return true;
    return false;
}
} // namespace

const char* MarloProcessor::presetGroupHeading (PresetGroup group)
{
    // Indexed by the enum's value, so the headings must stay in the order of PresetGroup's
    // enumerators, and a new group needs its heading at the matching place.
    static const char* const headings[] = { "DEFAULT", "BROADCAST TARGETS", "TONE & POLISH", "PROBLEM SOLVERS" };
    return headings[(int) group];
}

const std::vector<MarloProcessor::FactoryPreset>& MarloProcessor::getFactoryPresets()
{
    // Filled once, on the first call; later calls return the same list.
    static const std::vector<FactoryPreset> presets = [] {
        std::vector<FactoryPreset> list;
        for (const auto& entry : catalogue())
            list.push_back ({ entry.name, entry.description, entry.group });
        return list;
    }();
    return presets;
}

void MarloProcessor::applyLevelModePreset (LevelMode mode)
{
    const auto index = (int) mode;
    // Checked before the transaction begins, so a value without a row leaves the parameters and
    // the undo history alone.
    if (index < 0 || index >= (int) LevelModes::settings.size())
        return;
    const auto& row = LevelModes::settings[(size_t) index];

    undoManager.beginNewTransaction ("Select Level Mode");
    // The same number is the choice index and the row in LevelModes::settings; the two must keep
    // one order.
    setAsUser (params.level.mode, (float) index);
    setAsUser (params.level.targetDb, row.targetRms);
    setAsUser (params.level.density, row.compDensity);
    setAsUser (params.level.attackMs, row.compAttackMs);
    setAsUser (params.level.releaseMs, row.compReleaseMs);
    // The ceiling is not in isOwnedByLevelMode, so a factory preset first resets it and then
    // overwrites it here.
    setAsUser (params.output.ceilingDbtp, row.ceilingDbtp);
}

void MarloProcessor::applyFactoryPreset (int index)
{
    const auto& presets = getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    undoManager.beginNewTransaction ("Load Factory Preset");
    // The default is already normalised, so it goes to setAsUserNormalised; setAsUser would
    // convert it a second time.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ! isOwnedByLevelMode (ranged->getParameterID()))
            setAsUserNormalised (*ranged, ranged->getDefaultValue());

    const auto& recipe = catalogue()[(size_t) index];
    // Must come before the recipe's settings. "Natural Light Touch" uses ACX, whose row sets the
    // ceiling to -3 dBTP, and then its own setting raises it to -1; the other way round, -3 would
    // stay.
    applyLevelModePreset (recipe.mode);
    // An id that matches no parameter is skipped, and the rest of the recipe still applies.
    for (const auto& setting : recipe.settings)
        if (auto* parameter = parameters.getParameter (setting.id))
            setAsUser (*parameter, setting.plainValue);

    currentPresetName = presets[(size_t) index].name;
    // The preset name is not a parameter, so the parameter notifications above do not tell the
    // host about it.
    notifyHostNonParamStateChanged();
}
