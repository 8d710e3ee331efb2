// marlo-render's batches as a user runs them: many files, every core, plots and reports.
#include "render/RenderTestFiles.h"
#include "render/RunMarloRender.h"
#include "support/RecordedVoices.h"

#include <gtest/gtest.h>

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
