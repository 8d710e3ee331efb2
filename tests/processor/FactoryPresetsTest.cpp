/*
 * Pins down what applying a factory preset or a level mode does to the parameters, the preset
 * name, the host and the undo history. Expected values sit in two tables, one for parameters that
 * vary between presets and one for those that end at their default, and each preset is applied
 * from a state far from the defaults. A listener records the order of change events, so the tests
 * can also tell whether each change reached the host as a complete gesture.
 */
#include "support/TempUserHome.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace
{
// Choice parameters are compared as their index in a float, so these numbers must keep the order
// of the choices.
constexpr float ACX = 0, PODCAST = 1, COMMERCIAL = 2, PROMO = 3; // levelMode indices
constexpr float AUTO = 0, FAST = 1, SMOOTH = 2;                  // limiterSpeed indices
constexpr float on = 1, off = 0;

struct ResultRow
{
    const char* id;
    // In plain units, not normalised, with the column number as the preset index. A row with fewer
    // than ten values would still compile and fill the rest with 0, so a new preset needs the
    // array size and every row extended.
    std::array<float, 10> values; // presets 0..9
};

// The resulting value of every parameter that differs between presets.
const ResultRow kResults[] = {
    { "declickSens", { 0.55f, 0.5f, 0.55f, 0.6f, 0.6f, 0.5f, 0.55f, 0.65f, 0.55f, 0.35f } },
    { "denoiseOn", { off, off, off, off, off, off, off, on, off, off } },
    { "denoiseDepth", { 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.6f, 0.4f, 0.4f } },
    { "eqDeMud", { off, off, on, on, on, off, on, on, on, off } },
    { "eqPresence", { off, off, on, on, on, on, on, off, off, off } },
    { "eqAir", { off, off, off, on, on, off, on, off, off, off } },
    { "eqHpfHz", { 80, 75, 80, 85, 90, 65, 90, 100, 80, 75 } },
    { "eqDeMudDb", { -2.5f, -2.5f, -2.5f, -2.5f, -3, -2.5f, -2.5f, -3, -2.5f, -2.5f } },
    { "eqPresenceDb", { 1.5f, 1.5f, 1.2f, 2, 2.5f, 1, 2.2f, 1.5f, 1.5f, 1.5f } },
    { "eqAirDb", { 1.5f, 1.5f, 1.5f, 1.5f, 2, 1.5f, 1.8f, 1.5f, 1.5f, 1.5f } },
    { "levelMode", { PODCAST, ACX, PODCAST, COMMERCIAL, PROMO, PODCAST, PODCAST, PODCAST, PODCAST, ACX } },
    { "targetRms", { -16, -20, -16, -14, -12, -16, -16, -16, -16, -20 } },
    { "compDensity", { 0.45f, 0.2f, 0.45f, 0.65f, 0.85f, 0.45f, 0.45f, 0.45f, 0.45f, 0.2f } },
    { "compAttack", { 8, 12, 8, 5, 3, 8, 8, 8, 8, 12 } },
    { "compRelease", { 180, 240, 180, 130, 95, 180, 180, 180, 180, 240 } },
    { "gateThreshold", { -42, -42, -42, -42, -42, -36, -42, -31, -42, -42 } },
    { "gateRange", { 18, 18, 18, 18, 18, 22, 26, 36, 18, 14 } },
    { "deessOn", { off, on, on, on, on, on, on, on, on, off } },
    { "deessFreq", { 6000, 6500, 6000, 6000, 6000, 6000, 6500, 6000, 6500, 6000 } },
    { "deessAmount", { 0.45f, 0.35f, 0.4f, 0.45f, 0.5f, 0.35f, 0.45f, 0.4f, 0.65f, 0.45f } },
    { "deessWidth", { 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.6f, 0.65f } },
    { "ceiling", { -1, -3, -1, -1, -0.8f, -1, -1, -1, -1, -1 } },
    { "limiterSpeed", { AUTO, AUTO, AUTO, AUTO, FAST, AUTO, AUTO, AUTO, AUTO, SMOOTH } },
};

// Parameters that every preset leaves at their default.
const std::pair<const char*, float> kCommonDefaults[] = {
    { "masterActive", on },
    { "declickOn", on },
    { "declickReduce", 24 },
    { "declickHf", 0.1f },
    { "declickListen", off },
    { "eqOn", on },
    { "eqClean", on },
    { "auto", on },
    { "gateOn", on },
    { "gateRelease", 130 },
    { "deessListen", off },
    { "outputOn", on },
    { "outputTrim", 0 },
    { "monoCheck", off },
};

// The position is the preset index; the tests use it both to check names and to label failures.
const char* const kNames[] = { "INIT - Default", "Audiobook (ACX)", "Podcast Host", "Commercial Voiceover",
                               "Radio Promo", "Warm & Deep", "Crisp & Clear", "Noisy Room Rescue",
                               "Harsh S-Sound Fix", "Natural Light Touch" };

// Records every begin, value and end that reaches the parameters.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // The value itself isn't kept: the log serves to check order and pairing, while the tables
    // check the results.
    struct Event
    {
        int index;
        char kind; // b = begin, v = value, e = end
    };
    std::vector<Event> events;

    void parameterValueChanged (int index, float) override { events.push_back ({ index, 'v' }); }
    void parameterGestureChanged (int index, bool starting) override { events.push_back ({ index, starting ? 'b' : 'e' }); }
};

class FactoryPresets : public ProcessorInTempHome
{
protected:
    // Moves every parameter off its default so that a preset has to set each one.
    void moveEverythingOffDefault()
    {
        // Works on normalised values and picks the far end of the range, at least 0.5 away: a
        // default of 0.4 goes to 1, one of 0.5 goes to 0. A preset that skips a parameter meant to
        // end at its default is therefore caught.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    }

    // Every change made between start and now was one begin, value, end on the same parameter.
    static void expectOnlyWholeGestures (const GestureLog& log)
    {
        // An empty log would pass the checks below without testing anything. The multiple of three
        // keeps i + 2 inside the vector, and a failure of either check leaves only this helper,
        // not the calling test.
        ASSERT_FALSE (log.events.empty());
        ASSERT_EQ (log.events.size() % 3, 0u);
        for (size_t i = 0; i < log.events.size(); i += 3)
        {
            SCOPED_TRACE ("change " + std::to_string (i / 3));
            // Gestures must follow one another without overlap: b v e b v e passes, while b b v v
            // e e fails at the second event.
            EXPECT_EQ (log.events[i].kind, 'b');
            EXPECT_EQ (log.events[i + 1].kind, 'v');
            EXPECT_EQ (log.events[i + 2].kind, 'e');
            EXPECT_EQ (log.events[i + 1].index, log.events[i].index);
            EXPECT_EQ (log.events[i + 2].index, log.events[i].index);
        }
    }
};
} // namespace

TEST_F (FactoryPresets, NamesAndDescriptionsInIndexOrder)
{
    const auto& presets = MarloProcessor::getFactoryPresets();
    // Has to be an assertion that stops the test, because the loop indexes kNames by the preset
    // count.
    ASSERT_EQ (presets.size(), std::size (kNames));
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].name, kNames[i]) << i;
    EXPECT_EQ (presets[1].description, "-20 dB RMS, -3 dBTP Audible spec");
    EXPECT_EQ (presets[9].description, "Transparent polish for great rooms & mics");
    // Two calls give the same object, so the list isn't rebuilt per call and references into it
    // stay usable.
    EXPECT_EQ (&presets, &MarloProcessor::getFactoryPresets());
}

TEST_F (FactoryPresets, EveryPresetYieldsItsTableOfValues)
{
    for (int preset = 0; preset < 10; ++preset)
    {
        SCOPED_TRACE (kNames[preset]);
        // Repeated for each preset, since values left by the previous one could otherwise hide a
        // parameter that this one fails to set.
        moveEverythingOffDefault();
        processor.applyFactoryPreset (preset);

        // The small tolerance allows for float rounding when plain values pass through the
        // normalised range.
        for (const auto& row : kResults)
            EXPECT_NEAR (plainValue (row.id), row.values[(size_t) preset], 1.0e-4f) << row.id;
        for (const auto& [id, value] : kCommonDefaults)
            EXPECT_NEAR (plainValue (id), value, 1.0e-4f) << id;
        EXPECT_EQ (processor.currentPresetName, kNames[preset]);
    }
}

TEST_F (FactoryPresets, EveryChangeIsAWholeGestureAndTheHostIsTold)
{
    GestureLog log;
    for (auto* p : processor.getParameters())
        p->addListener (&log);

    // Nothing is moved off its default here, so parameters that already hold the preset's value
    // must report a change as well.
    for (int preset : { 4, 9 })
    {
        SCOPED_TRACE (preset);
        log.events.clear();
        hostNotifications = 0;
        processor.applyFactoryPreset (preset);
        expectOnlyWholeGestures (log);

        // A set counts each parameter once, even if one preset sets it more than once; together
        // with the size check below, this shows that none was left out.
        std::set<int> touched;
        for (const auto& e : log.events)
            touched.insert (e.index);
        EXPECT_EQ (touched.size(), (size_t) processor.getParameters().size());
        // One per ended gesture, and one for the preset name.
        EXPECT_EQ (hostNotifications, (int) log.events.size() / 3 + 1);
    }

    log.events.clear();
    processor.applyLevelModePreset (MarloProcessor::PROMO);
    expectOnlyWholeGestures (log);
    // Six parameters with three events each, 18 in all; the level mode test further down names the
    // six.
    EXPECT_EQ (log.events.size(), 6u * 3u);

    // `log` is destroyed when this body ends, before the fixture's processor, so the parameters
    // must not keep pointers to it.
    for (auto* p : processor.getParameters())
        p->removeListener (&log);
}

TEST_F (FactoryPresets, PresetOneSwitchesMonoCheckOffAgain)
{
    // The default is off, so without this step the test would pass even if the preset never wrote
    // the parameter.
    setPlain ("monoCheck", on);
    processor.applyFactoryPreset (1);
    EXPECT_EQ (plainValue ("monoCheck"), off);
}

TEST_F (FactoryPresets, NaturalLightTouchKeepsItsCeilingDespiteTheAcxMode)
{
    // Preset 1 uses the same level mode with a ceiling of -3 dB. Finding -1 here shows that the
    // preset's own ceiling prevails over the one that comes with the mode.
    processor.applyFactoryPreset (9);
    EXPECT_EQ (plainValue ("levelMode"), ACX);
    EXPECT_NEAR (plainValue ("ceiling"), -1.0f, 1.0e-4f);
    EXPECT_EQ (plainValue ("limiterSpeed"), SMOOTH);
}

TEST_F (FactoryPresets, LevelModeChangesOnlyItsSixParametersAndKeepsTheName)
{
    // Preset 5 starts from the podcast mode, with a target of -16, density 0.45, attack 8 and
    // release 180, so the switch to the commercial mode has to move each of these.
    processor.applyFactoryPreset (5);
    const auto before = allNormalisedValues();

    processor.applyLevelModePreset (MarloProcessor::COMMERCIAL);

    const std::pair<const char*, float> expected[] = {
        { "levelMode", COMMERCIAL },
        { "targetRms", -14 },
        { "compDensity", 0.65f },
        { "compAttack", 5 },
        { "compRelease", 130 },
        { "ceiling", -1 },
    };
    // Collects the ids that may change, so that the loop below can require exact equality for all
    // the others.
    std::set<juce::String> modeIds;
    for (const auto& [id, value] : expected)
    {
        EXPECT_NEAR (plainValue (id), value, 1.0e-4f) << id;
        modeIds.insert (id);
    }
    const auto after = allNormalisedValues();
    const auto& params = processor.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        // The base parameter type doesn't offer the id, hence the cast; it relies on every
        // parameter of the processor being a ranged one.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID();
        if (modeIds.count (id) == 0)
        {
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << id;
        }
    }
    // The name still belongs to preset 5: choosing a level mode adjusts the current preset and
    // doesn't select another.
    EXPECT_EQ (processor.currentPresetName, "Warm & Deep");

    processor.parameters.copyState(); // records the pending changes with the undo manager
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Select Level Mode");
}

TEST_F (FactoryPresets, IndicesOutsideTheListChangeNothing)
{
    // No preset uses 0.9 for this parameter, so falling back to any of them, for instance to the
    // first, would show up in the comparison.
    setPlain ("deessAmount", 0.9f);
    processor.currentPresetName = "Mine";
    const auto before = allNormalisedValues();

    // The first index past the end and the first below zero, the two nearest misses around the
    // valid range 0 to 9.
    for (int index : { 10, -1 })
    {
        hostNotifications = 0;
        processor.applyFactoryPreset (index);
        EXPECT_EQ (allNormalisedValues(), before) << index;
        EXPECT_EQ (processor.currentPresetName, "Mine") << index;
        EXPECT_EQ (hostNotifications, 0) << index;
    }
}
