// Tags from input to output across every pair of formats: inputs tagged by ffmpeg (as a
// podcaster's tools write them: odd-length RIFF INFO entries, the comment as Vorbis
// DESCRIPTION and ID3 TXXX), outputs read back by ffprobe.
#include "render/FfmpegTool.h"
#include "render/RunMarloRender.h"
#include "render/VoiceFixtures.h"

#include <gtest/gtest.h>

namespace
{
using Tags = std::map<std::string, std::string>;

const Tags kAllTags { { "title", "Zoë Müller: Episode 12" },
                      { "artist", "Zoë Müller" },
                      { "album", "Small Rooms" },
                      { "comment", "recorded at home, take 2" },
                      { "date", "2024" },
                      { "track", "3" },
                      { "genre", "Podcast" } };

struct Input
{
    const char* name;
    juce::StringArray ffmpegArguments;
    std::vector<std::string> keys; // the tags the format holds as ffmpeg writes it
};

const std::vector<std::string> kSeven { "title", "artist", "album", "comment", "date", "track", "genre" };

const Input kInputs[] = {
    { "in.wav", {}, kSeven },
    { "in.flac", {}, kSeven },
    { "in.mp3", { "-b:a", "128k" }, kSeven },
    { "in.ogg", { "-c:a", "libvorbis" }, kSeven },
    { "in.opus", { "-c:a", "libopus" }, kSeven },
    { "in.aiff", { "-write_id3v2", "1" }, kSeven }, // an ID3 chunk
    { "native.aiff", {}, { "title", "comment" } },  // AIFF's own NAME and ANNO chunks only
};

const char* const kOutputs[] = { "wav", "aiff", "flac", "mp3", "ogg", "opus" };

juce::StringArray metadataArguments()
{
    juce::StringArray arguments;
    for (const auto& [key, value] : kAllTags)
        arguments.addArray ({ "-metadata", juce::String (key) + "=" + juce::String::fromUTF8 (value.c_str()) });
    return arguments;
}
} // namespace

TEST (TagsAcrossFormats, EveryInputCarriesItsTagsIntoEveryOutputAsUtf8)
{
    const auto folder = juce::File::createTempFile ("marlo-tags");
    ASSERT_TRUE (folder.createDirectory());
    const auto take = folder.getChildFile ("take.wav");
    ASSERT_TRUE (VoiceFixtures::writeRecordedTake (take, 1.0)) << "the recorded voice is missing";

    for (const auto& input : kInputs)
    {
        const auto file = folder.getChildFile (input.name);
        auto arguments = metadataArguments();
        arguments.addArray (input.ffmpegArguments);
        ASSERT_TRUE (FfmpegTool::convert (take, file, arguments)) << input.name;
        for (const auto& key : input.keys)
            ASSERT_EQ (FfmpegTool::tags (file)[key], kAllTags.at (key)) << input.name << " as ffmpeg wrote it: " << key;

        for (const auto* extension : kOutputs)
        {
            const auto output = folder.getChildFile (juce::String ("out.") + extension);
            SCOPED_TRACE (juce::String (input.name) + " -> " + output.getFileName());
            const auto r = RunMarloRender::run ({ file.getFullPathName(), "-o", output.getFullPathName(), "-q", "--force" }, folder);
            ASSERT_EQ (r.exitCode, 0) << r.err;
            const auto got = FfmpegTool::tags (output);
            for (const auto& key : input.keys)
                EXPECT_EQ (got.count (key) ? got.at (key) : std::string(), kAllTags.at (key)) << key;
        }
    }
    folder.deleteRecursively();
}

// An MP3 output's tag is ID3v2.4 in UTF-8 at the start, and no ID3v1 tag (Latin-1 only,
// 30 bytes a field) repeats it at the end.
TEST (TagsAcrossFormats, Mp3OutputsCarryAnId3v24TagInUtf8)
{
    const auto folder = juce::File::createTempFile ("marlo-tags-mp3");
    ASSERT_TRUE (folder.createDirectory());
    const auto take = folder.getChildFile ("take.wav");
    ASSERT_TRUE (VoiceFixtures::writeRecordedTake (take, 1.0)) << "the recorded voice is missing";
    const auto tagged = folder.getChildFile ("tagged.wav");
    ASSERT_TRUE (FfmpegTool::convert (take, tagged, { "-metadata", juce::String::fromUTF8 ("artist=Zoë") }));
    const auto output = folder.getChildFile ("out.mp3");
    const auto r = RunMarloRender::run ({ tagged.getFullPathName(), "-o", output.getFullPathName(), "-q" }, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (output.loadFileAsData (bytes));
    const auto* b = static_cast<const unsigned char*> (bytes.getData());
    ASSERT_GT (bytes.getSize(), 256u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 3), "ID3");
    EXPECT_EQ (b[3], 4) << "ID3v2." << (int) b[3];
    const std::string file (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const std::string frame ("TPE1\0\0\0\x05\0\0\x03Zo\xc3\xab", 15); // syncsafe size 5, no flags, UTF-8
    EXPECT_NE (file.find (frame), std::string::npos) << "TPE1 as UTF-8 (encoding 3)";
    EXPECT_NE (juce::String::fromUTF8 ((const char*) b + bytes.getSize() - 128, 3), "TAG");
    EXPECT_EQ (FfmpegTool::tags (output)["artist"], "Zoë");
    folder.deleteRecursively();
}
