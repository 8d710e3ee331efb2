/*
 * Hands manifest text, real files and a stream to Manifest and checks the entries or the error
 * message that come back. The first two tests go through a helper that fixes the label and the
 * working folder and calls Manifest::parse; the last one calls Manifest::read on a temporary
 * folder it makes and deletes. A refused list comes back empty, with the reason in the error
 * string passed by reference.
 */
#include "render/Manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
// Two different folders, so that a relative name resolved from the wrong one gives a different
// path.
const juce::File cwd ("/work/books"), outDir ("/work/books/delivered");

// The label "list.txt" is what the expected errors start with; a default juce::File as out means
// no output folder.
std::vector<Manifest::Entry> parse (const juce::String& text, juce::String& error, const juce::File& out = outDir)
{
    return Manifest::parse (text, "list.txt", cwd, out, error);
}
} // namespace

TEST (Manifest, NamesAreTakenAsWrittenWithAnOptionalOutputAfterATab)
{
    juce::String error;
    // Nine lines give five entries: the two # lines, the empty one and the one of spaces are
    // dropped, and the last counts without a newline.
    const auto entries = parse ("# chapters\n"
                                "\n"
                                "   \n"
                                "book one/ch 01.flac\n"
                                "book one/ch02.flac\tbook one/chapter 2.flac\r\n"
                                "/abs/ch03.wav\t/elsewhere/three.wav\n"
                                " lead space.wav\n"
                                "#not a name\n"
                                "./#hash.wav",
                                error);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_EQ (entries.size(), 5u);
    EXPECT_EQ (entries[0].input, cwd.getChildFile ("book one/ch 01.flac"));
    EXPECT_EQ (entries[0].output, juce::File());
    EXPECT_EQ (entries[1].input, cwd.getChildFile ("book one/ch02.flac"));
    EXPECT_EQ (entries[1].output, outDir.getChildFile ("book one/chapter 2.flac")); // the CR is not part of the name
    EXPECT_EQ (entries[2].input, juce::File ("/abs/ch03.wav"));
    EXPECT_EQ (entries[2].output, juce::File ("/elsewhere/three.wav"));
    EXPECT_EQ (entries[3].input.getFileName(), " lead space.wav");
    // The "./" keeps # from being the line's first character, so the line is a name and not a
    // comment.
    EXPECT_EQ (entries[4].input, cwd.getChildFile ("#hash.wav"));

    // Without --out-dir a relative output is found from the working folder, as the inputs are.
    const auto here = parse ("a.wav\tout/a.flac", error, juce::File());
    ASSERT_EQ (here.size(), 1u);
    EXPECT_EQ (here[0].output, cwd.getChildFile ("out/a.flac"));
}

TEST (Manifest, ABadLineIsNamedWithItsNumber)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Lines count from 1, blank ones included: in the second case the bad line is the third. The
    // good a.wav before it is not returned either.
    for (const auto& c : { Case { "a.wav\nb.wav\tb.flac\tc.flac\n", "list.txt:2: more than two tab-separated names" },
                           Case { "a.wav\n\n\tb.flac\n", "list.txt:3: an empty name beside a tab" },
                           Case { "a.wav\t\n", "list.txt:1: an empty name beside a tab" },
                           Case { "a.wav\tbooks/\n", "list.txt:1: the output names a folder" } })
    {
        juce::String error;
        EXPECT_TRUE (parse (c.text, error).empty()) << c.text;
        EXPECT_TRUE (error.startsWith (c.error)) << error;
    }
}

TEST (Manifest, ReadsAFileOrStdinAndRefusesWhatIsNotAList)
{
    const auto folder = juce::File::createTempFile ("marlo-manifest");
    ASSERT_TRUE (folder.createDirectory());
    const auto list = folder.getChildFile ("list.txt");
    std::istringstream noInput;
    juce::String error;

    ASSERT_TRUE (list.replaceWithText ("a.wav\nb.wav\n"));
    EXPECT_EQ (Manifest::read ("list.txt", noInput, folder, {}, error).size(), 2u) << error;

    std::istringstream piped ("x.wav\ty.flac\n");
    const auto fromStdin = Manifest::read ("-", piped, folder, {}, error);
    ASSERT_EQ (fromStdin.size(), 1u) << error;
    EXPECT_EQ (fromStdin[0].output, folder.getChildFile ("y.flac"));

    struct Case
    {
        std::string bytes;
        const char* error;
    };
    // The length 13 is needed: without it the string would end at the zero byte, after 6
    // characters. The byte 0xff occurs in no UTF-8 text.
    for (const auto& c : { Case { "", "lists no inputs" }, Case { "# only a comment\n\n", "lists no inputs" },
                           Case { std::string ("a.wav\n\0b.wav\n", 13), "is not UTF-8 text" }, // a zero byte would hide b.wav
                           Case { "a\xff.wav\n", "is not UTF-8 text" } })
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before it is read.
        std::ofstream (list.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc) << c.bytes;
        // Cleared so that the last case's message cannot pass for this one's.
        error.clear();
        EXPECT_TRUE (Manifest::read ("list.txt", noInput, folder, {}, error).empty());
        EXPECT_EQ (error, list.getFullPathName() + ": the manifest " + c.error) << error;
    }
    error.clear();
    EXPECT_TRUE (Manifest::read ("missing.txt", noInput, folder, {}, error).empty());
    EXPECT_TRUE (error.endsWith ("missing.txt: cannot read the manifest")) << error;
    folder.deleteRecursively();
}
