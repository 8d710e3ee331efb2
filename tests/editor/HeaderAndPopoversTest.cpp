// The header's preset navigation, the preset browser, the save dialog, the noise-profile
// files, the settings and about popovers, and the editor's update checks.
#include "EditorFixture.h"
#include "LocalHttpServer.h"
#include "MessagePump.h"

#include "processor/ProfileBytes.h"
#include "ui/MarloStyle.h"
#include "update/WebLinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Builds a left-button press by hand, so a test can call mouseDown or mouseWheelMove directly
// instead of sending real input. The position is in the target's own coordinates. The same point
// and time serve as the current and the pressed ones, which makes it a single click without a
// drag.
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> position)
{
    const auto at = position.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                             now, at, now, 1, false);
}

// juce::File expands the leading "~" to the user's home. The helper just names the path in the
// trash folder, so the caller has to check that a file is there.
juce::File trashedFile (const juce::String& fileName)
{
    return juce::File ("~/.local/share/Trash/files").getChildFile (fileName);
}

// Keeps the order of the rows, so callers can compare the whole sequence or address a group by its
// index.
juce::StringArray headings (const PresetPopoverOverlay& browser)
{
    juce::StringArray out;
    for (const auto& row : browser.getRows())
        if (row.isHeader)
            out.add (row.name);
    return out;
}

// Returns an index into getRows() with the headings counted, which is what rowTop and
// deleteMarkCentre are given below. Headings are skipped in the search, so a group with the same
// text cannot match, and -1 means the name is not listed.
int rowNamed (const PresetPopoverOverlay& browser, const juce::String& name)
{
    const auto& rows = browser.getRows();
    for (int i = 0; i < (int) rows.size(); ++i)
        if (! rows[(size_t) i].isHeader && rows[(size_t) i].name == name)
            return i;
    return -1;
}

// A profile holds 2048 values. At four bytes a float that is the 8192-byte file which the save
// test below expects.
std::vector<float> flatProfile (float value)
{
    return std::vector<float> (2048, value);
}

// Writes the raw little-endian floats and returns the file again, so that the call can stand
// inside an initialiser list. The values are not checked here, which lets the tests write broken
// profiles as well.
juce::File writeProfileFile (const juce::File& file, const std::vector<float>& values)
{
    const auto data = ProfileBytes::toLittleEndian (values);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}
} // namespace

// The first half has to run before any user preset is saved, because it expects exactly the
// factory groups. The second half saves two presets and reopens the browser to see the extra
// group.
TEST (PresetBrowser, ListsTheGroupsAndTheUserPresetsOnlyWhenThereAreSome)
{
    EditorFixture f;
    auto& editor = f.open();
    editor.togglePresetBrowser();
    auto& browser = editor.getPresetPopover();
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (editor.getPresetTrigger().isOpen);
    EXPECT_EQ (headings (browser),
               (juce::StringArray { "DEFAULT", "BROADCAST TARGETS", "TONE & POLISH", "PROBLEM SOLVERS" }));
    // Headings are rows too: 4 of them plus 10 factory presets make 14. A user heading shown over
    // an empty group would make it 15.
    EXPECT_EQ (browser.getRows().size(), 4u + 10u);
    EXPECT_EQ (browser.getRows()[(size_t) rowNamed (browser, "Natural Light Touch")].dotColour,
               juce::Colour (0xFF60A5FAu));

    editor.togglePresetBrowser(); // a second click closes it
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (editor.getPresetTrigger().isOpen);

    // Saved in the reverse of alphabetical order. "Evening Read" must still be the last row, so
    // the list has to be ordered by name and not by the time of saving.
    f.processor.saveUserPreset ("Evening Read");
    f.processor.saveUserPreset ("Alpha");
    editor.togglePresetBrowser();
    // Index 4 is the fifth heading, which puts the user group after the four factory groups.
    EXPECT_EQ (headings (browser)[4], "USER PRESETS");
    EXPECT_EQ (browser.getRows().back().name, "Evening Read");
    EXPECT_EQ (browser.getRows().back().subtitle, "User Preset (.mrlpreset)");
    EXPECT_GE (browser.getPanelBounds().getHeight(), 180);
}

TEST (PresetBrowser, ScrollsIn140PixelStepsAndStopsAtTheLastRow)
{
    EditorFixture f;
    // Twelve user presets on top of the factory rows make the list longer than its box; a list
    // that fits would have nothing to scroll.
    for (int i = 0; i < 12; ++i)
        f.processor.saveUserPreset ("Take " + juce::String (i));
    auto& editor = f.open();
    editor.togglePresetBrowser();
    auto& browser = editor.getPresetPopover();
    const auto list = browser.getListBounds();
    juce::MouseWheelDetails wheel {};
    // A negative deltaY moves down the list, and one whole unit is one step of 140 pixels.
    wheel.deltaY = -1.0f;
    browser.mouseWheelMove (mouseAt (browser, list.getCentre()), wheel);
    EXPECT_FLOAT_EQ (browser.getScrollOffset(), 140.0f);
    // With the first step this asks for 21 x 140 = 2940 pixels. The offset has to stop earlier,
    // where the bottom of the last row meets the bottom of the list box.
    for (int i = 0; i < 20; ++i)
        browser.mouseWheelMove (mouseAt (browser, list.getCentre()), wheel);
    const int last = (int) browser.getRows().size() - 1;
    EXPECT_EQ (browser.rowTop (last) + browser.rowHeight (browser.getRows().back()), list.getBottom());
    // A turn upwards far larger than the distance scrolled so far, so the offset must be held at 0
    // and not become negative.
    wheel.deltaY = 50.0f;
    browser.mouseWheelMove (mouseAt (browser, list.getCentre()), wheel);
    EXPECT_FLOAT_EQ (browser.getScrollOffset(), 0.0f);
}

// A list longer than its box says so: a scroll bar beside the rows that follows the wheel,
// moves the rows when dragged and answers the keys; and the box grows into the window.
TEST (PresetBrowser, ALongListShowsAScrollBarAndUsesTheWindowsHeight)
{
    EditorFixture f;
    for (int i = 0; i < 12; ++i)
        f.processor.saveUserPreset ("Take " + juce::String (i));
    auto& editor = f.open();
    int panelAt940 = 0;
    // The small size has to come first: its panel height is stored in panelAt940 and compared in
    // the second pass. The window gains 960 - 538 = 422 pixels of height, of which the panel must
    // take more than 300.
    for (const auto size : { juce::Point<int> (940, 538), juce::Point<int> (1680, 960) })
    {
        SCOPED_TRACE (size.x);
        editor.setSize (size.x, size.y);
        // Each pass opens the browser here and closes it with the toggle at its end, so the next
        // size again starts from a closed browser.
        editor.togglePresetBrowser();
        auto& browser = editor.getPresetPopover();
        const auto& bar = browser.getScrollBar();
        ASSERT_TRUE (bar.isVisible());
        EXPECT_EQ (browser.getPanelBounds().getBottom(), size.y - 10) << "down to 10 above the window's edge";
        EXPECT_LE (browser.getListBounds().getRight(), bar.getX()) << "the rows stop beside the bar";
        EXPECT_TRUE (browser.getPanelBounds().contains (bar.getBounds()));
        // The maximum offset is the hidden part of the rows, so adding the list height gives the
        // full content height. A 300-pixel list with 100 pixels hidden, for example, needs a thumb
        // of 300 / 400 = 0.75 of the bar.
        EXPECT_NEAR (bar.getCurrentRangeSize() / bar.getMaximumRangeLimit(),
                     (double) browser.getListBounds().getHeight() / (browser.getMaxScrollOffset() + browser.getListBounds().getHeight()),
                     1.0e-6)
            << "the thumb is the shown share of the rows";
        if (size.x == 940)
            panelAt940 = browser.getPanelBounds().getHeight();
        else
            EXPECT_GT (browser.getPanelBounds().getHeight(), panelAt940 + 300);

        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -1.0f;
        browser.mouseWheelMove (mouseAt (browser, browser.getListBounds().getCentre()), wheel);
        EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 140.0) << "the bar follows the wheel";

        // The getter's result is held as a const reference, and the cast lets the test move the
        // bar as a user would. 60 is no multiple of 140, so it also shows that a drag is not
        // rounded to wheel steps.
        auto& dragged = const_cast<juce::ScrollBar&> (bar);
        dragged.setCurrentRangeStart (60.0); // as a drag of the thumb does
        dragged.handleUpdateNowIfNeeded();   // the bar tells its listeners asynchronously
        EXPECT_FLOAT_EQ (browser.getScrollOffset(), 60.0f);

        EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
        EXPECT_FLOAT_EQ (browser.getScrollOffset(), browser.getMaxScrollOffset());
        const int last = (int) browser.getRows().size() - 1;
        EXPECT_EQ (browser.rowTop (last) + browser.rowHeight (browser.getRows().back()),
                   browser.getListBounds().getBottom());
        // The up key moves by one row, not by the wheel's 140 pixels. From the end, the distance
        // is the height of the last row.
        EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        EXPECT_FLOAT_EQ (browser.getScrollOffset(), browser.getMaxScrollOffset() - browser.rowHeight (browser.getRows().back()));
        EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
        EXPECT_FLOAT_EQ (browser.getScrollOffset(), 0.0f);
        EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 0.0);
        editor.togglePresetBrowser();
    }

    // Without user presets the factory list fits at 1680: no bar.
    for (int i = 0; i < 12; ++i)
        f.processor.deletePreset ("Take " + juce::String (i));
    // The loop left the browser closed and the window at 1680, so this toggle opens it on a
    // freshly built list without the deleted presets.
    editor.togglePresetBrowser();
    EXPECT_FALSE (editor.getPresetPopover().getScrollBar().isVisible());
}

TEST (PresetBrowser, LoadingClosesAndDeletingMovesTheFileToTheTrashAndStaysOpen)
{
    EditorFixture f;
    f.processor.saveUserPreset ("Keeper");
    f.processor.saveUserPreset ("Slip");
    auto& editor = f.open();
    editor.togglePresetBrowser();
    auto& browser = editor.getPresetPopover();

    // A factory row applies the preset and closes.
    const int podcast = rowNamed (browser, "Podcast Host");
    // The press lands 40 pixels in from the list's left edge and 10 below the top of the row, well
    // inside it. Pressing is enough to load; no release is sent.
    browser.mouseDown (mouseAt (browser, { browser.getListBounds().getX() + 40, browser.rowTop (podcast) + 10 }));
    EXPECT_EQ (f.processor.currentPresetName, "Podcast Host");
    EXPECT_EQ (editor.getPresetTrigger().presetName, "Podcast Host");
    EXPECT_EQ (editor.getPresetTrigger().dotColour, kAccent);
    EXPECT_FALSE (browser.isVisible());

    // The delete mark: the file goes to the trash, the row goes, the browser stays.
    editor.togglePresetBrowser();
    juce::MouseWheelDetails toBottom {};
    // User presets stand at the end of the list, so the wheel goes to the bottom first. The row
    // positions asked for afterwards depend on the scroll offset, which is why the scrolling has
    // to come before the click.
    toBottom.deltaY = -10.0f;
    browser.mouseWheelMove (mouseAt (browser, browser.getListBounds().getCentre()), toBottom);
    const auto presetFile = f.processor.presetsDir().getChildFile ("Slip.mrlpreset");
    // Proves that the file was there, as otherwise its absence after the click would say nothing
    // about the delete mark.
    ASSERT_TRUE (presetFile.existsAsFile());
    const int slip = rowNamed (browser, "Slip");
    browser.mouseDown (mouseAt (browser, browser.deleteMarkCentre (slip)));
    EXPECT_TRUE (browser.isVisible());
    EXPECT_FALSE (presetFile.exists());
    EXPECT_TRUE (trashedFile ("Slip.mrlpreset").existsAsFile());
    // The open browser must have rebuilt its rows after the deletion, since it was not closed and
    // reopened in between.
    EXPECT_EQ (rowNamed (browser, "Slip"), -1);

    // Elsewhere on a user row: loads and closes.
    browser.mouseWheelMove (mouseAt (browser, browser.getListBounds().getCentre()), toBottom);
    const int keeper = rowNamed (browser, "Keeper");
    browser.mouseDown (mouseAt (browser, { browser.getListBounds().getX() + 40, browser.rowTop (keeper) + 10 }));
    EXPECT_EQ (f.processor.currentPresetName, "Keeper");
    // A user preset gives the trigger kAccentLight, while the factory preset loaded above gave
    // kAccent.
    EXPECT_EQ (editor.getPresetTrigger().dotColour, kAccentLight);
    EXPECT_FALSE (browser.isVisible());

    // Outside the panel closes.
    editor.togglePresetBrowser();
    // Two pixels from the bottom left corner of the editor. The overlay gets clicks beyond its
    // panel as well, and that is how it can close itself.
    browser.mouseDown (mouseAt (browser, { 2, editor.getHeight() - 2 }));
    EXPECT_FALSE (browser.isVisible());
}

// The presets form a ring: the factory list in its own order, then the user presets. A new
// processor stands on the first entry, so one step back must land on the last factory preset while
// no user preset exists.
TEST (HeaderPresets, StepsThroughFactoryThenUserPresetsAndWraps)
{
    EditorFixture f;
    auto& editor = f.open();
    editor.stepPreset (-1);
    EXPECT_EQ (f.processor.currentPresetName, MarloProcessor::getFactoryPresets().back().name);
    editor.stepPreset (+1);
    EXPECT_EQ (f.processor.currentPresetName, "INIT - Default");

    // Now the ring has one more entry at its end. Going back to factory preset 0 puts the start
    // position before the wrap again, and the step back must reach "Zed" instead of the last
    // factory preset.
    f.processor.saveUserPreset ("Zed");
    f.processor.applyFactoryPreset (0);
    editor.stepPreset (-1);
    EXPECT_EQ (f.processor.currentPresetName, "Zed");
    EXPECT_EQ (editor.getPresetTrigger().presetName, "Zed");
    editor.stepPreset (+1);
    EXPECT_EQ (f.processor.currentPresetName, "INIT - Default");

    // A name that matches no preset, as when its file has been deleted, has no position in the
    // ring. A step forward then starts at the first entry.
    f.processor.currentPresetName = "Gone Meanwhile";
    editor.stepPreset (+1);
    EXPECT_EQ (f.processor.currentPresetName, "INIT - Default");
}

TEST (HeaderPresets, TheSaveDialogKeepsEveryTypedNameInsideThePresetsFolder)
{
    EditorFixture f;
    auto& editor = f.open();
    const auto folder = f.processor.presetsDir();
    const auto outside = folder.getParentDirectory();

    // The first argument is the dialog's result: 1 saves and 0 is a cancel. The spaces around the
    // name are trimmed before it becomes a file name and the trigger's text.
    editor.finishSavePreset (1, "  Morning Read  ");
    EXPECT_TRUE (folder.getChildFile ("Morning Read.mrlpreset").existsAsFile());
    EXPECT_EQ (editor.getPresetTrigger().presetName, "Morning Read");
    EXPECT_EQ (editor.getPresetTrigger().dotColour, kAccentLight);

    // Names that would leave the folder if joined to it unchanged: a parent reference, a
    // subfolder, a bare "..", an absolute path and a backslash path.
    for (const juce::String typed : { "../x", "a/b", "..", "/etc/evil", "..\\up" })
    {
        editor.finishSavePreset (1, typed);
        EXPECT_FALSE (outside.getChildFile ("x.mrlpreset").exists()) << typed;
        // The scan of the parent folder is recursive, so it finds a preset written beside the
        // presets folder as well as one in a new subfolder such as "a".
        for (const auto& file : juce::RangedDirectoryIterator (outside, true, "*.mrlpreset"))
            EXPECT_EQ (file.getFile().getParentDirectory(), folder)
                << typed << " -> " << file.getFile().getFullPathName();
    }
    // juce::File::getChildFile takes an absolute path as it is, and the result would lie outside
    // the scanned tree. That case needs its own check.
    EXPECT_FALSE (juce::File ("/etc/evil.mrlpreset").exists());

    // A cancelled dialog and a name that is empty after trimming must both leave the list as it
    // was.
    const auto before = f.processor.listPresets();
    editor.finishSavePreset (0, "Cancelled");
    editor.finishSavePreset (1, "   ");
    EXPECT_EQ (f.processor.listPresets(), before);
}

TEST (HeaderNoiseFiles, LoadTakesOnlyWholeValidProfilesAndSaysWhy)
{
    EditorFixture f;
    auto& editor = f.open();
    // createTempFile picks an unused name without creating anything, so the directory has to be
    // made before files can be written into it.
    const auto dir = juce::File::createTempFile ("noise");
    dir.createDirectory();
    const auto good = writeProfileFile (dir.getChildFile ("good.mrlnoise"), flatProfile (1.0e-6f));
    ASSERT_TRUE (editor.loadNoiseProfileFrom (good));
    EXPECT_TRUE (editor.getNoiseFileMessage().isEmpty());
    // A valid profile is installed first and copied here. The rejected files below are measured
    // against it, because a failed load must leave the profile in use unchanged.
    const auto loaded = f.processor.getProfileForEditor();
    ASSERT_EQ (loaded.size(), 2048u);

    // 2047 of the 2048 values are fine and the length is right, so one bad value has to be enough
    // to refuse the whole file.
    auto withNaN = flatProfile (1.0e-5f);
    withNaN[100] = std::numeric_limits<float>::quiet_NaN();
    auto negative = flatProfile (1.0e-5f);
    negative[7] = -1.0f;
    // Both sizes are whole numbers of floats: 4 bytes is one, and 8196 bytes is 2049, one more
    // than a profile. A test for a multiple of four would let them through, so the length has to
    // match exactly.
    juce::MemoryBlock fourBytes (4, true), longer (8196, true);
    dir.getChildFile ("four.mrlnoise").replaceWithData (fourBytes.getData(), 4);
    dir.getChildFile ("long.mrlnoise").replaceWithData (longer.getData(), longer.getSize());
    dir.getChildFile ("folder.mrlnoise").createDirectory();
    const juce::File hostile[] = { writeProfileFile (dir.getChildFile ("nan.mrlnoise"), withNaN),
                                   writeProfileFile (dir.getChildFile ("neg.mrlnoise"), negative),
                                   dir.getChildFile ("four.mrlnoise"),
                                   dir.getChildFile ("long.mrlnoise"),
                                   dir.getChildFile ("folder.mrlnoise"),
                                   dir.getChildFile ("missing.mrlnoise") };
    // Each failure has to do three things: return false, leave a message to show, and keep the
    // earlier profile.
    for (const auto& file : hostile)
    {
        EXPECT_FALSE (editor.loadNoiseProfileFrom (file)) << file.getFileName();
        EXPECT_TRUE (editor.getNoiseFileMessage().isNotEmpty()) << file.getFileName();
        EXPECT_EQ (f.processor.getProfileForEditor(), loaded) << file.getFileName();
    }
    dir.deleteRecursively();
}

TEST (HeaderNoiseFiles, SaveReplacesTheExtensionAndNeverDestroysAFileWithoutAProfile)
{
    EditorFixture f;
    auto& editor = f.open();
    const auto dir = juce::File::createTempFile ("noise");
    dir.createDirectory();
    // The save is asked for "room.txt", but the extension is replaced, so this existing file is
    // the real target. Without a profile the save has to be refused before it is opened for
    // writing.
    const auto existing = dir.getChildFile ("room.mrlnoise");
    existing.replaceWithText ("keep me");
    EXPECT_FALSE (editor.saveNoiseProfileTo (dir.getChildFile ("room.txt"))); // no profile yet
    EXPECT_TRUE (editor.getNoiseFileMessage().isNotEmpty());
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    ASSERT_TRUE (f.processor.installNoiseProfile (flatProfile (2.0e-6f)));
    EXPECT_TRUE (editor.saveNoiseProfileTo (dir.getChildFile ("room.txt")));
    // 2048 floats x 4 bytes, with no header. The new content has replaced the old text completely.
    EXPECT_EQ (existing.getSize(), 8192);
    EXPECT_FALSE (dir.getChildFile ("room.txt").exists());
    EXPECT_TRUE (editor.loadNoiseProfileFrom (existing));
    dir.deleteRecursively();
}

TEST (SettingsPopover, MarksTheWindowSizeAndKeepsOpenForHoverTips)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& settings = editor.getSettingsPopover();
    settings.setBounds (editor.getLocalBounds());
    // One window width and the size button expected to be lit for it. 1050 lies between two
    // presets and must light none, so a width has to match its preset and not just be nearest to
    // it.
    struct Case
    {
        int width;
        bool compact, standard, large, studio;
    };
    for (const auto& c : { Case { 1000, true, false, false, false }, Case { 1050, false, false, false, false },
                           Case { 1520, false, false, false, true }, Case { 1140, false, true, false, false },
                           Case { 1360, false, false, true, false } })
    {
        // The width is passed in as an argument, so the marks can be checked without resizing the
        // editor.
        settings.setAnchorBounds ({ 1000, 10, 30, 30 }, c.width, false, true);
        EXPECT_EQ (settings.compactButton().getToggleState(), c.compact) << c.width;
        EXPECT_EQ (settings.defaultSizeButton().getToggleState(), c.standard) << c.width;
        EXPECT_EQ (settings.largeButton().getToggleState(), c.large) << c.width;
        EXPECT_EQ (settings.studioButton().getToggleState(), c.studio) << c.width;
    }

    editor.toggleSettings();
    ASSERT_TRUE (settings.isVisible());
    EXPECT_GE (settings.getPanelBounds().getX(), 12);
    // The test compares with the earlier value rather than a fixed one, so it holds whichever way
    // the tips are set at the start.
    const bool tipsBefore = f.processor.uiSettings.values().showTooltips;
    // triggerClick posts the click to the message queue, so nothing has changed when it returns.
    // The messages have to be pumped before the result is read.
    settings.hoverTipsButton().triggerClick();
    pumpUntil ([&] { return f.processor.uiSettings.values().showTooltips != tipsBefore; }, 2000);
    EXPECT_NE (f.processor.uiSettings.values().showTooltips, tipsBefore);
    EXPECT_TRUE (settings.isVisible());
    EXPECT_EQ (settings.hoverTipsButton().getButtonText(),
               f.processor.uiSettings.values().showTooltips ? "Hover Tips: ON" : "Hover Tips: OFF");

    // Loads another preset first, as the reset would otherwise have nothing to change.
    f.processor.applyFactoryPreset (3);
    settings.resetButton().triggerClick();
    pumpUntil ([&] { return ! settings.isVisible(); }, 2000);
    EXPECT_EQ (f.processor.currentPresetName, "INIT - Default");
    EXPECT_EQ (editor.getPresetTrigger().presetName, "INIT - Default");

    editor.toggleSettings();
    settings.largeButton().triggerClick();
    pumpUntil ([&] { return ! settings.isVisible(); }, 2000);
    // Choosing a size closes the popover, resizes the editor and stores the new width in the
    // settings.
    EXPECT_EQ (editor.getWidth(), 1360);
    EXPECT_EQ (editor.getHeight(), 778);
    EXPECT_EQ (f.processor.uiSettings.values().editorWidth, 1360);

    // The gear while the preset browser is open: the browser closes, the settings open.
    editor.togglePresetBrowser();
    editor.toggleSettings();
    EXPECT_FALSE (editor.getPresetPopover().isVisible());
    EXPECT_TRUE (settings.isVisible());
    editor.toggleSettings();
    EXPECT_FALSE (settings.isVisible());
}

TEST (AboutPopover, InsideTheCardStaysOpenAndTheManualLinkOpensTheManualPage)
{
    EditorFixture f;
    auto& editor = f.open();
    juce::StringArray opened;
    // The recorder receives each address the editor asks to open. It refers to the local list, so
    // it is taken out again at the end of the test.
    WebLinks::setRecorderForTests ([&] (const juce::String& url) { opened.add (url); });
    editor.openAbout();
    auto& about = editor.getAboutPopover();
    ASSERT_TRUE (about.isVisible());
    about.mouseDown (mouseAt (about, about.getCardBounds().getCentre()));
    EXPECT_TRUE (about.isVisible());
    about.getManualLink().triggerClick();
    pumpUntil ([&] { return ! opened.isEmpty(); }, 2000);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].endsWith ("/marlo/manual"));
    EXPECT_TRUE (opened[0].startsWith ("http://127.0.0.1:9")); // the tests' closed local root
    about.mouseDown (mouseAt (about, { 3, 3 }));
    EXPECT_FALSE (about.isVisible());
    WebLinks::setRecorderForTests ({});
}

//== the editor's update checks ===============================================
class EditorUpdateCheck : public ::testing::Test
{
protected:
    // Runs before the test body creates its EditorFixture, so the processor and editor are built
    // with the root already pointing at the local server. TearDown puts back the closed port for
    // the tests that follow.
    void SetUp() override { ::setenv ("MARLO_WEB_ROOT", server.root().toRawUTF8(), 1); }
    void TearDown() override { ::setenv ("MARLO_WEB_ROOT", "http://127.0.0.1:9", 1); }
    // The two raw strings enclose the version, so "4" is sent as {"version":"4"}. The delay holds
    // the reply back, which gives a test time to act while a check is running.
    void serve (const juce::String& version, int delayMs = 0)
    {
        server.setReply ("/plugins/marlo/latest.json",
                         { 200, "application/json", R"({"version":")" + version + R"("})", delayMs, false });
    }
    // GoogleTest builds a new fixture object for each test, so the request count starts at zero
    // every time.
    LocalHttpServer server;
};

TEST_F (EditorUpdateCheck, OpensCheckOncePerDayAndOneRequestForTwoQuickOpenings)
{
    EditorFixture f;
    // 700 ms keeps the check in flight while the window is closed and opened again below.
    serve ("3.10.0", 700);
    const auto stamp = UpdateChecker::getTimestampFile();
    const auto hour = (juce::int64) 3'600'000;

    stamp.replaceWithText (juce::String (juce::Time::currentTimeMillis() - 23 * hour));
    f.open();
    // The condition cannot become true, so this pumps messages for the full 300 ms and gives an
    // unwanted request the time to arrive.
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (server.requestCount(), 0);

    // 25 hours is past the daily limit and 23 hours was not. The two stamps enclose the 24-hour
    // boundary.
    stamp.replaceWithText (juce::String (juce::Time::currentTimeMillis() - 25 * hour));
    f.open();
    f.close(); // closed while the check runs
    f.open();  // reopened within a second: the running check is not repeated
    // The checker belongs to the processor, so a running check outlives the window that started
    // it, and the reopened window finds it busy.
    ASSERT_TRUE (pumpUntil ([&] { return ! f.processor.updateChecker.isBusy(); }, 10000));
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_TRUE (f.processor.updateChecker.isUpdateAvailable());
    // The stamp was 25 hours old, so the finished check must have renewed it.
    EXPECT_FALSE (UpdateChecker::isCheckDue (juce::Time::currentTimeMillis()));

    // A later window shows the badge found earlier without asking again.
    auto& again = f.open();
    EXPECT_TRUE (again.getSettingsButton().showBadge);
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (EditorUpdateCheck, TheManualCheckShowsTheResultInTheDialog)
{
    EditorFixture f;
    auto& editor = f.open();
    // Lets a check started by opening the editor finish first, so that the states seen below come
    // from the manual checks.
    pumpUntil ([&] { return ! f.processor.updateChecker.isBusy(); }, 10000); // the daily one (to port 9: fails)
    struct Case
    {
        const char* version;
        UpdateModalOverlay::State state;
    };
    using S = UpdateModalOverlay::State;
    // 3.9.3 counts as current here, while 3.10.0 is an update in the test above. Versions are
    // therefore compared number by number, since as text "3.10.0" would sort before "3.9.3". A
    // version of one part is accepted and an empty one is a failure.
    for (const auto& c : { Case { "3.9.3", S::UpToDate }, Case { "4", S::UpdateAvailable }, Case { "", S::Failed } })
    {
        serve (c.version);
        editor.checkForUpdatesNow();
        EXPECT_TRUE (editor.getUpdateModal().isVisible());
        // The reply can arrive only while messages are pumped, so the dialog must still be waiting
        // at this point.
        EXPECT_EQ (editor.getUpdateModal().getState(), S::Checking);
        ASSERT_TRUE (pumpUntil ([&] { return editor.getUpdateModal().getState() != S::Checking; }, 10000));
        EXPECT_EQ (editor.getUpdateModal().getState(), c.state) << c.version;
        // The failed check comes after the one that found an update, so this also shows the badge
        // going away again.
        EXPECT_EQ (editor.getSettingsButton().showBadge, c.state == S::UpdateAvailable);
    }
}
