// Runs the built marlo-render as a user's script would.
#include "render/FfmpegTool.h"
#include "render/LossyTestFiles.h"
#include "render/RenderTestFiles.h"
#include "render/RunMarloRender.h"
#include "render/VoiceFixtures.h"
#include "support/TestSignals.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{
using RunMarloRender::ChildResult;

ChildResult runMarloRender (const juce::StringArray& args, const juce::File& folder)
{
    return RunMarloRender::run (args, folder);
}

// Each test gets a fixture of its own, and so a folder of its own, which TearDown deletes with all
// it holds, also after a failed ASSERT in the test.
struct MarloRenderCli : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-render-cli");
        // createTempFile only picks an unused name, so the folder must still be made; if that
        // fails, googletest skips the test's body.
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // The amplitude of 0.2 is part of the contract: the analysis test expects the sample peak it
    // gives. The write is checked with EXPECT because an ASSERT returns without a value, which a
    // function returning a file cannot do.
    juce::File writeTone (const juce::String& name, double seconds, double rate = 48000.0, int channels = 2)
    {
        const auto file = folder.getChildFile (name);
        const auto tone = TestSignals::sine (rate, 440.0, 0.2, (int) (seconds * rate));
        EXPECT_TRUE (RenderTestFiles::writeWav (file, TestSignals::toBuffer (tone, channels), rate));
        return file;
    }

    // Lists the files directly in dir, not those in its subfolders. The names are sorted because a
    // folder search promises no order, and callers compare the whole list, so one stray file is
    // enough to fail them.
    juce::StringArray filesIn (const juce::File& dir) const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;
};
} // namespace

TEST_F (MarloRenderCli, ABatchWithOneCorruptFileRendersTheOthersAndFails)
{
    // The two good files differ in length, rate and channel count, so the report's entry for b.wav
    // cannot be mistaken for that of a.wav.
    const auto a = writeTone ("a.wav", 1.5), b = writeTone ("b.wav", 1.0, 44100.0, 1);
    const auto bad = folder.getChildFile ("bad.wav");
    // The RIFF and WAVE tags are there but words stand where the chunks belong, so the file is
    // refused for its header and not as an unknown format.
    bad.replaceWithText ("RIFF....WAVEjunk that is no audio");
    const auto outDir = folder.getChildFile ("out");

    // The corrupt file stands between the good ones: b.wav is rendered only if the batch goes on
    // after a failure.
    const auto first = runMarloRender ({ a.getFullPathName(), bad.getFullPathName(), b.getFullPathName(), "--out-dir",
                                         outDir.getFullPathName(), "--report", folder.getChildFile ("r.json").getFullPathName() },
                                       folder);
    EXPECT_EQ (first.exitCode, 1);
    EXPECT_EQ (filesIn (outDir), juce::StringArray ({ "a-marlo.wav", "b-marlo.wav" })); // and no temporary file
    const auto errorLines = juce::StringArray::fromLines (first.err.trim());
    ASSERT_GE (errorLines.size(), 1);
    EXPECT_TRUE (errorLines[0].contains ("bad.wav") && errorLines[0].contains ("stops inside its header")) << first.err;
    EXPECT_EQ (errorLines.size(), 2); // the file's line and the batch's count
    EXPECT_TRUE (first.out.contains ("a.wav ->") && first.out.contains ("b.wav ->")) << first.out;

    // The report is written although the run failed. Its entries follow the order of the
    // arguments: 0 is a.wav, 1 is bad.wav, 2 is b.wav.
    const auto report = juce::JSON::parse (folder.getChildFile ("r.json"));
    ASSERT_TRUE (report["files"].isArray());
    EXPECT_EQ ((int) report["failed"], 1);
    EXPECT_EQ ((bool) report["files"][1]["ok"], false);
    EXPECT_EQ ((int) report["files"][2]["channels"], 1);

    // Existing outputs are refused without --force and replaced with it; the input never is.
    const auto again = runMarloRender ({ a.getFullPathName(), "--out-dir", outDir.getFullPathName() }, folder);
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_TRUE (again.err.contains ("exists; use --force")) << again.err;
    EXPECT_EQ (runMarloRender ({ a.getFullPathName(), "--out-dir", outDir.getFullPathName(), "--force", "-q" }, folder).exitCode, 0);
    const auto onto = runMarloRender ({ a.getFullPathName(), "-o", a.getFullPathName(), "--force" }, folder);
    EXPECT_EQ (onto.exitCode, 1);
    EXPECT_TRUE (onto.err.contains ("is an input")) << onto.err;
    // Neither the refusals nor the forced replacement may leave anything beside the two outputs.
    EXPECT_EQ (filesIn (outDir), juce::StringArray ({ "a-marlo.wav", "b-marlo.wav" }));
}

TEST_F (MarloRenderCli, BadArgumentsGiveOneLineAndExitStatusTwo)
{
    const auto a = writeTone ("a.wav", 0.5);
    // An unknown parameter, an option without its value, and no arguments at all. These are
    // mistakes in the command line and give status 2, where an input that fails gives 1.
    for (const auto& args : { juce::StringArray { a.getFullPathName(), "--set", "bogus=1" }, juce::StringArray { "--bits" },
                              juce::StringArray {} })
    {
        const auto r = runMarloRender (args, folder);
        EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_EQ (juce::StringArray::fromLines (r.err.trim()).size(), 1) << r.err;
        EXPECT_TRUE (r.err.startsWith ("marlo-render: "));
    }
    EXPECT_EQ (runMarloRender ({ "--help" }, folder).exitCode, 0);
}

// help2man reads the man page's version from this line; the package, the plug-ins and the
// about box carry the same one.
TEST_F (MarloRenderCli, VersionIsTheBuildsOnOneLine)
{
    // The second case shows that --version is answered even when other options follow it.
    for (const auto& args : { juce::StringArray { "--version" }, juce::StringArray { "--version", "--mode", "promo" } })
    {
        const auto r = runMarloRender (args, folder);
        EXPECT_EQ (r.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_EQ (r.out, juce::String ("marlo-render ") + MARLO_PROJECT_VERSION + "\n");
        EXPECT_TRUE (r.err.isEmpty()) << r.err;
    }
    // The option takes no value, so giving it one is a bad argument and not a request for the
    // version.
    EXPECT_EQ (runMarloRender ({ "--version=1" }, folder).exitCode, 2);
}

// Level Mode as a bare parameter keeps the target and ceiling: the renderer says
// which option applies a mode's targets, and says nothing when that option is used.
TEST_F (MarloRenderCli, SettingLevelModeAloneNamesTheModeOption)
{
    struct Case
    {
        juce::StringArray args;
        juce::String expectedNote; // empty: no note
    };
    // The first two cases get the note, whichever letter case the value is written in. The other
    // three must stay silent: --mode is used, -q asks for quiet, or the parameter set is not the
    // level mode.
    const Case cases[] = {
        { { "--set", "levelMode=PROMO", "--show-params" }, "--mode promo applies the PROMO targets" },
        { { "--set", "levelMode=acx", "--show-params" }, "--mode acx applies the ACX targets" },
        { { "--mode", "promo", "--set", "levelMode=PROMO", "--show-params" }, {} },
        { { "--set", "levelMode=PROMO", "--show-params", "-q" }, {} },
        { { "--set", "deessOn=on", "--show-params" }, {} },
    };
    for (const auto& c : cases)
    {
        const auto r = runMarloRender (c.args, folder);
        EXPECT_EQ (r.exitCode, 0) << c.args.joinIntoString (" ") << r.err;
        if (c.expectedNote.isEmpty())
            EXPECT_TRUE (r.err.isEmpty()) << c.args.joinIntoString (" ") << ": " << r.err;
        else
        {
            EXPECT_TRUE (r.err.startsWith ("marlo-render: ") && r.err.contains (c.expectedNote)) << r.err;
            // One line exactly, so the note cannot be repeated or come with another message.
            EXPECT_EQ (juce::StringArray::fromLines (r.err.trim()).size(), 1) << r.err;
        }
    }
}

TEST_F (MarloRenderCli, AnalysisToStdoutIsPureJsonAndWritesNoAudio)
{
    const auto a = writeTone ("a.wav", 2.0), b = writeTone ("b.wav", 1.0, 44100.0, 1);
    // With "-" the report goes to stdout, which is parsed below as one JSON text, so a progress
    // line printed there would break it.
    const auto r = runMarloRender ({ "--analyze", a.getFullPathName(), b.getFullPathName(), "--report", "-" }, folder);
    EXPECT_EQ (r.exitCode, 0) << r.err;
    const auto report = juce::JSON::parse (r.out);
    ASSERT_TRUE (report["files"].isArray()) << r.out;
    ASSERT_EQ (report["files"].size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto file = report["files"][i];
        EXPECT_TRUE ((bool) file["ok"]);
        EXPECT_TRUE ((bool) file["analyzeOnly"]);
        EXPECT_FALSE (file.hasProperty ("output"));
        // The tone's amplitude is 0.2, so the peak is 20 * log10 (0.2) = -13.98 dBFS. Both files
        // hold the same level, whatever their rate and channels.
        EXPECT_NEAR ((double) file["inputLevels"]["samplePeakDbfs"], 20.0 * std::log10 (0.2), 0.01);
        EXPECT_EQ (file["delivery"].size(), 4);
    }
    // The folder holds the two inputs and nothing else: no rendered audio, and no report file, as
    // that went to stdout.
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "a.wav", "b.wav" }));
}

// An hour of audio must not need more memory than a minute: reading, processing,
// measuring and writing all go block by block.
TEST_F (MarloRenderCli, MemoryDoesNotGrowWithTheFileLength)
{
    // Builds the file without ever holding it whole, and returns only once it is complete: the
    // writer is destroyed as the lambda ends, which finishes the WAV header and closes the stream
    // before marlo-render is started on it.
    auto makeFile = [&] (const juce::String& name, double seconds) {
        // Silence with a short tone at the start and the end, 11.025 kHz mono, written in pieces.
        constexpr double rate = 11025.0;
        const auto file = folder.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The writer now owns the stream and deletes it; without this release it would be deleted
        // twice.
        stream.release();
        const auto total = (juce::int64) (seconds * rate);
        const auto tone = TestSignals::toBuffer (TestSignals::sine (rate, 440.0, 0.3, (int) rate), 1);
        juce::AudioBuffer<float> silence (1, 1 << 16);
        silence.clear();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        // Fills what lies between the two tones, one second each. For the minute that is 661500 -
        // 22050 = 639450 samples: nine full pieces of 65536 and a last one of 49626, which the min
        // below cuts to size so that the total comes out exact.
        for (auto done = (juce::int64) tone.getNumSamples(); done < total - tone.getNumSamples();)
        {
            const auto n = (int) std::min<juce::int64> (silence.getNumSamples(), total - tone.getNumSamples() - done);
            writer->writeFromAudioSampleBuffer (silence, 0, n);
            done += n;
        }
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        return file;
    };

    const auto shortFile = makeFile ("minute.wav", 60.0);
    const auto longFile = makeFile ("hour.wav", 3600.0);
    // Both runs take the same options, so that the length of the input is all that separates their
    // memory readings.
    const auto shortRun = runMarloRender ({ shortFile.getFullPathName(), "--block", "65536", "-j", "1", "-q" }, folder);
    const auto longRun = runMarloRender ({ longFile.getFullPathName(), "--block", "65536", "-j", "1", "-q" }, folder);
    // A run that failed early would use little memory and make the comparison below worthless, so
    // the test stops here.
    ASSERT_EQ (shortRun.exitCode, 0) << shortRun.err;
    ASSERT_EQ (longRun.exitCode, 0) << longRun.err;
    // Without -o the output lands beside the input with "-marlo" added to its name. Equal sizes
    // show that the hour was rendered to its end and not cut short.
    EXPECT_EQ (folder.getChildFile ("hour-marlo.wav").getSize(), longFile.getSize());
    RecordProperty ("minuteMaxRssKb", (int) shortRun.maxRssKb);
    RecordProperty ("hourMaxRssKb", (int) longRun.maxRssKb);
    // The limit of 4096 KiB leaves room for noise between runs but not for a copy of the audio:
    // the hour is 39690000 samples, about 77500 KiB even at 16 bits each.
    EXPECT_LT (longRun.maxRssKb - shortRun.maxRssKb, 4 * 1024) << "minute " << shortRun.maxRssKb << " KiB, hour "
                                                               << longRun.maxRssKb << " KiB";
}

// What --show-params prints is what --set takes: every line pasted back gives the same list.
TEST_F (MarloRenderCli, EveryShowParamsLinePastesBackIntoSet)
{
    // A preset, a mode and two single settings together move the list away from the defaults;
    // otherwise pasting it back would prove little.
    const auto shown = runMarloRender ({ "--preset", "Podcast Host", "--mode", "commercial", "--set", "deessFreq=7260",
                                         "--set", "compAttack=12.5", "--show-params" },
                                       folder);
    ASSERT_EQ (shown.exitCode, 0) << shown.err;
    const auto lines = juce::StringArray::fromLines (shown.out.trim());
    // An exact count: when the number of printed lines changes, this must change with it.
    ASSERT_EQ (lines.size(), 37);
    EXPECT_TRUE (lines.contains ("deessFreq = 7.3 kHz")) << shown.out; // 7260 Hz, shown in kHz to 0.1

    // From the defaults, each printed line set again: "declickSens = 55%", "ceiling = -1.0 dBTP", "levelMode = COMMERCIAL".
    juce::StringArray args;
    // Each line goes in whole as one argument, with the spaces around its equals sign. No preset
    // or mode is passed this time, so the lines alone must carry everything.
    for (const auto& line : lines)
        args.addArray ({ "--set", line });
    args.add ("--show-params");
    const auto pasted = runMarloRender (args, folder);
    ASSERT_EQ (pasted.exitCode, 0) << pasted.err;
    // Texts round to what they show (7.3 kHz is 7300 Hz): the second list is the first.
    EXPECT_EQ (pasted.out, shown.out);

    struct Case
    {
        const char* set;
        const char* shows;
    };
    // A value may come as the printed text or as a bare number in the parameter's own scale: 0.3
    // is 30%, 6500 is 6.5 kHz. A related unit is converted, so 0.1 s is shown as 100 ms.
    for (const auto& c : { Case { "deessAmount=30%", "deessAmount = 30%" }, Case { "deessAmount=0.3", "deessAmount = 30%" },
                           Case { "deessFreq=6.5 kHz", "deessFreq = 6.5 kHz" }, Case { "deessFreq=6500", "deessFreq = 6.5 kHz" },
                           Case { "ceiling=-1.5 dBTP", "ceiling = -1.5 dBTP" }, Case { "gateRelease=0.1 s", "gateRelease = 100 ms" },
                           Case { "eqPresenceDb=+2.0 dB", "eqPresenceDb = +2.0 dB" }, Case { "deessOn=On", "deessOn = On" } })
    {
        const auto r = runMarloRender ({ "--set", c.set, "--show-params" }, folder);
        EXPECT_EQ (r.exitCode, 0) << c.set << ": " << r.err;
        EXPECT_TRUE (juce::StringArray::fromLines (r.out).contains (c.shows)) << c.set << "\n"
                                                                              << r.out;
    }
    // A text out of range, in another parameter's unit, or with an exponent past any number is refused.
    for (const auto* bad : { "deessAmount=130%", "deessFreq=6.5 dB", "ceiling=30%", "targetRms=1e99999999999 dB" })
    {
        const auto r = runMarloRender ({ "--set", bad, "--show-params" }, folder);
        EXPECT_EQ (r.exitCode, 2) << bad;
        // The four texts are wrong in different ways but are refused with the same hint.
        EXPECT_TRUE (r.err.contains ("or a text as it shows one")) << r.err;
    }
}

// A noise window that reaches past the end is clipped with a warning; one that starts past
// it is refused; one that holds speech gets a warning, one of room tone none.
TEST_F (MarloRenderCli, NoiseWindowsPastTheEndOrOverSpeechAreSaidSo)
{
    const auto take = folder.getChildFile ("take.wav"); // a second of room tone, then five of speech
    ASSERT_TRUE (VoiceFixtures::writeRecordedTake (take, 5.0, 48000, 1, 1.0)) << "the recorded voice is missing";
    const auto out = folder.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        const char* window;
        int exitCode;
        juce::StringArray said; // on stderr, after "marlo-render: PATH: --learn-noise WINDOW"
    };
    // The take lasts 6 s, with speech from 1 s on. "0:100" is cut to 0 to 6 s, which takes in the
    // speech, so it gets two lines in this order. "2:5" lies wholly in the speech and "0.1:0.9"
    // wholly in the room tone. Only "20:30", which has no audio at all, fails the run.
    const Case cases[] = {
        { "0:100", 0, { " reaches past the end of the input (6 s long): learned from 0 to 6 s", ": the window is " } },
        { "20:30", 1, { " starts past the end of the input (6 s long)" } },
        { "2:5", 0, { ": the window is " } },
        { "0.1:0.9", 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.window);
        // --force is needed because every case writes the same out.wav, which exists after the
        // first.
        const auto r = runMarloRender ({ take.getFullPathName(), "-o", out, "--learn-noise", c.window, "--force" }, folder);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        const auto lines = juce::StringArray::fromLines (r.err.trim());
        // The count is checked apart from the texts, so an extra warning fails the case too.
        EXPECT_EQ (lines.size(), c.said.isEmpty() ? 0 : c.said.size()) << r.err;
        // Bounded by both sizes: a missing line has already failed the count above, and the lines
        // that did come are still compared.
        for (int i = 0; i < c.said.size() && i < lines.size(); ++i)
            EXPECT_TRUE (lines[i].startsWith ("marlo-render: " + take.getFullPathName() + ": --learn-noise " + c.window + c.said[i]))
                << lines[i];
        // Picks the cases whose last expected line is the one about speech. That warning must also
        // appear on stdout, with the file's results; the clipping line alone does not call for it.
        if (c.exitCode == 0 && ! c.said.isEmpty() && c.said[c.said.size() - 1] == ": the window is ")
        {
            EXPECT_TRUE (r.out.contains ("WARNING: --learn-noise") && lines[lines.size() - 1].contains ("it holds speech"))
                << r.out << r.err;
        }
    }
}

// What a file holds decides how it is read, whatever its name says.
TEST_F (MarloRenderCli, ContentDecidesTheFormatNotTheExtension)
{
    const auto wav = writeTone ("tone.wav", 1.0);
    const auto mp3 = folder.getChildFile ("tone.mp3");
    ASSERT_TRUE (LossyTestFiles::write (mp3, RenderTestFiles::readAudio (wav), 48000));
    struct Case
    {
        juce::File source;
        const char* misnamed;
    };
    // In each case the name claims another format than the content. The sources are copied, not
    // moved, as each is used twice.
    for (const auto& c : { Case { wav, "wave.mp3" }, Case { mp3, "mpeg.wav" }, Case { wav, "wave.flac" }, Case { mp3, "mpeg.ogg" } })
    {
        const auto input = folder.getChildFile (c.misnamed);
        ASSERT_TRUE (c.source.copyFileTo (input));
        const auto r = runMarloRender ({ input.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName(), "--force",
                                         "--report", "-" },
                                       folder);
        EXPECT_EQ (r.exitCode, 0) << c.misnamed << ": " << r.err;
        // The cast drops the fraction, so an MP3 that decodes slightly long, say 1.05 s, still
        // reads 1, while one cut to 0.99 s would read 0 and fail.
        EXPECT_EQ ((int) juce::JSON::parse (r.out)["files"][0]["durationSeconds"], 1) << r.out;
    }
}

// An input that cannot be opened says why, not that its format is unknown.
TEST_F (MarloRenderCli, AnInputThatCannotBeOpenedSaysWhy)
{
    const auto missing = folder.getChildFile ("missing.wav");
    const auto directory = folder.getChildFile ("takes.wav");
    ASSERT_TRUE (directory.createDirectory());
    const auto pipe = folder.getChildFile ("pipe.wav"); // opening it would wait for a writer
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    // Three inputs that exist in no usable form, each with its own reason. The text must follow
    // the path directly, so a general message about the format cannot pass.
    for (const auto& [input, why] : { std::pair (missing, "no such file"), std::pair (directory, "is a directory"),
                                      std::pair (pipe, "cannot be opened: not a regular file") })
    {
        const auto r = runMarloRender ({ input.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName() }, folder);
        EXPECT_EQ (r.exitCode, 1);
        EXPECT_TRUE (r.err.startsWith ("marlo-render: " + input.getFullPathName() + ": " + why)) << r.err;
    }

    // A file only its owner may read, rendered by another user (nobody, as root can read anything).
    const auto secret = writeTone ("secret.wav", 0.5);
    ASSERT_EQ (chmod (secret.getFullPathName().toRawUTF8(), 0600), 0);
    // Others must be able to pass through the folder; otherwise the refusal would come from the
    // folder and not from the file's own mode.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
    juce::String output;
    // Changing to another user takes root's rights, so this part needs to run as root on a system
    // that has setpriv, the user nobody and the group nogroup. Clearing the groups leaves no other
    // way to read the file. The output is named in /tmp because nobody may not write to the test's
    // folder, so the input is the only thing that can be refused.
    const auto exitCode = FfmpegTool::run ({ "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", MARLO_RENDER_EXE,
                                             secret.getFullPathName(), "-o", "/tmp/never-written.wav" },
                                           &output);
    EXPECT_EQ (exitCode, 1) << output;
    EXPECT_TRUE (output.trim().startsWith ("marlo-render: " + secret.getFullPathName() + ": cannot be opened: permission denied"))
        << output;
}
