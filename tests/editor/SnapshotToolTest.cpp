/*
 * Runs the snapshot program as a child process in a temporary folder and judges it by its exit
 * code, its printed output and the pictures it leaves there. The expected codes are 0 for success,
 * 2 for options that are refused and 1 for a request that fails later, such as an output folder
 * that does not exist. Pictures are loaded back and checked by size and by single pixels against
 * the palette or another picture. The feed test alone calls the snapshot code directly, because
 * the number of refresh ticks cannot be read from a finished picture.
 */
#include "PixelProbe.h"
#include "processor/PluginProcessor.h"
#include "snapshot/SnapshotMaker.h"
#include "ui/MarloStyle.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
struct Run
{
    // Stays -1 when the program cannot be started, which matches none of the codes the tests
    // expect.
    int exitCode = -1;
    juce::String output;
};

// The child inherits the working directory, so relative names such as "p.png" land in `cwd`. That
// directory belongs to the whole test process, so it is put back before returning, and no other
// thread may rely on relative paths meanwhile.
Run runSnapshot (const juce::StringArray& args, const juce::File& cwd)
{
    juce::StringArray command { MARLO_SNAPSHOT_EXE };
    command.addArray (args);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    cwd.setAsCurrentWorkingDirectory();
    juce::ChildProcess child;
    Run run;
    // Both streams are collected into one string, so the checks on messages hold whichever stream
    // the program writes to.
    if (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // Reading comes before waiting: a child that fills its output pipe would block until
        // someone reads it, and waiting first could then last the full 60 seconds. The exit code
        // is asked for last, since it means something only once the process has ended.
        run.output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        run.exitCode = (int) child.getExitCode();
    }
    previous.setAsCurrentWorkingDirectory();
    return run;
}

// One second of a 1 kHz tone at -20 dBFS, mono 48 kHz.
juce::File writeTone (const juce::File& folder)
{
    const auto file = folder.getChildFile ("tone.wav");
    juce::AudioBuffer<float> tone (1, 48000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.1f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 48000.0f));
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
        // or it would be deleted twice. Without a writer the unique_ptr keeps it and frees it.
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    // The writer is destroyed as the function returns, which completes the WAV header and closes
    // the file; callers therefore open a finished file.
    return file;
}
} // namespace

TEST (SnapshotTool, WrongOptionsSayWhatInOneLineAndExitTwo)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // Malformed and well-formed but unacceptable values are both covered: "1140by652" is no size
    // at all, while "100x100" reads as one and is still refused. Each row must fail for a single
    // reason, or it no longer shows which check caught it.
    const juce::StringArray cases[] = {
        {},
        { "-o" },
        { "-o", "picture.jpg" },
        { "-o", "p.png", "--size", "100x100" },
        { "-o", "p.png", "--size", "1140by652" },
        { "-o", "p.png", "--scale", "0" },
        { "-o", "p.png", "--scale", "two" },
        { "-o", "p.png", "--set", "noSuchParameter=1" },
        { "-o", "p.png", "--set", "ceiling=banana" },
        { "-o", "p.png", "--preset", "No Such Preset" },
        { "-o", "p.png", "--view", "wide" },
        { "-o", "p.png", "--overlay", "mixer" },
        { "-o", "p.png", "--feed", "missing.wav" },
        { "-o", "p.png", "--bogus" },
        { "-o", "p.png", "--hover", " " },
        { "-o", "p.png", "--hover", "deessAmount", "--overlay", "presets" },
        { "-o", "p.png", "--dialog", "open-file" },
        { "-o", "p.png", "--capture", "later" },
        { "-o", "p.png", "--user-preset", "" },
    };
    for (const auto& args : cases)
    {
        const auto run = runSnapshot (args, folder);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        // The trailing line break is trimmed first so that it cannot count as a second line. Empty
        // output fails at the prefix check.
        const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
        EXPECT_EQ (lines.size(), 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("marlo-snapshot: ")) << run.output;
    }
    // The cases share one folder, so a single look after the loop covers all that name p.png.
    EXPECT_FALSE (folder.getChildFile ("p.png").exists());
    folder.deleteRecursively();
}

// help2man makes the man page from these two; the version is the renderer's and the plug-ins'.
TEST (SnapshotTool, HelpAndVersionNeedNoPicture)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto version = runSnapshot ({ "--version" }, folder);
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output, juce::String ("marlo-snapshot ") + MARLO_PROJECT_VERSION + "\n");
    const auto help = runSnapshot ({ "--help" }, folder);
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("Usage: marlo-snapshot -o FILE.png")) << help.output;
    // Neither call may leave anything behind in its working directory.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    folder.deleteRecursively();
}

TEST (SnapshotTool, WritesThePictureAtTheAskedSizeAndDensity)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto tone = writeTone (folder);

    struct Case
    {
        // The output name must be the second argument, because the loop finds the picture through
        // `args[1]`.
        juce::StringArray args;
        int w, h;
    };
    // `w` and `h` are pixels of the picture, not the asked size: 940x538 at scale 2 gives
    // 1880x1076.
    const Case cases[] = {
        { { "-o", "default.png" }, 1140, 652 },
        { { "-o", "sharp.png", "--size", "940x538", "--scale", "2", "--view", "fine" }, 1880, 1076 },
        { { "-o", "fed.png", "--feed", tone.getFullPathName(), "--set", "masterActive=off" }, 1140, 652 },
    };
    for (const auto& c : cases)
    {
        const auto run = runSnapshot (c.args, folder);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (c.args[1]));
        ASSERT_TRUE (image.isValid()) << c.args[1];
        EXPECT_EQ (image.getWidth(), c.w) << c.args[1];
        EXPECT_EQ (image.getHeight(), c.h) << c.args[1];
        // The header's top row is the header gradient's first colour.
        EXPECT_LE (PixelProbe::maxChannelDifference (image.getPixelAt (image.getWidth() * 3 / 10, 0), kHeaderTop), 2);
    }
    // With the master switch off every module card is dim: kCardDim inside the de-click card.
    const auto fed = juce::ImageFileFormat::loadFrom (folder.getChildFile ("fed.png"));
    // The loop has already asserted that fed.png loads. The coordinates fit only a 1140x652
    // picture at scale 1, so they must move with the default size or the card layout.
    EXPECT_LE (PixelProbe::maxChannelDifference (fed.getPixelAt (19, 316), kCardDim), 1);

    // A folder that does not exist: an error and no file.
    const auto run = runSnapshot ({ "-o", "nowhere/p.png" }, folder);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.startsWith ("marlo-snapshot: ")) << run.output;
    EXPECT_FALSE (folder.getChildFile ("nowhere").exists());
    folder.deleteRecursively();
}

// The feed runs at the file's own rate with the editor's refresh every 1/30 s of audio.
TEST (SnapshotTool, FeedTicksThirtyTimesASecondOfAudio)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto tone = writeTone (folder);

    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and `true` has the stream deleted if no reader
    // can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (tone.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    MarloProcessor processor;
    processor.meters.startDisplay(); // the tool's editor is open while it feeds
    int ticks = 0;
    // Starts far below the expected level, so a feed that never ticks fails the level check as
    // well.
    float inputDbAtLastTick = -100.0f;
    juce::String error;
    ASSERT_TRUE (SnapshotMaker::feedAudio (
        processor, *reader,
        [&] {
            ++ticks;
            // Each tick overwrites the value, leaving the reading of the last one, when the tone
            // has been running longest.
            inputDbAtLastTick = processor.meters.snapshot().inputDb;
        },
        error))
        << error;
    EXPECT_EQ (ticks, 30); // 48000 samples, one tick per 1600
    EXPECT_EQ (processor.getSampleRate(), 48000.0);
    // A 1 kHz sine of peak 0.1 is -23 dB RMS (and -23 LUFS: K-weighting is 0 dB at 1 kHz).
    EXPECT_NEAR (inputDbAtLastTick, -23.0f, 1.0f);
    folder.deleteRecursively();
}

// Every overlay can be drawn; each dims the editor around its panel.
TEST (SnapshotTool, DrawsEachOverlayOverADimmedEditor)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (runSnapshot ({ "-o", "plain.png" }, folder).exitCode, 0);
    const auto plain = juce::ImageFileFormat::loadFrom (folder.getChildFile ("plain.png"));
    ASSERT_TRUE (plain.isValid());
    const auto brightness = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };

    // The names come from the tool's own list, so an overlay added there is tested too; its panel
    // must leave the probed pixel below uncovered.
    for (const auto& overlay : SnapshotOptions::overlayNames)
    {
        const auto name = overlay + ".png";
        const auto run = runSnapshot ({ "-o", name, "--overlay", overlay }, folder);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        ASSERT_TRUE (image.isValid()) << overlay;
        EXPECT_EQ (image.getBounds(), plain.getBounds()) << overlay;
        // The "FINE-TUNE MODE" button's face, outside every panel, is darker under the dim.
        const juce::Point<int> outside { 990, 592 };
        EXPECT_LT (brightness (image.getPixelAt (outside.x, outside.y)), brightness (plain.getPixelAt (outside.x, outside.y)))
            << overlay;
    }
    folder.deleteRecursively();
}

// The states beyond the overlays: a tip over a named control (a name that shows nothing is
// an error, exit 1), the list at its end with user presets that live in a temporary folder
// only, the badge and a capture.
TEST (SnapshotTool, DrawsTheOtherStatesAndKeepsTheUsersPresetsAlone)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // Worked out in the test process, to check after the runs that "Snapshot Only" was not saved
    // here. A preset of that name already in the folder would fail the test.
    const auto presets = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Marlo")
                             .getChildFile ("Presets");
    const juce::StringArray runs[] = {
        { "-o", "tip.png", "--hover", "ceiling" },
        { "-o", "end.png", "--overlay", "presets-end", "--user-preset", "Snapshot Only", "--user-preset", "Second" },
        { "-o", "badge.png", "--update-badge", "--capture", "finished" },
    };
    for (const auto& args : runs)
    {
        const auto run = runSnapshot (args, folder);
        EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile (args[1])).isValid()) << args[1];
    }
    EXPECT_FALSE (presets.getChildFile ("Snapshot Only.mrlpreset").exists()) << "saved into the user's own folder";
    // The name is acceptable as an option and fails only when no such control is found, hence 1
    // here and 2 for the blank name in the first test.
    const auto missing = runSnapshot ({ "-o", "none.png", "--hover", "noSuchControl" }, folder);
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.output.startsWith ("marlo-snapshot: --hover noSuchControl")) << missing.output;
    EXPECT_FALSE (folder.getChildFile ("none.png").exists());
    folder.deleteRecursively();
}
