/*
 * Tests how presets are saved, listed, loaded and deleted, using real files in a temporary home
 * folder. A preset file holds the processor's state block, and its file name decides the name
 * shown after loading. Typed names pass through a mapping that turns them into one plain file name
 * inside the presets folder, and deletion moves the file to the home trash. Several tests set the
 * count of host notifications to zero just before the step they judge.
 */
#include "support/NoiseLearningDriver.h"
#include "support/TempUserHome.h"

#include <gtest/gtest.h>

namespace
{
class PresetLibraryTest : public ProcessorInTempHome
{
protected:
    // Not getChildFile: it would read a name starting with "~" as a home folder.
    juce::File presetFile (const juce::String& fileName) const
    {
        return juce::File (processor.presetsDir().getFullPathName() + "/" + fileName);
    }

    // Every file under the temporary home, as paths relative to it.
    // Every file under HOME except the desktop's trash, where deleted presets go.
    juce::StringArray filesUnderHome() const
    {
        // Trash is skipped because each deletion adds to it; otherwise a list taken before a save
        // and delete could not equal the one taken after. Sorting fixes the order, since a
        // directory scan promises none.
        juce::StringArray paths;
        const auto trash = home.folder.getChildFile (".local/share/Trash");
        for (const auto& f : home.folder.findChildFiles (juce::File::findFiles, true))
            if (! f.isAChildOf (trash))
                paths.add (f.getRelativePathFrom (home.folder));
        paths.sort (false);
        return paths;
    }

    // Builds the block in a second processor, so the fixture's own parameters stay as they are and
    // all but the given one hold their defaults. id must name an existing parameter, since p is
    // dereferenced straight away.
    juce::MemoryBlock stateWith (const juce::String& id, float value)
    {
        MarloProcessor other;
        auto* p = other.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        juce::MemoryBlock block;
        other.getStateInformation (block);
        return block;
    }
};
} // namespace

TEST_F (PresetLibraryTest, FolderLivesInTheUserDataFolderAndIsCreated)
{
    const auto dir = processor.presetsDir();
    EXPECT_TRUE (dir.isDirectory());
    EXPECT_EQ (dir, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                        .getChildFile ("Marlo")
                        .getChildFile ("Presets"));
}

TEST_F (PresetLibraryTest, ListsPresetFilesOnlySortedIgnoringCase)
{
    // Listing goes by extension and file type alone: "x" is no valid state, yet both preset files
    // appear. The .txt file and the folder d are left out, and the extension is stripped from the
    // names.
    for (const char* name : { "b.mrlpreset", "A.mrlpreset", "c.mrlpreset.txt" })
        ASSERT_TRUE (presetFile (name).replaceWithText ("x"));
    ASSERT_TRUE (presetFile ("d.mrlpreset").createDirectory());

    EXPECT_EQ (processor.listPresets(), juce::StringArray ({ "A", "b" }));
}

TEST_F (PresetLibraryTest, SavingTrimsTheNameOverwritesAndIgnoresBlankNames)
{
    hostNotifications = 0;
    processor.saveUserPreset ("   ");
    EXPECT_TRUE (processor.listPresets().isEmpty());
    EXPECT_EQ (processor.currentPresetName, "INIT - Default");
    EXPECT_EQ (hostNotifications, 0);

    processor.saveUserPreset (" Morning Read ");
    EXPECT_TRUE (presetFile ("Morning Read.mrlpreset").existsAsFile());
    EXPECT_EQ (processor.currentPresetName, "Morning Read");
    EXPECT_EQ (hostNotifications, 1);

    // The file is the state block of the moment, with the new name inside.
    juce::MemoryBlock saved;
    ASSERT_TRUE (presetFile ("Morning Read.mrlpreset").loadFileAsData (saved));
    juce::MemoryBlock current;
    processor.getStateInformation (current);
    // The block taken now carries the new name, so the two match only if saving sets the name
    // before it writes the state.
    EXPECT_EQ (saved, current);

    // The changed value makes the second save differ from the first, so a match with the current
    // state proves the file was rewritten, and the list proves no second preset was made.
    setPlain ("deessAmount", 0.8f);
    processor.saveUserPreset ("Morning Read");
    EXPECT_EQ (processor.listPresets(), juce::StringArray ({ "Morning Read" }));
    juce::MemoryBlock overwritten, changed;
    processor.getStateInformation (changed);
    ASSERT_TRUE (presetFile ("Morning Read.mrlpreset").loadFileAsData (overwritten));
    EXPECT_EQ (overwritten, changed);
    EXPECT_NE (overwritten, saved);
}

TEST_F (PresetLibraryTest, LoadingRestoresTheSoundAndTakesTheFileName)
{
    // The block comes from a processor that was not saved as "Booth", so that name can come only
    // from the file name.
    const auto block = stateWith ("eqHpfHz", 120.0f);
    ASSERT_TRUE (presetFile ("Booth.mrlpreset").replaceWithData (block.getData(), block.getSize()));

    hostNotifications = 0;
    processor.loadPreset ("Booth");
    EXPECT_FLOAT_EQ (plainValue ("eqHpfHz"), 120.0f);
    EXPECT_EQ (processor.currentPresetName, "Booth");
    EXPECT_EQ (hostNotifications, 1);

    // A missing preset changes nothing and tells no one.
    hostNotifications = 0;
    processor.loadPreset ("Nowhere");
    EXPECT_EQ (processor.currentPresetName, "Booth");
    EXPECT_EQ (hostNotifications, 0);
}

TEST_F (PresetLibraryTest, AnInvalidFileKeepsTheParametersButStillTakesItsName)
{
    // Moved off its default of 18, so a load that fell back to defaults would show up in the
    // comparison.
    setPlain ("gateRange", 30.0f);
    const auto before = allNormalisedValues();

    // "VC2!" is the marker JUCE writes at the start of its binary XML state, here with nothing
    // after it.
    const char* const corruptions[] = { "plain text", "VC2!", "" };
    for (const char* content : corruptions)
    {
        SCOPED_TRACE (content);
        const auto file = presetFile ("Broken.mrlpreset");
        // deleteFile also succeeds when there is no file, as in the first pass. Starting from an
        // empty file matters because appendText adds to what is there.
        ASSERT_TRUE (file.deleteFile() && file.create());
        file.appendText (content);
        // Reset in each pass, or the "Broken" left by the previous one would satisfy the name
        // check.
        processor.currentPresetName = "Before";
        hostNotifications = 0;

        processor.loadPreset ("Broken");
        EXPECT_EQ (allNormalisedValues(), before);
        EXPECT_EQ (processor.currentPresetName, "Broken");
        EXPECT_EQ (hostNotifications, 1);
    }
}

TEST_F (PresetLibraryTest, DeletingTheShownPresetResetsTheNameButNotTheSound)
{
    setPlain ("deessAmount", 0.8f);
    processor.saveUserPreset ("Other");
    // Saved last, so "Shown" is the current name and "Other" can be deleted without changing it.
    processor.saveUserPreset ("Shown");
    const auto before = allNormalisedValues();

    hostNotifications = 0;
    processor.deletePreset ("Other");
    EXPECT_EQ (processor.currentPresetName, "Shown");
    EXPECT_EQ (hostNotifications, 0);

    processor.deletePreset ("Shown");
    EXPECT_TRUE (processor.listPresets().isEmpty());
    EXPECT_EQ (processor.currentPresetName, "INIT - Default");
    EXPECT_EQ (allNormalisedValues(), before);
    EXPECT_EQ (hostNotifications, 1);

    // A folder of a preset's name is not a preset and is never removed.
    ASSERT_TRUE (presetFile ("Folder.mrlpreset").createDirectory());
    processor.deletePreset ("Folder");
    EXPECT_TRUE (presetFile ("Folder.mrlpreset").isDirectory());
}

TEST_F (PresetLibraryTest, HostileNamesStayInsideThePresetsFolder)
{
    const auto longName = juce::String::repeatedString ("ab", 400);
    const juce::String absoluteInsideHome = home.folder.getFullPathName() + "/escaped";
    struct Case
    {
        juce::String typed;
        juce::String listed; // the file name, without extension, inside the presets folder
    };
    // Leading dots, slashes, backslashes, colons, control characters and * ? " < > | each become
    // an underscore. "../x" thus turns into two underscores for the dots, one for the slash, and
    // the x. Dots further in stay, as in "___.._.._x". CON and nul are device names on Windows,
    // reserved in any letter case and with an extension too, so they get an underscore in front.
    // Letters outside ASCII pass unchanged, and the 800 characters of longName are cut to 200.
    const Case cases[] = {
        { "../x", "___x" },
        { "../../../x", "___.._.._x" },
        { "a/b", "a_b" },
        { "C:\\x", "C__x" },
        { ".", "_" },
        { "..", "__" },
        { "...", "___" },
        { ".hidden", "_hidden" },
        { "~", "~" },
        { "~/x", "~_x" },
        { juce::String ("tab") + juce::String::charToString (1) + "x" + juce::String::charToString (0x7f), "tab_x_" },
        { "line\nbreak", "line_break" },
        { "a*b?c\"d<e>f|g", "a_b_c_d_e_f_g" },
        { "CON", "_CON" },
        { "nul.txt", "_nul.txt" },
        { absoluteInsideHome, absoluteInsideHome.replaceCharacter ('/', '_') },
        { longName, longName.substring (0, 200) },
        { juce::CharPointer_UTF8 ("Stimme \xc3\xa4\xc3\xb6\xc3\xbc"), juce::CharPointer_UTF8 ("Stimme \xc3\xa4\xc3\xb6\xc3\xbc") },
    };

    // Where a naive "<folder>/<name>.mrlpreset" would land: decoys that must survive.
    const auto decoyBlock = stateWith ("outputTrim", 5.0f);
    // A decoy is written only where the unmapped path leaves the presets folder's own level but
    // stays under the temporary home, so nothing lands outside it. Names such as "." or "~" would
    // end up directly in the presets folder and are passed over.
    for (const auto& c : cases)
    {
        const juce::File naive (processor.presetsDir().getFullPathName() + "/" + c.typed + ".mrlpreset");
        if (naive.getParentDirectory() != processor.presetsDir() && naive.isAChildOf (home.folder))
        {
            naive.getParentDirectory().createDirectory();
            naive.replaceWithData (decoyBlock.getData(), decoyBlock.getSize());
        }
    }
    const auto decoys = filesUnderHome();
    ASSERT_EQ (decoys.size(), 5) << decoys.joinIntoString (", "); // ../x, ../../../x, a/b, ~/x and the absolute one
    ASSERT_TRUE (home.folder.getChildFile ("x.mrlpreset").existsAsFile());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString());
        const auto file = presetFile (c.listed + ".mrlpreset");
        EXPECT_EQ (MarloProcessor::presetFileStem (c.typed), c.listed);

        // Nothing of that name yet: loading and deleting find nothing, and the decoys stay.
        processor.loadPreset (c.typed);
        // Each decoy holds an output trim of 5 dB, so a load that reached one would move this
        // value off its default of 0.
        EXPECT_FLOAT_EQ (plainValue ("outputTrim"), 0.0f);
        processor.deletePreset (c.typed);
        EXPECT_EQ (filesUnderHome(), decoys);

        setPlain ("gateRange", 20.0f);
        processor.saveUserPreset (c.typed);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), processor.presetsDir());
        EXPECT_EQ (processor.currentPresetName, c.listed);
        EXPECT_EQ (processor.listPresets(), juce::StringArray (c.listed));

        // Moved away from the saved 20, so the value checked after loading can come only from the
        // file.
        setPlain ("gateRange", 40.0f);
        processor.loadPreset (c.typed);
        EXPECT_FLOAT_EQ (plainValue ("gateRange"), 20.0f);
        EXPECT_EQ (processor.currentPresetName, c.listed);

        // The listed name finds the file too.
        setPlain ("gateRange", 40.0f);
        processor.loadPreset (c.listed);
        EXPECT_FLOAT_EQ (plainValue ("gateRange"), 20.0f);

        processor.deletePreset (c.typed);
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (home.folder.getChildFile (".local/share/Trash/files").findChildFiles (juce::File::findFiles, false, "*.mrlpreset").size() > 0);
        EXPECT_EQ (processor.currentPresetName, "INIT - Default");
        EXPECT_EQ (filesUnderHome(), decoys);
    }
}

TEST_F (PresetLibraryTest, DeletedPresetsGoToTheHomeTrashWithANoteOfWhereTheyCameFrom)
{
    // A name JUCE reads as a home folder once landed in the working directory: watch an empty one.
    struct WorkingFolder
    {
        explicit WorkingFolder (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
        ~WorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
        // Initialised before the constructor body runs, so it holds the folder from before the
        // change. The destructor restores it even when an ASSERT leaves the test early, and before
        // the fixture is torn down.
        const juce::File previous = juce::File::getCurrentWorkingDirectory();
    };
    const auto workingFolder = home.folder.getChildFile ("working");
    ASSERT_TRUE (workingFolder.createDirectory());
    const WorkingFolder inWorkingFolder (workingFolder);
    ASSERT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);

    const auto folder = processor.presetsDir().getFullPathName();
    // Trash notes percent-encode paths. With only these characters the folder needs no encoding
    // and can be compared as it stands; a space, for one, would appear as %20.
    ASSERT_TRUE (folder.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./")) << folder;
    struct Case
    {
        juce::String typed;
        juce::String trashedAs;   // the file name inside the trash's files folder
        juce::String encodedName; // the preset's file name as the info note writes it
    };
    // The third row reuses "~": the trashed file and its note get the number (2), while the path
    // inside the note still names the original file. In the last row the space becomes %20, and
    // the umlaut, two bytes in UTF-8, becomes %C3%A4.
    const Case cases[] = {
        { "~", "~.mrlpreset", "~.mrlpreset" },
        { "~/x", "~_x.mrlpreset", "~_x.mrlpreset" },
        { "~", "~(2).mrlpreset", "~.mrlpreset" }, // a second "~" must not replace the first
        { juce::CharPointer_UTF8 ("Stimme \xc3\xa4"), juce::CharPointer_UTF8 ("Stimme \xc3\xa4.mrlpreset"),
          "Stimme%20%C3%A4.mrlpreset" },
    };
    const auto trash = home.folder.getFullPathName() + "/.local/share/Trash";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString());
        processor.saveUserPreset (c.typed);
        ASSERT_EQ (processor.listPresets().size(), 1);

        // The note is dated to the second, and the clock may tick over during the deletion, so the
        // stamp from either side of it is accepted.
        const auto before = juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
        processor.deletePreset (c.typed);
        const auto after = juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");

        EXPECT_TRUE (processor.listPresets().isEmpty());
        EXPECT_TRUE (juce::File (trash + "/files/" + c.trashedAs).existsAsFile());
        const auto note = juce::File (trash + "/info/" + c.trashedAs + ".trashinfo").loadFileAsString();
        const auto notePrefix = "[Trash Info]\nPath=" + folder + "/" + c.encodedName + "\nDeletionDate=";
        EXPECT_TRUE (note == notePrefix + before + "\n" || note == notePrefix + after + "\n") << note;
    }
    // Four deletions must leave four files and four notes; a lower count would mean one replaced
    // another.
    EXPECT_EQ (juce::File (trash + "/files").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
    EXPECT_EQ (juce::File (trash + "/info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);

    const auto strays = workingFolder.findChildFiles (juce::File::findFilesAndDirectories, true);
    EXPECT_TRUE (strays.isEmpty()) << strays.getFirst().getFullPathName();
}

TEST_F (PresetLibraryTest, DeletingWithoutAnyTrashLeavesThePresetInPlace)
{
    processor.saveUserPreset ("Keep Me");
    const auto file = presetFile ("Keep Me.mrlpreset");
    ASSERT_TRUE (file.existsAsFile());
    // No trash can be made: ~/.local is a file.
    ASSERT_TRUE (home.folder.getChildFile (".local").replaceWithText ("not a folder"));
    // With no trash to take the file, deletion must not reset the name either: file, shown name
    // and list all stay.
    processor.deletePreset ("Keep Me");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.currentPresetName, "Keep Me");
    EXPECT_EQ (processor.listPresets(), juce::StringArray ("Keep Me"));
}

TEST_F (PresetLibraryTest, AFileNamedByAnotherProgramIsFoundByItsListedName)
{
    // Legal on this file system, though the save mapping would never produce it.
    const auto block = stateWith ("eqHpfHz", 110.0f);
    ASSERT_TRUE (presetFile ("Take: 2.mrlpreset").replaceWithData (block.getData(), block.getSize()));
    ASSERT_EQ (processor.listPresets(), juce::StringArray ("Take: 2"));

    // The save mapping would turn "Take: 2" into "Take_ 2" and miss this file, so loading and
    // deleting also have to try the name as it is listed.
    processor.loadPreset ("Take: 2");
    EXPECT_FLOAT_EQ (plainValue ("eqHpfHz"), 110.0f);
    EXPECT_EQ (processor.currentPresetName, "Take: 2");

    processor.deletePreset ("Take: 2");
    EXPECT_TRUE (processor.listPresets().isEmpty());
    EXPECT_EQ (processor.currentPresetName, "INIT - Default");
}

TEST_F (PresetLibraryTest, APresetSavedWithALearnedProfileRestoresItIntoAFreshInstance)
{
    // One processor learns and saves, another starts without a profile and loads. They meet in the
    // same presets folder, which depends on the user's home and not on the instance.
    ProcessorHarness learner (48000.0, 2);
    NoiseLearningDriver::learn (learner, NoiseLearningDriver::noiseAtDbfs (-60.0, 48000 * 2));
    ASSERT_EQ (NoiseLearningDriver::stateOf (learner.processor), NoiseCaptureState::Ready);
    const auto learned = learner.processor.getProfileForEditor();
    ASSERT_EQ (learned.size(), 2048u);
    learner.processor.saveUserPreset ("Booth A");

    ProcessorHarness fresh (48000.0, 2);
    ASSERT_TRUE (fresh.processor.getProfileForEditor().empty());
    fresh.processor.loadPreset ("Booth A");
    EXPECT_EQ (fresh.processor.currentPresetName, "Booth A");
    EXPECT_TRUE (fresh.processor.noiseLearning.hasProfile());
    // Exact equality over all 2048 values: the profile must pass through the file without any
    // rounding.
    EXPECT_EQ (fresh.processor.getProfileForEditor(), learned);
}
