// marlo-render's batches as a user runs them: many files, every core, plots and reports.
#include "render/RenderTestFiles.h"
#include "render/RunMarloRender.h"
#include "support/RecordedVoices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>

namespace
{
struct BatchRun : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-batch");
        ASSERT_TRUE (folder.createDirectory());
        voice = RecordedVoices::load ("june", 44100);
        ASSERT_GT (voice.size(), (size_t) 44100 * 30) << "the recorded voices are missing";
    }
    void TearDown() override { folder.deleteRecursively(); }

    // `seconds` of the recorded voice from `startSeconds` on, as 16-bit mono WAV.
    juce::File writeVoice (const juce::String& name, double startSeconds, double seconds)
    {
        const auto file = folder.getChildFile (name);
        const auto start = (size_t) (startSeconds * 44100.0);
        const auto length = (size_t) (seconds * 44100.0);
        EXPECT_LE (start + length, voice.size());
        std::vector<float> slice (voice.begin() + (std::ptrdiff_t) start, voice.begin() + (std::ptrdiff_t) (start + length));
        EXPECT_TRUE (RenderTestFiles::writeWav (file, RenderTestFiles::toBuffer ({ slice }), 44100.0, 16));
        return file;
    }

    juce::StringArray namesIn (const juce::File& dir) const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (f.getFileName());
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.isHidden())
                names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;
    std::vector<float> voice;
};
} // namespace

// Files of one length rendered one per job finish together and draw their plots at the
// same moment, on as many threads: the drawing of text must be safe across threads.
// Each round crashed 9 times in 10 before it was (heap corruption in the glyph loading).
TEST_F (BatchRun, ConcurrentJobsDrawTheirPlotsAtOnce)
{
    juce::StringArray args, expectedOutputs, expectedPlots;
    for (int i = 0; i < 6; ++i)
    {
        const auto name = "take" + juce::String (i);
        args.add (writeVoice (name + ".wav", 2.0 + 3.0 * i, 1.0).getFullPathName());
        expectedOutputs.add (name + "-marlo.wav");
        expectedPlots.add (name + "-marlo.png");
    }
    args.addArray ({ "--out-dir", folder.getChildFile ("out").getFullPathName(), "--plot-dir",
                     folder.getChildFile ("plots").getFullPathName(), "-j", "4", "-q", "--force" });
    for (int round = 0; round < 3; ++round)
    {
        const auto r = RunMarloRender::run (args, folder);
        ASSERT_EQ (r.exitCode, 0) << "round " << round << " (-1: killed by a signal): " << r.err;
        EXPECT_EQ (namesIn (folder.getChildFile ("out")), expectedOutputs);
        EXPECT_EQ (namesIn (folder.getChildFile ("plots")), expectedPlots);
        for (const auto& name : expectedPlots)
        {
            const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("plots").getChildFile (name));
            EXPECT_EQ (image.getWidth(), 1200) << name;
            EXPECT_EQ (image.getHeight(), 600) << name;
        }
    }
}

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

bool makeSymlink (const juce::File& link, const juce::String& target) { return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0; }
bool makeHardLink (const juce::File& link, const juce::File& target) { return ::link (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0; }
} // namespace

// An input is never written over, whatever name reaches it: a symbolic link either way, a hard
// link, a folder reached through a link; for every file the renderer writes.
TEST_F (BatchRun, NoOutputIsWrittenOverAnInputUnderAnyName)
{
    struct Case
    {
        const char* name;
        std::function<juce::StringArray (const juce::File& take)> arrange; // the arguments
    };
    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    const Case cases[] = {
        { "-o onto the input, read through a link to it",
          [&] (const juce::File&) {
              EXPECT_TRUE (makeSymlink (folder.getChildFile ("link.wav"), "take.wav"));
              return juce::StringArray { path ("link.wav"), "-o", path ("take.wav"), "--force" };
          } },
        { "-o onto a link to the input",
          [&] (const juce::File& take) {
              EXPECT_TRUE (makeSymlink (folder.getChildFile ("link.wav"), "take.wav"));
              return juce::StringArray { take.getFullPathName(), "-o", path ("link.wav"), "--force" };
          } },
        { "-o onto a hard link of the input",
          [&] (const juce::File& take) {
              EXPECT_TRUE (makeHardLink (folder.getChildFile ("hard.wav"), take));
              return juce::StringArray { take.getFullPathName(), "-o", path ("hard.wav"), "--force" };
          } },
        { "--out-dir reached through a linked folder, onto a hard link of the input",
          [&] (const juce::File& take) {
              EXPECT_TRUE (makeHardLink (folder.getChildFile ("take-marlo.wav"), take));
              EXPECT_TRUE (makeSymlink (folder.getChildFile ("alias"), "."));
              return juce::StringArray { take.getFullPathName(), "--out-dir", path ("alias"), "--force" };
          } },
        { "--report onto a hard link of the input",
          [&] (const juce::File& take) {
              EXPECT_TRUE (makeHardLink (folder.getChildFile ("r.json"), take));
              return juce::StringArray { take.getFullPathName(), "-o", path ("out.wav"), "--report", path ("r.json") };
          } },
        { "--plot onto a link to the input",
          [&] (const juce::File& take) {
              EXPECT_TRUE (makeSymlink (folder.getChildFile ("p.png"), "take.wav"));
              return juce::StringArray { take.getFullPathName(), "-o", path ("out.wav"), "--plot", path ("p.png") };
          } },
        { "--plot-dir whose picture is a hard link of the input",
          [&] (const juce::File& take) {
              EXPECT_TRUE (folder.getChildFile ("plots").createDirectory());
              EXPECT_TRUE (makeHardLink (folder.getChildFile ("plots/take-marlo.png"), take));
              return juce::StringArray { take.getFullPathName(), "-o", path ("out.wav"), "--plot-dir", path ("plots") };
          } },
        { "--save-noise-profile onto a link to the input",
          [&] (const juce::File& take) {
              EXPECT_TRUE (makeSymlink (folder.getChildFile ("room.mrlnoise"), "take.wav"));
              return juce::StringArray { take.getFullPathName(), "-o", path ("out.wav"), "--learn-noise", "0:0.5",
                                         "--save-noise-profile", path ("room.mrlnoise") };
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        const auto take = writeVoice ("take.wav", 2.0, 2.0);
        const auto original = bytesOf (take);
        auto args = c.arrange (take);
        args.add ("-q");
        const auto before = namesIn (folder);

        const auto r = RunMarloRender::run (args, folder);
        EXPECT_NE (r.exitCode, 0);
        EXPECT_EQ (juce::StringArray::fromLines (r.err.trim()).size(), 1) << r.err;
        EXPECT_TRUE (r.err.startsWith ("marlo-render: ") && r.err.contains ("is an input")) << r.err;
        EXPECT_TRUE (bytesOf (take) == original) << "the input was changed";
        EXPECT_EQ (namesIn (folder), before) << "a file was written";
    }
}

namespace
{
// The hidden temporaries in `dir`: what a render writes before it moves the file into place.
juce::StringArray temporariesIn (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "*.marlo-part-*"))
        names.add (f.getFileName());
    return names;
}

// Waits (up to 60 s, a loaded machine) until a render has its temporary open.
bool waitForTemporary (const juce::File& dir)
{
    for (int i = 0; i < 6000; ++i)
    {
        if (! temporariesIn (dir).isEmpty())
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}
} // namespace

// A closed terminal (SIGHUP) stops a render as Ctrl-C and SIGTERM do: the temporary is removed,
// nothing is left under the output's name, and the exit status says which signal it was.
TEST_F (BatchRun, EachStopSignalLeavesNoTemporaryBehind)
{
    const auto take = writeVoice ("take.wav", 0.0, 120.0);
    const auto output = folder.getChildFile ("take-clean.mp3");
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        const auto pid = RunMarloRender::start ({ take.getFullPathName().toStdString(), "-o", output.getFullPathName().toStdString(), "-q" }, folder);
        ASSERT_GT (pid, 0);
        ASSERT_TRUE (waitForTemporary (folder)) << "no temporary appeared";
        ::kill (pid, signalNumber);
        int endedBy = -1;
        const auto r = RunMarloRender::finish (pid, folder, &endedBy);
        EXPECT_EQ (endedBy, 0) << "killed by the signal instead of stopping";
        EXPECT_EQ (r.exitCode, 128 + signalNumber) << r.err;
        EXPECT_FALSE (output.exists());
        EXPECT_EQ (temporariesIn (folder), juce::StringArray()) << "a temporary was left";
    }
}

// SIGKILL gives no chance to clean up: the next run for the same output removes the temporary
// the killed one left, says so, and leaves alone every file that only looks like one.
TEST_F (BatchRun, TheNextRunRemovesWhatAKilledRunLeftAndNothingElse)
{
    const auto take = writeVoice ("take.wav", 0.0, 120.0);
    const auto output = folder.getChildFile ("take-clean.mp3");
    const std::vector<std::string> args { take.getFullPathName().toStdString(), "-o", output.getFullPathName().toStdString() };
    const auto pid = RunMarloRender::start (args, folder);
    ASSERT_GT (pid, 0);
    ASSERT_TRUE (waitForTemporary (folder));
    ::kill (pid, SIGKILL);
    RunMarloRender::finish (pid, folder);
    const auto left = temporariesIn (folder);
    ASSERT_EQ (left.size(), 1) << left.joinIntoString (", ");
    EXPECT_FALSE (output.exists());

    // Look-alikes: a live process's id (the first process always lives), a name the renderer
    // never makes, a link, and one whose process is gone but which a live process holds locked.
    const auto deadPid = juce::String ((int) pid);
    const juce::StringArray lookAlikes { ".take-clean.mp3.marlo-part-1-0badcafe.mp3", ".take-clean.mp3.marlo-part-" + deadPid + "-0BADCAFE.mp3",
                                         ".take-clean.mp3.marlo-part-" + deadPid + "-0badcafe.mp3.bak", "take-clean.mp3.marlo-part-" + deadPid + "-0badcafe.mp3",
                                         ".take-clean.mp3.marlo-part-" + deadPid + "-0badc0de.mp3" };
    for (const auto& name : lookAlikes)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("a user's file"));
    ASSERT_TRUE (makeSymlink (folder.getChildFile (".take-clean.mp3.marlo-part-" + deadPid + "-0badf00d.mp3"), "take.wav"));
    const auto held = ::open (folder.getChildFile (lookAlikes[4]).getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (held, 0);
    ASSERT_EQ (::flock (held, LOCK_EX), 0);

    const auto r = RunMarloRender::run (args, folder);
    ::close (held);
    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_TRUE (r.err.contains ("removed " + folder.getChildFile (left[0]).getFullPathName() + ", left by an earlier run")) << r.err;
    EXPECT_EQ (juce::StringArray::fromLines (r.err.trim()).size(), 1) << r.err;
    EXPECT_GT (output.getSize(), 0);
    for (const auto& name : lookAlikes)
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), "a user's file") << name;
    EXPECT_TRUE (folder.getChildFile (".take-clean.mp3.marlo-part-" + deadPid + "-0badf00d.mp3").isSymbolicLink());
    EXPECT_TRUE (take.existsAsFile());
}

// The learned profile goes through a temporary beside it, as the renders do: a profile half
// written by a run that died is removed by the next one, and the profile saved loads again.
TEST_F (BatchRun, TheSavedNoiseProfileReplacesWhatADeadRunLeftAndLoadsAgain)
{
    std::vector<float> roomAndVoice (voice.begin(), voice.begin() + 44100 * 8);
    juce::Random hiss (7);
    for (size_t i = 0; i < roomAndVoice.size(); ++i)
        roomAndVoice[i] = (i < 44100 * 2 ? 0.0f : roomAndVoice[i]) + 0.002f * (2.0f * hiss.nextFloat() - 1.0f);
    const auto take = folder.getChildFile ("take.wav");
    ASSERT_TRUE (RenderTestFiles::writeWav (take, RenderTestFiles::toBuffer ({ roomAndVoice }), 44100.0, 16));

    const auto gone = RunMarloRender::start ({ "--version" }, folder);
    ASSERT_GT (gone, 0);
    RunMarloRender::finish (gone, folder);
    const auto halfWritten = folder.getChildFile (".room.mrlnoise.marlo-part-" + juce::String ((int) gone) + "-0badcafe.mrlnoise");
    ASSERT_TRUE (halfWritten.replaceWithText ("half a profile"));

    const auto profile = folder.getChildFile ("room.mrlnoise");
    const auto saved = RunMarloRender::run ({ take.getFullPathName(), "-o", folder.getChildFile ("a.wav").getFullPathName(),
                                              "--learn-noise", "0:1.5", "--save-noise-profile", profile.getFullPathName() },
                                            folder);
    ASSERT_EQ (saved.exitCode, 0) << saved.err;
    EXPECT_TRUE (saved.err.contains ("removed " + halfWritten.getFullPathName())) << saved.err;
    EXPECT_EQ (temporariesIn (folder), juce::StringArray());
    EXPECT_GT (profile.getSize(), 0);

    const auto loaded = RunMarloRender::run ({ take.getFullPathName(), "-o", folder.getChildFile ("b.wav").getFullPathName(),
                                               "--noise-profile", profile.getFullPathName(), "-q" },
                                             folder);
    EXPECT_EQ (loaded.exitCode, 0) << loaded.err;
}

// A disk that fills while the last bytes are written: the framework's writers close without a
// word, so the render must find the short file itself, fail, and leave nothing under the name.
TEST_F (BatchRun, ADiskThatFillsAtTheEndFailsTheRenderAndLeavesNoFile)
{
    const auto take = writeVoice ("take.wav", 2.0, 10.0);
    for (const auto* extension : { ".wav", ".aiff", ".flac" })
    {
        SCOPED_TRACE (extension);
        const auto whole = folder.getChildFile (juce::String ("whole") + extension);
        const auto made = RunMarloRender::run ({ take.getFullPathName(), "-o", whole.getFullPathName(), "-q" }, folder);
        ASSERT_EQ (made.exitCode, 0) << made.err;

        // Writes past the limit fail with EFBIG, as on a full disk (SIGXFSZ ignored).
        rlimit unlimited {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &unlimited), 0);
        auto limited = unlimited;
        limited.rlim_cur = (rlim_t) whole.getSize() - 64;
        const auto output = folder.getChildFile (juce::String ("short") + extension);
        const auto previous = std::signal (SIGXFSZ, SIG_IGN);
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
        const auto pid = RunMarloRender::start ({ take.getFullPathName().toStdString(), "-o", output.getFullPathName().toStdString(), "-q" }, folder);
        ::setrlimit (RLIMIT_FSIZE, &unlimited);
        std::signal (SIGXFSZ, previous);
        ASSERT_GT (pid, 0);
        const auto r = RunMarloRender::finish (pid, folder);

        EXPECT_EQ (r.exitCode, 1) << r.err;
        EXPECT_TRUE (r.err.contains ("write failed (disk full?)")) << r.err;
        EXPECT_FALSE (output.exists());
        EXPECT_EQ (temporariesIn (folder), juce::StringArray());
    }
}

// What can be known before the first block is checked before it: one line, a non-zero exit,
// nothing written (not the output, not the noise profile learned on the way).
TEST_F (BatchRun, WhatCanFailBeforeTheFirstBlockFailsThere)
{
    struct Case
    {
        const char* name;
        juce::StringArray extra; // after INPUT -o out.mp3
        int exitCode;
        const char* expectedInMessage;
    };
    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    const Case cases[] = {
        { "report in a folder that does not exist", { "--report", path ("missing/r.json") }, 2, "cannot write the report: no such folder" },
        { "report in a folder that takes no files", { "--report", "/proc/r.json" }, 2, "cannot write the report: cannot write into the folder /proc" },
        { "report is a folder", { "--report", path ("") }, 2, "--report names a folder" },
        { "plot in a folder that does not exist", { "--plot", path ("missing/p.png") }, 2, "cannot write the plot: no such folder" },
        { "noise profile that does not exist", { "--noise-profile", path ("none.mrlnoise") }, 2, "no such noise profile" },
        // The recorded voice's pauses are digital silence: had the noise been learned first, the
        // room-tone search would have failed the file.
        { "MP3 too thin for a gapless file", { "--mp3-bitrate", "48", "--learn-noise", "auto-or-fail", "--save-noise-profile", path ("room.mrlnoise") }, 1, "an MP3 of 48 kbit/s constant at 44100 Hz mono keeps no gapless length" },
    };
    const auto take = writeVoice ("take.wav", 0.0, 20.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = namesIn (folder);
        auto args = juce::StringArray { take.getFullPathName(), "-o", path ("out.mp3"), "-q" };
        args.addArray (c.extra);
        const auto r = RunMarloRender::run (args, folder);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ (juce::StringArray::fromLines (r.err.trim()).size(), 1) << r.err;
        EXPECT_TRUE (r.err.startsWith ("marlo-render: ") && r.err.contains (c.expectedInMessage)) << r.err;
        EXPECT_EQ (namesIn (folder), before) << "a file was written";
    }
}

// --strict: a file that renders but misses the target its level mode aims at exits 3; a failed
// file still exits 1. Sines whose loudness theory gives: a 997 Hz sine of peak A measures
// 20 log10 (A) - 3.01 LUFS, so -13 dBFS is -16.0 LUFS (PODCAST's target) and -30 dBFS misses it.
TEST_F (BatchRun, StrictExitsThreeWhenAFileMissesItsDeliveryTarget)
{
    const auto sine = [this] (const char* name, double peakDb) {
        const auto file = folder.getChildFile (name);
        const auto amplitude = std::pow (10.0, peakDb / 20.0);
        std::vector<float> v (48000 * 8);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double) i / 48000.0));
        EXPECT_TRUE (RenderTestFiles::writeWav (file, RenderTestFiles::toBuffer ({ v }), 48000.0, 24));
        return file.getFullPathName();
    };
    const auto onTarget = sine ("on.wav", -13.0), offTarget = sine ("off.wav", -30.0);
    const auto bad = folder.getChildFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("no audio"));
    struct Case
    {
        juce::StringArray args;
        int exitCode;
    };
    const Case cases[] = {
        { { "--analyze", onTarget, "--mode", "podcast", "--strict" }, 0 },
        { { "--analyze", offTarget, "--mode", "podcast", "--strict" }, 3 },
        { { "--analyze", offTarget, "--mode", "podcast" }, 0 },
        { { "--analyze", onTarget, offTarget, "--mode", "podcast", "--strict" }, 3 },
        { { "--analyze", offTarget, bad.getFullPathName(), "--mode", "podcast", "--strict" }, 1 },
        // Rendered with the chain bypassed, the output is the input.
        { { offTarget, "--out-dir", folder.getChildFile ("out").getFullPathName(), "--force", "--mode", "podcast", "--set", "masterActive=off", "--strict" }, 3 },
    };
    for (const auto& c : cases)
    {
        const auto r = RunMarloRender::run (c.args, folder);
        EXPECT_EQ (r.exitCode, c.exitCode) << c.args.joinIntoString (" ") << "\n"
                                           << r.err;
        if (c.exitCode == 3)
        {
            EXPECT_TRUE (r.err.contains ("the delivery target (--strict)")) << r.err;
        }
    }
}

// A terminal's pipeline that ends (`marlo-render ... | tee log`, the terminal closed) leaves
// stdout a pipe nobody reads: the summaries cannot be written, the batch still finishes.
TEST_F (BatchRun, AClosedPipeOnStdoutDoesNotStopTheBatch)
{
    std::vector<std::string> args { MARLO_RENDER_EXE };
    for (int i = 0; i < 3; ++i)
        args.push_back (writeVoice ("take" + juce::String (i) + ".wav", 3.0 * i, 2.0).getFullPathName().toStdString());
    args.insert (args.end(), { "--out-dir", folder.getChildFile ("out").getFullPathName().toStdString(), "-j", "1" });
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int ends[2] = {};
    ASSERT_EQ (::pipe (ends), 0);
    ::close (ends[0]); // nobody will read
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], 1);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, MARLO_RENDER_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);
    int endedBy = -1;
    const auto r = RunMarloRender::finish (pid, folder, &endedBy);
    EXPECT_EQ (endedBy, 0) << "killed by signal " << endedBy;
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (namesIn (folder.getChildFile ("out")), juce::StringArray ({ "take0-marlo.wav", "take1-marlo.wav", "take2-marlo.wav" }));
}
