/*
 * Feeds command lines written as plain strings to CommandLine::parse and checks either the error
 * text or the options that come back. The fixture splits each string into tokens and passes them
 * on with a fixed working directory and a processor. Tables of cases drive the refusals and the
 * small variants, while longer commands are checked field by field. The tests compare paths and
 * values alone and create no input files, so parsing has to succeed without the named files being
 * there.
 */
#include "render/CommandLine.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct CommandLineFixture : ::testing::Test
{
    // The tokens start at the first argument, with no program name in front. An empty line yields
    // an empty array, which is how the "no INPUT" case is made.
    CommandLine::Result parse (const juce::String& line)
    {
        return CommandLine::parse (juce::StringArray::fromTokens (line, " ", "\""), cwd, processor);
    }
    // Looks for a fragment of the message, so the wording around it may change. The checks are
    // EXPECTs, so a failing row is reported with its arguments and the rest of the table still
    // runs.
    void expectRefused (const char* args, const char* errorContains)
    {
        SCOPED_TRACE (args);
        const auto r = parse (args);
        EXPECT_FALSE (r.ok());
        EXPECT_TRUE (r.error.contains (errorContains)) << r.error;
        EXPECT_FALSE (r.error.containsChar ('\n'));
    }
    // The test framework builds a new fixture for each test, so this processor is shared by the
    // parse calls of one test but not between tests.
    MarloProcessor processor;
    // Relative names are expected to resolve against this folder. It is absolute because
    // juce::File wants a full path.
    juce::File cwd { "/tmp/work" };
};
} // namespace

TEST_F (CommandLineFixture, RejectsBadArgumentsWithOneClearLine)
{
    struct Case
    {
        const char* args;
        const char* errorContains;
    };
    // Neighbouring rows separate mistakes that look alike. "3:1" has the right shape but runs
    // backwards, while "1" has no colon, and each gets its own message. 1e39 fits a double but
    // exceeds the largest float, about 3.4e38, and must be refused like text that is no number.
    // Blocks of 0 and 70000 fall on either side of the accepted range, which includes the 1024
    // used further down.
    const Case cases[] = {
        { "", "no INPUT" },
        { "a.wav b.wav -o out.wav", "use --out-dir" },
        { "a.wav -o x.wav --out-dir d", "exclude each other" },
        { "a.wav b.wav --plot p.png", "use --plot-dir" },
        { "a.wav --set nosuchParam=1", "unknown parameter \"nosuchParam\"" },
        { "a.wav --set targetRms=-99", "targetRms takes a number" },
        { "a.wav --set ceiling=1e99999999999", "ceiling takes a number" }, // an exponent the reader would overflow on
        { "a.wav --set ceiling=1e39", "ceiling takes a number" },
        { "a.wav --set ceiling=-1-", "ceiling takes a number" },
        { "a.wav --set deessOn=maybe", "is a switch" },
        { "a.wav --set targetRms", "ID=VALUE" },
        { "a.wav --block 0", "--block needs" },
        { "a.wav --block 70000", "--block needs" },
        { "a.wav -j two", "-j needs" },
        { "a.wav --bits 20", "--bits takes 16, 24 or 32f" },
        { "a.wav --mode loud", "--mode takes" },
        { "a.wav --learn-noise 3:1", "START < END" },
        { "a.wav --learn-noise 1", "START:END" },
        { "a.wav --learn-noise 0:1 --noise-profile n.mrlnoise", "exclude each other" },
        { "a.wav --learn-noise auto --noise-profile n.mrlnoise", "exclude each other" },
        { "a.wav --learn-noise automatic", "auto or auto-or-fail" },
        { "a.wav --analyze --exact-loudness", "--analyze writes no audio" },
        { "a.wav --exact-loudness=yes", "takes no value" },
        { "a.wav b.wav --save-noise-profile n.mrlnoise", "one INPUT" },
        { "a.wav --analyze -o x.wav", "--analyze writes no audio" },
        { "a.wav --plot-size 10x10", "--plot-size" },
        { "a.wav --frobnicate", "unknown option --frobnicate" },
        { "a.wav -o", "-o needs a file name" },
        { "a.wav --force=yes", "takes no value" },
        { "a.wav --mp3-bitrate 100", "--mp3-bitrate takes an MP3 bit rate" },
        { "a.wav --mp3-bitrate v10", "--mp3-bitrate takes an MP3 bit rate" },
    };
    for (const auto& c : cases)
        expectRefused (c.args, c.errorContains);
}

TEST_F (CommandLineFixture, TurnsAFullCommandIntoOptions)
{
    // The pieces are joined into one string, so the space at the end of a piece matters: without
    // it "1024" and "--preset" would become one token.
    const auto r = parse ("in/a.wav /abs/b.flac --out-dir rendered --set targetRms=-18 --set deessOn=on --block 1024 "
                          "--preset Warm --mode acx -j 3 --bits 16 --force -q --report - --plot-dir plots "
                          "--plot-size 800x400 --learn-noise 0.5:2");
    // The checks below read the options, which mean something only after a successful parse, so a
    // failure stops the test here and prints the error.
    ASSERT_TRUE (r.ok()) << r.error;
    const auto& o = r.options;
    ASSERT_EQ (o.inputs.size(), 2);
    // A relative name is placed under the working directory, while the absolute one after it is
    // taken as it stands.
    EXPECT_EQ (o.inputs[0], cwd.getChildFile ("in/a.wav"));
    EXPECT_EQ (o.inputs[1], juce::File ("/abs/b.flac"));
    EXPECT_EQ (o.outDir, cwd.getChildFile ("rendered"));
    // Repeated --set options add up in the order given instead of replacing each other.
    ASSERT_EQ (o.setup.assignments.size(), 2u);
    EXPECT_EQ (o.setup.assignments[0].id, "targetRms");
    EXPECT_FLOAT_EQ (o.setup.assignments[0].plainValue, -18.0f);
    // A switch shares the numeric field with the other parameters, so "on" arrives as 1.
    EXPECT_FLOAT_EQ (o.setup.assignments[1].plainValue, 1.0f);
    EXPECT_EQ (o.blockSize, 1024);
    EXPECT_EQ (o.setup.preset, "Warm");
    EXPECT_EQ (o.setup.mode, "acx");
    EXPECT_EQ (o.jobs, 3);
    EXPECT_EQ (o.bits, 16);
    EXPECT_TRUE (o.force && o.quiet);
    // The dash stays plain text here, unlike the output and plot folders, which are resolved to
    // files.
    EXPECT_EQ (o.reportPath, "-");
    EXPECT_EQ (o.plotDir, cwd.getChildFile ("plots"));
    EXPECT_EQ (o.plotWidth, 800);
    EXPECT_EQ (o.plotHeight, 400);
    EXPECT_TRUE (o.setup.learnNoise);
    EXPECT_DOUBLE_EQ (o.setup.learnStartSeconds, 0.5);
    EXPECT_DOUBLE_EQ (o.setup.learnEndSeconds, 2.0);
}

TEST_F (CommandLineFixture, DefaultsAndTheOptionsThatNeedNoInput)
{
    const auto plain = parse ("a.wav");
    ASSERT_TRUE (plain.ok());
    EXPECT_EQ (plain.options.blockSize, 512);
    // 0 is not a value that --bits accepts, so it tells "not given" apart from a chosen depth.
    EXPECT_EQ (plain.options.bits, 0);
    EXPECT_EQ (plain.options.jobs, 0);
    EXPECT_EQ (plain.options.plotWidth, 1200);
    EXPECT_EQ (plain.options.plotHeight, 600);

    // These must parse although no INPUT is named, and --show-params may be combined with a mode.
    for (const auto* line : { "--help", "--version", "--list-presets", "--show-params --mode promo" })
        EXPECT_TRUE (parse (line).ok()) << line;

    // A value may follow an equals sign or come as the next token. Loading and saving a profile in
    // the same command is allowed with one INPUT.
    const auto save = parse ("a.wav --noise-profile=room.mrlnoise --save-noise-profile copy.mrlnoise");
    ASSERT_TRUE (save.ok()) << save.error;
    EXPECT_EQ (save.options.setup.noiseProfile, cwd.getChildFile ("room.mrlnoise"));
    EXPECT_EQ (save.options.setup.saveNoiseProfile, cwd.getChildFile ("copy.mrlnoise"));

    struct LearnCase
    {
        const char* args;
        bool automatic, required;
    };
    // The last --learn-noise counts; "auto!" is the short spelling of auto-or-fail.
    for (const auto& c : { LearnCase { "a.wav --learn-noise auto", true, false },
                           LearnCase { "a.wav --learn-noise=auto-or-fail", true, true },
                           LearnCase { "a.wav --learn-noise auto!", true, true },
                           LearnCase { "a.wav --learn-noise auto --learn-noise 1:2", false, false } })
    {
        const auto learn = parse (c.args);
        ASSERT_TRUE (learn.ok()) << c.args << ": " << learn.error;
        EXPECT_TRUE (learn.options.setup.learnNoise) << c.args;
        // In the last case the range replaces the earlier auto: learnNoise stays true, but both
        // automatic flags must be false again.
        EXPECT_EQ (learn.options.setup.learnNoiseAuto, c.automatic) << c.args;
        EXPECT_EQ (learn.options.setup.learnNoiseAutoRequired, c.required) << c.args;
    }
    EXPECT_FALSE (plain.options.exactLoudness);
    EXPECT_TRUE (parse ("a.wav --exact-loudness").options.exactLoudness);

    // "--" ends the options: a file may start with a dash.
    const auto dashed = parse ("-- -odd.wav");
    ASSERT_TRUE (dashed.ok());
    EXPECT_EQ (dashed.options.inputs[0], cwd.getChildFile ("-odd.wav"));
}

TEST_F (CommandLineFixture, Mp3BitRateIsConstantOrVariable)
{
    // At most one of the two fields is set. Quality 0 is a real setting (v0), so "no variable
    // rate" has to be -1, whereas 0 can mean "no constant rate".
    struct Case
    {
        const char* args;
        int kbps, vbrQuality;
    };
    const Case cases[] = { { "a.wav", 0, -1 },
                           { "a.wav --mp3-bitrate 64", 64, -1 },
                           { "a.wav --mp3-bitrate=320", 320, -1 },
                           { "a.wav --mp3-bitrate v0", 0, 0 },
                           { "a.wav --mp3-bitrate V9", 0, 9 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args);
        const auto r = parse (c.args);
        ASSERT_TRUE (r.ok()) << r.error;
        EXPECT_EQ (r.options.encoding.mp3Kbps, c.kbps);
        EXPECT_EQ (r.options.encoding.mp3VbrQuality, c.vbrQuality);
    }
}

TEST_F (CommandLineFixture, SpreadingOptionsAndWhatTheyExclude)
{
    struct Case
    {
        const char* args;
        const char* errorContains;
    };
    // With --merge-reports the positional names are reports, so options that steer rendering are
    // refused by name. The 0/2 row expects the complaint about the combination, not one about the
    // shard number.
    const Case refused[] = {
        { "--manifest list.txt a.wav", "give no INPUT besides it" },
        { "--manifest list.txt -o x.wav", "after a tab" },
        { "--manifest list.txt --plot p.png", "use --plot-dir" },
        { "--manifest list.txt --save-noise-profile n.mrlnoise", "give one INPUT" },
        { "--manifest", "--manifest needs a file name or -" },
        { "a.wav --skip-existing --force", "exclude each other" },
        { "a.wav --skip-existing --analyze", "nothing to skip" },
        { "a.wav --skip-existing=yes", "takes no value" },
        { "--merge-reports", "needs the reports" },
        { "--merge-reports a.json b.json", "needs --report" },
        { "--merge-reports a.json --report all.json --mode acx", "not --mode" },
        { "--merge-reports a.json --report all.json --shard 0/2", "not --shard" },
        { "--merge-reports a.json --report all.json --skip-existing", "not --skip-existing" },
    };
    for (const auto& c : refused)
        expectRefused (c.args, c.errorContains);

    const auto shard = parse ("--manifest - --shard 4/4 --skip-existing --out-dir out");
    ASSERT_TRUE (shard.ok()) << shard.error;
    EXPECT_EQ (shard.options.spread.manifest, "-");
    EXPECT_TRUE (shard.options.inputs.isEmpty()); // read by readManifest, not while parsing
    // Reading an empty optional is undefined, so the test must stop here if no shard was stored.
    ASSERT_TRUE (shard.options.spread.shard.has_value());
    // 4/4 maps to index 0 while its name stays as typed, so the name cannot be rebuilt from the
    // index alone.
    EXPECT_EQ (shard.options.spread.shard->index, 0);
    EXPECT_EQ (shard.options.spread.shard->name(), "4/4");
    EXPECT_TRUE (shard.options.spread.skipExisting);

    const auto merge = parse ("--merge-reports a.json b.json -q --report=all.json");
    ASSERT_TRUE (merge.ok()) << merge.error;
    EXPECT_TRUE (merge.options.spread.mergeReports);
    // --merge-reports takes no value itself: both names land in inputs, in order. The parentheses
    // keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ (merge.options.inputs, (juce::Array<juce::File> { cwd.getChildFile ("a.json"), cwd.getChildFile ("b.json") }));
}
