// Every marlo-render example of the README's marlo-render section, run as written by a
// shell (globs and quotes as a user's) in a folder of small files of recorded speech
// with the names the examples use.
#include "render/FfmpegTool.h"
#include "render/VoiceFixtures.h"

#include <gtest/gtest.h>

namespace
{
juce::File readme() { return juce::File (MARLO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("README.md"); }

// The lines of the section's shell blocks that start with "marlo-render ", but the synopsis
// (its lines hold "[options]" or a placeholder such as "INPUT...") and the recipes marked "<!-- recipe: ... -->", which run
// as whole scripts in batch.shards_small.
juce::StringArray examples()
{
    juce::StringArray found;
    bool inSection = false, inShell = false, afterRecipeMark = false;
    for (const auto& line : juce::StringArray::fromLines (readme().loadFileAsString()))
    {
        if (line.startsWith ("## "))
            inSection = line.startsWith ("## marlo-render");
        else if (inSection && line.startsWith ("<!-- recipe:"))
            afterRecipeMark = true;
        else if (inSection && line.startsWith ("```"))
        {
            inShell = ! inShell && line == "```sh" && ! afterRecipeMark;
            afterRecipeMark = false;
        }
        else if (inSection && inShell && line.startsWith ("marlo-render ") && ! line.contains ("...")
                 && ! line.contains ("[options]"))
            found.add (line);
    }
    return found;
}

// A take of `seconds` of speech after `roomSeconds` of room tone, mono or stereo, at `rate`.
bool writeTake (const juce::File& file, double seconds, double roomSeconds = 0.0, int rate = 48000, int channels = 1)
{
    return file.getParentDirectory().createDirectory()
        && VoiceFixtures::writeRecordedTake (file, seconds, rate, channels, roomSeconds);
}

// The same take in another format, by ffmpeg.
bool writeTakeAs (const juce::File& file, double seconds, double roomSeconds = 0.0, int rate = 48000)
{
    const auto wav = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    const auto ok = writeTake (wav, seconds, roomSeconds, rate) && FfmpegTool::convert (wav, file);
    wav.deleteFile();
    return ok;
}
} // namespace

TEST (ReadmeExamples, EveryMarloRenderExampleRunsAsWritten)
{
    const auto commands = examples();
    ASSERT_GE (commands.size(), 10) << "the README's examples were not found in " << readme().getFullPathName();

    const auto folder = juce::File::createTempFile ("marlo-readme");
    ASSERT_TRUE (folder.createDirectory());
    const auto in = [&folder] (const char* name) { return folder.getChildFile (name); };
    ASSERT_TRUE (writeTake (in ("take1.wav"), 3.0)) << "the recorded voice is missing";
    ASSERT_TRUE (writeTakeAs (in ("chapter01.flac"), 3.0, 0.0, 44100));
    ASSERT_TRUE (writeTake (in ("raw/intro.wav"), 2.0) && writeTake (in ("raw/outro.wav"), 2.5));
    ASSERT_TRUE (writeTake (in ("delivered/ad-read.wav"), 2.0));
    ASSERT_TRUE (writeTake (in ("interview.wav"), 3.0, 2.0)); // "--learn-noise 0:2": two seconds of room tone first
    ASSERT_TRUE (writeTakeAs (in ("interview.ogg"), 3.0, 2.0));
    ASSERT_TRUE (writeTakeAs (in ("episode.mp3"), 3.0));
    ASSERT_TRUE (writeTake (in ("episode.wav"), 3.0));
    ASSERT_TRUE (writeTake (in ("master.wav"), 3.0, 0.0, 44100, 2)); // "a stereo master", as masters come at 44.1 kHz
    ASSERT_TRUE (writeTakeAs (in ("chapters/chapter01.flac"), 3.0, 1.5) && writeTakeAs (in ("chapters/chapter02.flac"), 3.0, 1.5));
    // Raw chapter takes for ACX: a few seconds of room tone before the reading, none after it.
    ASSERT_TRUE (writeTake (in ("takes/chapter01.wav"), 6.0, 2.5) && writeTake (in ("takes/chapter02.wav"), 5.0, 3.0));
    ASSERT_TRUE (writeTakeAs (in ("book/chapter01.mp3"), 3.0, 1.0) && writeTakeAs (in ("book/chapter02.mp3"), 3.0, 1.0));

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command);
        const auto script = "cd " + folder.getFullPathName().quoted ('\'') + " && "
                          + juce::String (MARLO_RENDER_EXE).quoted ('\'') + command.fromFirstOccurrenceOf ("marlo-render", false, false);
        juce::String output;
        EXPECT_EQ (FfmpegTool::run ({ "bash", "-c", script }, &output), 0) << output;
        const auto tokens = juce::StringArray::fromTokens (command, " ", "\"");
        if (const auto o = tokens.indexOf ("-o"); o >= 0)
        {
            EXPECT_TRUE (in (tokens[o + 1].toRawUTF8()).existsAsFile()) << tokens[o + 1] << " was not written";
        }
    }
    folder.deleteRecursively();
}
