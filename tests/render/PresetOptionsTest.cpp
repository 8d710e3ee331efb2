/*
 * Tests how a preset argument is resolved, how level modes are applied by name, and the two text
 * listings. The fixture's processor is the one being changed, while preset files are produced by a
 * second, short-lived processor so that writing them does not disturb it. Presets are found by
 * name among the factory set and the user's preset folder, or by file path. Where a call must
 * fail, the tests also check that the earlier settings are still there.
 */
#include "render/PresetOptions.h"
#include "support/TempUserHome.h"

#include <gtest/gtest.h>

namespace
{
class PresetOptionsTest : public ProcessorInTempHome
{
protected:
    // A preset file written by another instance whose `id` was set to `value`.
    juce::File writeStateFile (const juce::File& file, const juce::String& id, float value)
    {
        MarloProcessor other;
        // The id must belong to an existing parameter, because the pointer is used without a
        // check.
        auto* p = other.parameters.getParameter (id);
        // The host-facing setter takes a normalised 0 to 1 value, so a plain one such as 111 Hz is
        // converted first.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        juce::MemoryBlock block;
        other.getStateInformation (block);
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    }
};
} // namespace

TEST_F (PresetOptionsTest, AppliesFactoryUserAndFilePresets)
{
    writeStateFile (processor.presetsDir().getChildFile ("My Read.mrlpreset"), "eqHpfHz", 111.0f);
    // This file lies outside the preset folder, so the table below reaches it by its full path.
    const auto elsewhere = writeStateFile (home.folder.getChildFile ("elsewhere.mrlpreset"), "eqHpfHz", 99.0f);

    struct Case
    {
        juce::String argument;
        juce::String name;
        float hpfHz;
    };
    // Names match whatever their case, but the processor must report the stored spelling. A preset
    // given by path is named after its file without the extension.
    const Case cases[] = {
        { "Radio Promo", "Radio Promo", 90.0f },
        { "radio promo", "Radio Promo", 90.0f },
        { "My Read", "My Read", 111.0f },
        { "my read", "My Read", 111.0f },
        { elsewhere.getFullPathName(), "elsewhere", 99.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        // Putting the filter back to 50 Hz, a value none of the presets use, shows that the case
        // itself set the result and not the row before it.
        setPlain ("eqHpfHz", 50.0f);
        juce::String error;
        ASSERT_TRUE (PresetOptions::applyPreset (processor, c.argument, error)) << error;
        EXPECT_EQ (processor.currentPresetName, c.name);
        EXPECT_FLOAT_EQ (plainValue ("eqHpfHz"), c.hpfHz);
    }
}

TEST_F (PresetOptionsTest, RefusesUnknownPresetsAndFilesThatAreNotPresets)
{
    writeStateFile (processor.presetsDir().getChildFile ("My Read.mrlpreset"), "eqHpfHz", 111.0f);
    const auto notAPreset = home.folder.getChildFile ("noise.mrlpreset");
    ASSERT_TRUE (notAPreset.replaceWithText ("just text"));
    // A valid state block followed by 16 MB of padding: the plug-in's loader refuses a
    // file that large, so the renderer must too rather than render on defaults.
    const auto oversized = writeStateFile (home.folder.getChildFile ("huge.mrlpreset"), "eqHpfHz", 120.0f);
    {
        // The inner scope closes the stream, so the padding is on disk before the preset is tried.
        // The padding alone is one byte more than 16 * 1024 * 1024.
        juce::FileOutputStream out (oversized);
        out.setPosition (out.getPosition()); // append after the block
        ASSERT_TRUE (out.writeRepeatedByte (0, 16 * 1024 * 1024 + 1));
    }
    // This marker value is checked again at the end: none of the four refused arguments may have
    // changed a parameter or the current preset name.
    setPlain ("eqHpfHz", 50.0f);

    juce::String error;
    EXPECT_FALSE (PresetOptions::applyPreset (processor, "Studio X", error));
    EXPECT_TRUE (error.contains ("Studio X")) << error;
    // The message for an unknown name must also offer the available choices, here one factory
    // preset and one user preset.
    EXPECT_TRUE (error.contains ("\"Natural Light Touch\"")) << error;
    EXPECT_TRUE (error.contains ("\"My Read\"")) << error;

    for (const auto& path : { notAPreset.getFullPathName(), home.folder.getChildFile ("missing.mrlpreset").getFullPathName(),
                              oversized.getFullPathName() })
    {
        error.clear();
        EXPECT_FALSE (PresetOptions::applyPreset (processor, path, error)) << path;
        EXPECT_TRUE (error.contains (path)) << error;
    }
    EXPECT_FLOAT_EQ (plainValue ("eqHpfHz"), 50.0f);
    EXPECT_EQ (processor.currentPresetName, "INIT - Default");
}

TEST_F (PresetOptionsTest, AppliesLevelModesByName)
{
    // A row's position is the levelMode value it must select, and the number is the target level
    // that has to come with it. The mixed spellings show that case is ignored.
    const std::pair<const char*, float> cases[] = { { "acx", -20 }, { "PODCAST", -16 }, { "Commercial", -14 }, { "promo", -12 } };
    for (int i = 0; i < 4; ++i)
    {
        juce::String error;
        ASSERT_TRUE (PresetOptions::applyMode (processor, cases[i].first, error)) << cases[i].first;
        EXPECT_EQ (plainValue ("levelMode"), (float) i) << cases[i].first;
        EXPECT_FLOAT_EQ (plainValue ("targetRms"), cases[i].second) << cases[i].first;
    }

    juce::String error;
    EXPECT_FALSE (PresetOptions::applyMode (processor, "loud", error));
    EXPECT_TRUE (error.contains ("loud") && error.contains ("acx, podcast, commercial or promo")) << error;
    // The value 3 is left from "promo", the last row of the loop, so the refused name changed
    // nothing.
    EXPECT_EQ (plainValue ("levelMode"), 3.0f);
}

TEST_F (PresetOptionsTest, ListsFactoryThenUserPresets)
{
    // The names are saved out of order on purpose. Plain character order would also put "Zeta"
    // before "alpha", because capitals sort first, so the check below requires sorting that
    // ignores case.
    processor.saveUserPreset ("Zeta");
    processor.saveUserPreset ("alpha");
    const auto text = PresetOptions::listPresets (processor);

    // indexOf returns -1 for missing text, so starting at -1 makes a missing first preset fail
    // too. After that each position must lie beyond the one before, which checks the order.
    int last = -1;
    for (const auto& preset : MarloProcessor::getFactoryPresets())
    {
        const auto at = text.indexOf (preset.name + " ");
        EXPECT_GT (at, last) << preset.name;
        EXPECT_TRUE (text.contains (preset.description)) << preset.description;
        last = at;
    }
    EXPECT_GT (text.indexOf ("  alpha\n"), last);
    EXPECT_GT (text.indexOf ("  Zeta\n"), text.indexOf ("  alpha\n"));
}

TEST_F (PresetOptionsTest, ShowsEveryParameterInHostOrder)
{
    processor.applyFactoryPreset (4);
    juce::StringArray lines;
    lines.addLines (PresetOptions::showParams (processor).trimEnd());

    const auto& params = processor.getParameters();
    // One line per parameter is what lets the checks below use a line number as the parameter's
    // index. Inserting a parameter shifts the lines after it, and these numbers must follow.
    ASSERT_EQ (lines.size(), params.size());
    EXPECT_EQ (lines[0], "masterActive = On");
    // Values appear as the parameter's display text, such as a mode name or a number with its
    // unit, not as a raw number.
    EXPECT_EQ (lines[18], "levelMode = PROMO");
    EXPECT_EQ (lines[33], "ceiling = -0.8 dBTP");
    EXPECT_EQ (lines[34], "limiterSpeed = FAST");
    EXPECT_EQ (lines[36], "monoCheck = Off");
}
