/*
 * Pins down the parameters a host sees and the text it shows and accepts for them. One table holds
 * the expected identity, range, default and text of the parameters; the first test compares the
 * processor's own list with it, and the second uses its ids to check the typed references in the
 * processor's parameter struct. The text tests then call the formatters directly, parse typed
 * entries, and send shown text back through the parser. Each test that needs a processor builds
 * its own, so no parameter value carries over from one test to another.
 */
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Numbers are plain values, not the 0 to 1 positions a host stores. A choice counts by index:
// levelMode runs from 0 to 3, so it has four options, and its default 1 shows as "PODCAST".
struct ParameterRow
{
    const char* id;
    const char* name;
    char kind; // b = bool, f = float, c = choice
    // The step is compared for float rows only; switches and choices carry 0 there as a filler.
    float lo, hi, step, def;
    const char* defaultText;
};

// The published parameter table, in host order.
const ParameterRow kTable[] = {
    { "masterActive", "Active", 'b', 0, 1, 0, 1, "On" },
    { "declickOn", "De-Click", 'b', 0, 1, 0, 1, "On" },
    { "declickSens", "De-Click Sensitivity", 'f', 0, 1, 0.01f, 0.55f, "55%" },
    { "declickReduce", "De-Click Reduce", 'f', 6, 36, 0.5f, 24, "24.0 dB" },
    { "declickHf", "De-Click HF Focus", 'f', 0, 1, 0.01f, 0.1f, "10%" },
    { "declickListen", "De-Click Listen Delta", 'b', 0, 1, 0, 0, "Off" },
    { "denoiseOn", "Denoise", 'b', 0, 1, 0, 0, "Off" },
    { "denoiseDepth", "Denoise Depth", 'f', 0, 1, 0.01f, 0.4f, "40%" },
    { "eqOn", "Tone EQ", 'b', 0, 1, 0, 1, "On" },
    { "eqClean", "Clean HPF", 'b', 0, 1, 0, 1, "On" },
    { "eqDeMud", "De-Mud", 'b', 0, 1, 0, 0, "Off" },
    { "eqPresence", "Presence", 'b', 0, 1, 0, 0, "Off" },
    { "eqAir", "Air", 'b', 0, 1, 0, 0, "Off" },
    { "eqHpfHz", "HPF Cutoff", 'f', 50, 150, 1, 80, "80 Hz" },
    { "eqDeMudDb", "De-Mud Cut", 'f', -6, 0, 0.1f, -2.5f, "-2.5 dB" },
    { "eqPresenceDb", "Presence Gain", 'f', 0, 4.5f, 0.1f, 1.5f, "+1.5 dB" },
    { "eqAirDb", "Air Shelf", 'f', 0, 4.5f, 0.1f, 1.5f, "+1.5 dB" },
    { "auto", "Level Active", 'b', 0, 1, 0, 1, "On" },
    { "levelMode", "Level Mode", 'c', 0, 3, 0, 1, "PODCAST" },
    { "targetRms", "Target Loudness", 'f', -24, -10, 0.1f, -16, "-16.0 dB" },
    { "compDensity", "Comp Density", 'f', 0, 1, 0.01f, 0.45f, "45%" },
    { "compAttack", "Comp Attack", 'f', 2, 30, 0.5f, 8, "8.0 ms" },
    { "compRelease", "Comp Release", 'f', 60, 400, 5, 180, "180 ms" },
    { "gateOn", "Pause Cleanup", 'b', 0, 1, 0, 1, "On" },
    { "gateThreshold", "Pause Threshold", 'f', -70, -20, 0.5f, -42, "-42.0 dB" },
    { "gateRange", "Pause Range", 'f', 0, 48, 0.5f, 18, "18.0 dB" },
    { "gateRelease", "Pause Release", 'f', 40, 250, 5, 130, "130 ms" },
    { "deessOn", "De-Ess", 'b', 0, 1, 0, 0, "Off" },
    { "deessFreq", "De-Ess Frequency", 'f', 2500, 11000, 10, 6000, "6.0 kHz" },
    { "deessAmount", "De-Ess Amount", 'f', 0, 1, 0.01f, 0.45f, "45%" },
    { "deessWidth", "De-Ess Width", 'f', 0, 1, 0.01f, 0.65f, "65%" },
    { "deessListen", "De-Ess Listen S", 'b', 0, 1, 0, 0, "Off" },
    { "outputOn", "Output Limiter", 'b', 0, 1, 0, 1, "On" },
    { "ceiling", "True-Peak Ceiling", 'f', -6, -0.1f, 0.1f, -1, "-1.0 dBTP" },
    { "limiterSpeed", "Limiter Speed", 'c', 0, 2, 0, 0, "AUTO" },
    { "outputTrim", "Output Trim", 'f', -6, 6, 0.1f, 0, "0.0 dB" },
    { "monoCheck", "Mono Check", 'b', 0, 1, 0, 0, "Off" },
};
} // namespace

// Rows and parameters are paired by position, so adding, removing or moving a parameter fails here
// until the table is changed in the same way.
TEST (ParameterLayout, PublishesTheTableInOrder)
{
    MarloProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test on a different count, because the loop below would then pair rows with the
    // wrong parameters or with none.
    ASSERT_EQ (params.size(), (int) std::size (kTable));

    for (size_t i = 0; i < std::size (kTable); ++i)
    {
        const auto& row = kTable[i];
        SCOPED_TRACE (row.id);
        // The processor hands out base class pointers; the id and the range need the ranged type.
        // A failed cast gives null, which the next check catches before it is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        // 100 is the maximum text length, well above the longest name in the table, so no name is
        // cut.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        // The unit is already in the value text, as in "24.0 dB", so a label as well could make a
        // host show it twice.
        EXPECT_TRUE (p->getLabel().isEmpty());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.lo);
        EXPECT_FLOAT_EQ (range.end, row.hi);
        if (row.kind == 'f')
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
            EXPECT_FLOAT_EQ (range.interval, row.step);
            // A skew of 1 keeps the mapping linear: position 0.5 of the HPF cutoff, 50 to 150 Hz,
            // is 100 Hz.
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        }
        else if (row.kind == 'b')
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);

        // A new processor still holds its defaults, stored as positions. For targetRms, -16 in the
        // range -24 to -10 is 8 / 14, about 0.571, and converts back to -16.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), row.def);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
    }
}

// Compares addresses, not values, so two references bound to each other's parameter are caught
// even where their ranges and defaults agree, as with eq.presenceDb and eq.airDb.
TEST (ParameterLayout, EveryTypedReferenceIsItsOwnParameter)
{
    MarloProcessor processor;
    const auto& p = processor.params;
    // Must stay in the order of kTable, since entry i is checked against the id in row i.
    const juce::RangedAudioParameter* bound[] = {
        &p.masterActive,
        &p.declick.on,
        &p.declick.sensitivity,
        &p.declick.reduceDb,
        &p.declick.hfFocus,
        &p.declick.listen,
        &p.denoise.on,
        &p.denoise.depth,
        &p.eq.on,
        &p.eq.clean,
        &p.eq.deMud,
        &p.eq.presence,
        &p.eq.air,
        &p.eq.hpfHz,
        &p.eq.deMudDb,
        &p.eq.presenceDb,
        &p.eq.airDb,
        &p.level.on,
        &p.level.mode,
        &p.level.targetDb,
        &p.level.density,
        &p.level.attackMs,
        &p.level.releaseMs,
        &p.pause.on,
        &p.pause.thresholdDb,
        &p.pause.rangeDb,
        &p.pause.releaseMs,
        &p.deess.on,
        &p.deess.freqHz,
        &p.deess.amount,
        &p.deess.width,
        &p.deess.listen,
        &p.output.on,
        &p.output.ceilingDbtp,
        &p.output.limiterSpeed,
        &p.output.trimDb,
        &p.output.monoCheck,
    };
    // The loop indexes both arrays by row, so a shorter list here would be read past its end.
    ASSERT_EQ (std::size (bound), std::size (kTable));
    for (size_t i = 0; i < std::size (kTable); ++i)
        EXPECT_EQ (bound[i], processor.parameters.getParameter (kTable[i].id)) << kTable[i].id;
    EXPECT_EQ (p.level.mode.getIndex(), 1);
}

TEST (ParameterText, EdgeCases)
{
    using namespace ParameterText;
    struct Case
    {
        // The second argument is the maximum length. The loop passes 0 and still expects the full
        // text, so a formatter must not shorten its result to it.
        juce::String (*format) (float, int);
        float value;
        const char* expected;
    };
    // Direct calls allow values between a parameter's steps. Halves round up: 0.125 is 12.5
    // percent and shows "13%", 80.5 shows "81 Hz". Zero gets a plus sign from plusDecibel but none
    // from trimDecibel.
    const Case cases[] = {
        { percent, 0.55f, "55%" },
        { percent, 0.1f, "10%" },
        { percent, 0.125f, "13%" },
        { decibel, 24.0f, "24.0 dB" },
        { decibel, -2.5f, "-2.5 dB" },
        { plusDecibel, 0.0f, "+0.0 dB" },
        { plusDecibel, 1.5f, "+1.5 dB" },
        { trimDecibel, 0.0f, "0.0 dB" },
        { trimDecibel, 0.1f, "+0.1 dB" },
        { trimDecibel, 1.2f, "+1.2 dB" },
        { trimDecibel, -3.0f, "-3.0 dB" },
        { hertz, 80.0f, "80 Hz" },
        { hertz, 80.5f, "81 Hz" },
        { millisecondsTenths, 2.5f, "2.5 ms" },
        { millisecondsTenths, 8.0f, "8.0 ms" },
        { millisecondsWhole, 180.0f, "180 ms" },
        { kilohertz, 6000.0f, "6.0 kHz" },
        { kilohertz, 2500.0f, "2.5 kHz" },
        { kilohertz, 10990.0f, "11.0 kHz" },
        { truePeak, -1.0f, "-1.0 dBTP" },
        { truePeak, -0.1f, "-0.1 dBTP" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value, 0), c.expected) << c.value;
}

TEST (ParameterText, CeilingNeverReachesZero)
{
    MarloProcessor processor;
    auto& ceiling = processor.params.output.ceilingDbtp;
    // Takes a position, not decibels: 1 is the top of the range, which is -0.1 and not 0.
    ceiling.setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (ceiling.get(), -0.1f);
    EXPECT_EQ (ceiling.getCurrentValueAsText(), "-0.1 dBTP");
}

// What a host sends when someone types into its parameter field: the shown text, the
// bare number and the other unit all read back to the value they name.
TEST (ParameterText, TypedTextReadsBackToItsValue)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float expected; // plain value; switches 0/1, choices their index
    };
    // A bare number takes the parameter's own unit, except that "6" for deessFreq, far below its
    // 2500 Hz minimum, reads as kilohertz. Choices match by name in any case or by index. Text
    // that names nothing, "loud" or "no number", is expected to give the value that is also the
    // default, 1 and 0 here.
    const Case cases[] = {
        { "declickSens", "50 %", 0.5f },
        { "declickSens", "50%", 0.5f },
        { "declickSens", "50", 0.5f },
        { "denoiseDepth", " 33 % ", 0.33f },
        { "deessWidth", "100", 1.0f },
        { "deessFreq", "6 kHz", 6000.0f },
        { "deessFreq", "6.5kHz", 6500.0f },
        { "deessFreq", "6000 Hz", 6000.0f },
        { "deessFreq", "6000", 6000.0f },
        { "deessFreq", "6", 6000.0f },
        { "deessFreq", "2.5 KHZ", 2500.0f },
        { "eqHpfHz", "120 Hz", 120.0f },
        { "eqHpfHz", "0.1 kHz", 100.0f },
        { "eqHpfHz", "95", 95.0f },
        { "ceiling", "-3 dB", -3.0f },
        { "ceiling", "-3.0 dBTP", -3.0f },
        { "ceiling", "-2", -2.0f },
        { "targetRms", "-18.5 dB", -18.5f },
        { "eqPresenceDb", "+2 dB", 2.0f },
        { "outputTrim", "-1.5", -1.5f },
        { "outputTrim", "+0.5 dB", 0.5f },
        { "compAttack", "12 ms", 12.0f },
        { "compAttack", "0.005 s", 5.0f },
        { "compRelease", "250", 250.0f },
        { "gateRelease", "0.1 s", 100.0f },
        { "declickReduce", "12 dB", 12.0f },
        { "deessOn", "on", 1.0f },
        { "deessOn", "On", 1.0f },
        { "eqOn", "off", 0.0f },
        { "monoCheck", "1", 1.0f },
        { "levelMode", "PROMO", 3.0f },
        { "levelMode", "acx", 0.0f },
        { "levelMode", "Commercial", 2.0f },
        { "levelMode", "2", 2.0f },
        { "levelMode", "loud", 1.0f },
        { "limiterSpeed", "smooth", 2.0f },
        // Exponents past any double: the number is as large (or as small) as it gets, and the range holds it.
        { "targetRms", "1e99999999999 dB", -10.0f },
        { "targetRms", "-1e99999999999 dB", -24.0f },
        { "declickSens", "1e-99999999999 %", 0.0f },
        { "deessFreq", "9e999 kHz", 11000.0f },
        { "compAttack", "1e39 s", 30.0f },
        { "outputTrim", "no number", 0.0f },
    };
    MarloProcessor processor;
    for (const auto& c : cases)
    {
        auto* p = processor.parameters.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // The parser returns a position, converted here to the plain value. Parsing sets nothing,
        // so the cases can share one processor.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.typed)), c.expected, 1.0e-4f) << c.id << " \"" << c.typed << "\"";
    }
}

// Every parameter's own text, at a table of positions, reads back to the same value.
TEST (ParameterText, EveryShownTextReadsBackToItsValue)
{
    MarloProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (p, nullptr);
        // Both ends of the range and points between them, several of which fall off a parameter's
        // step.
        for (const auto position : { 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f })
        {
            // Snapped to a value the display shows exactly, so the read-back can be exact.
            const auto shown = p->getText (p->convertTo0to1 (p->convertFrom0to1 (position)), 100);
            const auto value = p->convertFrom0to1 (p->getValueForText (shown));
            // Compares text with text: the parsed value must show exactly what was typed, even
            // where the display has rounded.
            EXPECT_EQ (p->getText (p->convertTo0to1 (value), 100), shown) << p->getParameterID() << " at " << position;
            const auto& range = p->getNormalisableRange();
            // The read-back may differ by one step, or by 0.005 where the step is smaller.
            // deessFreq shows tenths of a kilohertz, so rounding can move it by up to 50 Hz
            // although its step is 10: position 0.25 is 4625 Hz, snaps to 4630, shows "4.6 kHz"
            // and reads back as 4600.
            const auto resolution = juce::jmax (range.interval, p->getParameterID() == "deessFreq" ? 50.0f : 0.005f);
            EXPECT_NEAR (value, p->convertFrom0to1 (p->convertTo0to1 (p->convertFrom0to1 (position))), resolution)
                << p->getParameterID() << " \"" << shown << "\"";
        }
    }
}
