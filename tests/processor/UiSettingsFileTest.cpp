/*
 * Checks how editor size and the tooltip choice are read from and written to a JSON file in the
 * user's data folder. The fixture works in a temporary home, so the tests start without a settings
 * file. Most tests first set values that differ from the defaults and then load a file, which
 * shows whether a value was taken, kept or reset. Size and tooltip choice are judged separately,
 * but text that does not parse changes neither.
 */
#include "support/TempUserHome.h"

#include <gtest/gtest.h>

namespace
{
class UiSettingsFileTest : public ProcessorInTempHome
{
protected:
    // Starts from a known, non-default size and tips off, then reads `content`.
    void loadFrom (const juce::String& content)
    {
        settings.setEditorSize (1000, 600);
        settings.setShowTooltips (false);
        // A failed assertion leaves just this helper, and the checks in the calling test still
        // run.
        ASSERT_TRUE (UiSettingsFile::location().replaceWithText (content));
        settings.load();
    }

    UiSettingsFile settings;
};

// The expected values after loading. 1000, 600 and false are what loadFrom set beforehand, so they
// mean that the file changed nothing.
struct LoadCase
{
    const char* what;
    const char* content;
    int width, height;
    bool tips;
};
} // namespace

TEST_F (UiSettingsFileTest, FileLivesInTheUserDataFolderWithItsFolderCreated)
{
    // Building a processor, which reads the file, wrote nothing.
    EXPECT_TRUE (home.folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

    // Asking for the location creates the folder, so the check for an empty home has to come
    // before this call.
    const auto file = UiSettingsFile::location();
    EXPECT_EQ (file, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("Marlo")
                         .getChildFile ("ui_settings.json"));
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_FALSE (file.exists());
}

TEST_F (UiSettingsFileTest, WithoutAFileTheDefaultsHold)
{
    settings.load();
    EXPECT_EQ (settings.values().editorWidth, 1140);
    EXPECT_EQ (settings.values().editorHeight, 652);
    EXPECT_TRUE (settings.values().showTooltips);
    // Loading must not write the defaults out as a new file.
    EXPECT_FALSE (UiSettingsFile::location().exists());
}

TEST_F (UiSettingsFileTest, LoadsOnlyAcceptedValues)
{
    // Width and height are taken as a pair, within 940 to 1680 and 538 to 960. A width of 1681
    // therefore also discards the valid height of 960, and a width alone is ignored. The tooltip
    // choice stands apart from the size, and the number 1 counts as true.
    const LoadCase cases[] = {
        { "largest size", R"({"editorWidth": 1680, "editorHeight": 960, "showTooltips": true})", 1680, 960, true },
        { "smallest size", R"({"editorWidth": 940, "editorHeight": 538})", 940, 538, false },
        { "width one too wide", R"({"editorWidth": 1681, "editorHeight": 960})", 1000, 600, false },
        { "height one too low", R"({"editorWidth": 1200, "editorHeight": 537})", 1000, 600, false },
        { "only tips", R"({"showTooltips": true})", 1000, 600, true },
        { "width without height", R"({"editorWidth": 1200})", 1000, 600, false },
        { "huge numbers", R"({"editorWidth": 1e300, "editorHeight": -1e300})", 1000, 600, false },
        { "an array", R"([1200, 700, true])", 1000, 600, false },
        { "plain text", "wide please", 1000, 600, false },
        { "empty", "", 1000, 600, false },
        { "cut short", R"({"editorWidth": 1200, "editorHeight": 70)", 1000, 600, false },
        { "tips as a number", R"({"showTooltips": 1})", 1000, 600, true },
    };
    for (const auto& c : cases)
    {
        // Names the case for failures inside loadFrom as well as for the checks below.
        SCOPED_TRACE (c.what);
        loadFrom (c.content);
        EXPECT_EQ (settings.values().editorWidth, c.width);
        EXPECT_EQ (settings.values().editorHeight, c.height);
        EXPECT_EQ (settings.values().showTooltips, c.tips);
    }
}

TEST_F (UiSettingsFileTest, OnlyTipsOffKeepsTheSize)
{
    settings.setEditorSize (1300, 800);
    // Set to true first, so that the false from the file is a visible change.
    settings.setShowTooltips (true);
    ASSERT_TRUE (UiSettingsFile::location().replaceWithText (R"({"showTooltips": false})"));
    settings.load();
    EXPECT_EQ (settings.values().editorWidth, 1300);
    EXPECT_EQ (settings.values().editorHeight, 800);
    EXPECT_FALSE (settings.values().showTooltips);
}

TEST_F (UiSettingsFileTest, AFolderInPlaceOfTheFileChangesNothing)
{
    // Puts a folder where the file should be, so the path exists but cannot be read as text.
    ASSERT_TRUE (UiSettingsFile::location().createDirectory());
    settings.setEditorSize (1300, 800);
    settings.load();
    EXPECT_EQ (settings.values().editorWidth, 1300);
}

TEST_F (UiSettingsFileTest, SavesOneLineOfJsonInKeyOrder)
{
    processor.uiSettings.setEditorSize (1234, 700);
    processor.uiSettings.setShowTooltips (false);
    processor.uiSettings.save();
    // The exact text is compared, so key order and spacing are part of what is fixed here.
    EXPECT_EQ (UiSettingsFile::location().loadFileAsString(),
               R"({"editorWidth": 1234, "editorHeight": 700, "showTooltips": false})");

    // A new instance picks the saved choice up; the file is rewritten whole.
    MarloProcessor another;
    EXPECT_EQ (another.uiSettings.values().editorWidth, 1234);
    EXPECT_EQ (another.uiSettings.values().editorHeight, 700);
    EXPECT_FALSE (another.uiSettings.values().showTooltips);

    another.uiSettings.setShowTooltips (true);
    another.uiSettings.save();
    EXPECT_EQ (UiSettingsFile::location().loadFileAsString(),
               R"({"editorWidth": 1234, "editorHeight": 700, "showTooltips": true})");
    // Saving twice must leave one file, with no temporary or backup copy beside it.
    EXPECT_EQ (UiSettingsFile::location().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (UiSettingsFileTest, TextThatIsNotUtf8OrNestsDeepChangesNothing)
{
    struct ByteCase
    {
        const char* what;
        std::string bytes;
        bool tips;
    };
    // Each text sets showTooltips to true ahead of its odd part. A result of false therefore shows
    // that the whole file was refused and not just the bad key. The byte-order mark is the one
    // oddity that is accepted.
    const ByteCase cases[] = {
        { "a byte-order mark", "\xef\xbb\xbf{\"showTooltips\": true}", true },
        { "not UTF-8", "{\"showTooltips\": true, \"name\": \"\xff\xfe\"}", false },
        // The JSON parser recurses per bracket: this would exhaust the stack.
        { "a minus sign before a string of digits", "{\"showTooltips\": true, \"a\": -\"1200000000000000000000\"}", false },
        { "an exponent of eleven digits", "{\"showTooltips\": true, \"a\": 1e99999999999}", false },
        { "nested 60000 deep", "{\"showTooltips\": true, \"a\": " + std::string (60000, '[') + std::string (60000, ']') + "}", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reset for each case, or the true from the first one would carry over into the rest.
        settings.setShowTooltips (false);
        // Written as raw bytes, because a juce::String could not carry the invalid UTF-8
        // unchanged.
        ASSERT_TRUE (UiSettingsFile::location().replaceWithData (c.bytes.data(), c.bytes.size()));
        settings.load();
        EXPECT_EQ (settings.values().showTooltips, c.tips);
    }
}
