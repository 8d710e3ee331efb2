// Files cut short, as a failed copy or download leaves them: every reader refuses them
// with one line, whether the cut falls in the header, in the middle of a frame or in
// the last frame. The files are made by ffmpeg from a take of recorded speech.
#include "render/FfmpegTool.h"
#include "render/RunMarloRender.h"
#include "render/VoiceFixtures.h"

#include <gtest/gtest.h>

namespace
{
struct Format
{
    const char* extension;
    juce::StringArray ffmpegArguments;
};

const Format kFormats[] = {
    { "wav", {} },
    { "aiff", {} },
    { "flac", {} },
    { "mp3", { "-b:a", "128k" } },
    { "ogg", { "-c:a", "libvorbis" } },
    { "opus", { "-c:a", "libopus" } },
};

struct Cut
{
    const char* where;
    std::function<size_t (size_t size)> keep; // bytes kept of a file of `size`
};

const Cut kCuts[] = {
    { "in the header", [] (size_t) { return (size_t) 64; } },
    { "mid-frame", [] (size_t size) { return size / 2 + 7; } },
    { "in the last frame", [] (size_t size) { return size - 5; } },
};

struct TruncatedFiles : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-truncated");
        ASSERT_TRUE (folder.createDirectory());
        take = folder.getChildFile ("take.wav");
        ASSERT_TRUE (VoiceFixtures::writeRecordedTake (take, 3.0)) << "the recorded voice is missing";
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, take;
};
} // namespace

TEST_F (TruncatedFiles, EveryFormatIsRefusedWhereverTheCutFalls)
{
    for (const auto& format : kFormats)
    {
        const auto whole = folder.getChildFile (juce::String ("whole.") + format.extension);
        ASSERT_TRUE (FfmpegTool::convert (take, whole, format.ffmpegArguments)) << format.extension;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));

        // The whole file renders: the cuts below are what is refused.
        const auto output = folder.getChildFile ("out.wav");
        const auto good = RunMarloRender::run ({ whole.getFullPathName(), "-o", output.getFullPathName(), "-q", "--force" }, folder);
        ASSERT_EQ (good.exitCode, 0) << format.extension << ": " << good.err;
        output.deleteFile();

        for (const auto& cut : kCuts)
        {
            const auto label = juce::String (format.extension) + " cut " + cut.where;
            SCOPED_TRACE (label);
            const auto cutFile = folder.getChildFile (juce::String ("cut.") + format.extension);
            ASSERT_TRUE (cutFile.replaceWithData (bytes.getData(), cut.keep (bytes.getSize())));

            const auto r = RunMarloRender::run ({ cutFile.getFullPathName(), "-o", output.getFullPathName() }, folder);
            EXPECT_EQ (r.exitCode, 1);
            const auto lines = juce::StringArray::fromLines (r.err.trim());
            ASSERT_GE (lines.size(), 1);
            EXPECT_TRUE (lines[0].startsWith ("marlo-render: " + cutFile.getFullPathName() + ": ")) << r.err;
            EXPECT_TRUE (lines[0].contains ("truncated")) << r.err;
            EXPECT_EQ (lines.size(), 1) << r.err;
            EXPECT_FALSE (output.exists());
            RecordProperty ((label + " says").toStdString(), lines[0].fromFirstOccurrenceOf (": ", false, false).fromFirstOccurrenceOf (": ", false, false).toStdString());
        }
    }
}
