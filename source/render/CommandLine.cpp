/*
 * Turns the program's arguments into RenderOptions and explains what is wrong when it cannot.
 * argumentsFrom checks the text encoding, parse reads the options and stops at the first error,
 * and readManifest then adds the inputs of a list, so they are called in that order. Options are
 * read one by one first and checked against each other only at the end, which makes their order on
 * the command line matter little. Errors travel as text, and an empty string means that all is
 * well. levelModeNote adds a hint for a choice that is allowed but easily misread.
 */
#include "render/CommandLine.h"

#include "render/AcxDelivery.h"

#include "processor/LevelModes.h"
#include "processor/Utf8Text.h"
#include "render/Manifest.h"

#include <algorithm>
#include <cstring>

namespace CommandLine
{
// The limits, defaults and option names in this text are written out by hand and repeat what parse
// and the render code do, so a change to either belongs in both places. The ranges of --block and
// --plot-size, for instance, are numbers in parse as well.
const char* const kUsage =
    "Usage: marlo-render [options] INPUT...\n"
    "  or:  marlo-render [options] --manifest FILE\n"
    "  or:  marlo-render --merge-reports REPORT... --report FILE\n"
    "\n"
    "Runs Marlo's voice chain over each INPUT (WAV, AIFF, FLAC, MP3, Ogg Vorbis or\n"
    "Opus; mono or stereo) and writes a file at the same rate (or --rate) and channel\n"
    "count, aligned sample for sample with the input, then prints a delivery report for\n"
    "it (for MP3, Ogg Vorbis and Opus outputs, measured on the file decoded again).\n"
    "\n"
    "Output\n"
    "  -o, --output FILE       the file to write (one INPUT only; .wav, .aiff, .flac,\n"
    "                          .mp3, .ogg or .opus)\n"
    "  --out-dir DIR           write every output into DIR (default: next to each\n"
    "                          input), named INPUT-marlo with the input's extension\n"
    "  --bits 16|24|32f        output depth (default: the input's); 16-bit is\n"
    "                          TPDF-dithered, 24-bit rounded, 32f is float (WAV only);\n"
    "                          MP3, Ogg Vorbis and Opus are encoded from float\n"
    "  --rate HZ               output sample rate; the input is resampled (soxr, very high\n"
    "                          quality) and processed at it. Default: the input's; Opus\n"
    "                          and MP3 get the nearest rate they hold (Opus 48 kHz from\n"
    "                          44.1 kHz)\n"
    "  --mp3-bitrate N|vQ      MP3 at N kbit/s constant (32 to 320; default 128 mono,\n"
    "                          192 stereo; V2 below 32 kHz) or at LAME's variable\n"
    "                          quality Q (0 best to 9)\n"
    "  --force                 replace an existing output (an input never is)\n"
    "\n"
    "Processing\n"
    "  --preset NAME|FILE      start from a factory or user preset, or a .mrlpreset file\n"
    "  --mode acx|podcast|commercial|promo\n"
    "                          level mode, applied after the preset\n"
    "  --set ID=VALUE          set a parameter, applied last: a number in its own units\n"
    "                          or a text as --show-params prints it (30%, \"6.5 kHz\");\n"
    "                          switches: on/off, choices: by name, e.g. --set deessOn=on;\n"
    "                          --set levelMode=NAME only changes how the level is measured,\n"
    "                          --mode name also applies that mode's targets\n"
    "  --learn-noise START:END\n"
    "                          learn the room noise from seconds START to END of each input\n"
    "  --learn-noise auto      find the room tone in each input and learn from it; an input\n"
    "                          without any is rendered with no profile (auto-or-fail: fails)\n"
    "  --noise-profile FILE    use a saved noise profile (.mrlnoise)\n"
    "  --save-noise-profile FILE\n"
    "                          save the noise profile after loading or learning it\n"
    "  --block N               samples per processing block, 1 to 65536 (default 512)\n"
    "  -j, --jobs N            files rendered in parallel (default: one per core)\n"
    "  --exact-loudness        measure each output and, when it misses the level mode's\n"
    "                          target, render it again with a corrected output trim\n"
    "  --deliver acx           an audiobook for ACX: the ACX level mode, MP3 at 192 kbit/s\n"
    "                          constant, 44.1 kHz, the head's and tail's room tone brought\n"
    "                          to 0.75 s and 3 s when out of range; each file checked\n"
    "                          against ACX's list and the inputs as one book\n"
    "\n"
    "Reports\n"
    "  --analyze               measure the inputs only; process and write nothing\n"
    "  --report FILE.json      write the delivery reports as JSON (- for stdout; the\n"
    "                          human summary is then left out)\n"
    "  --plot FILE.png         draw levels before and after (one INPUT only)\n"
    "  --plot-dir DIR          draw one INPUT-marlo.png per input into DIR\n"
    "  --plot-size WxH         picture size in pixels (default 1200x600)\n"
    "  --strict                exit with status 3 when a file misses the delivery\n"
    "                          target of its level mode (with --analyze: an input);\n"
    "                          with --deliver acx, also an ACX item or the book\n"
    "  --list-presets          print the presets and exit\n"
    "  --show-params           print every parameter after --preset, --mode and --set,\n"
    "                          and exit\n"
    "  -q, --quiet             no progress and no summary; errors still go to stderr\n"
    "  -h, --help              show this help\n"
    "  --version               print the version and exit\n"
    "\n"
    "Many processes and machines\n"
    "  --manifest FILE         read the inputs from FILE (- for stdin), one a line,\n"
    "                          each optionally followed by a tab and its output;\n"
    "                          blank lines and lines starting with # are skipped\n"
    "  --shard K/N             render only shard K of N: the inputs at positions\n"
    "                          K, K+N, K+2N... of the list counted from 0 (K from 0\n"
    "                          to N-1; K = N is shard 0, so 1 to N works as well)\n"
    "  --skip-existing         leave out each input whose output exists, so a rerun\n"
    "                          after a crash renders only the rest\n"
    "  --merge-reports REPORT...\n"
    "                          merge the JSON reports of shards into one (--report)\n"
    "\n"
    "Exit status: 0 when every file rendered, 1 when any failed, 2 for bad arguments\n"
    "or outputs that cannot be written (nothing is done), 3 with --strict when all\n"
    "rendered but one misses its target, 128 + N when signal N stopped it (Ctrl-C,\n"
    "SIGTERM, SIGHUP; no partial file is left).\n";

namespace
{
// Takes plain digits only, so a sign, a space or a unit is refused. The value is stored before the
// range is tested: 70000 for --block is written and then refused, so a caller must treat false as
// an error and not go on with the value.
bool parseInt (const juce::String& text, int low, int high, int& value)
{
    // Nine digits at most keep the number within a 32-bit int: 999999999 fits, while ten digits
    // might not.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;
    value = text.getIntValue();
    return value >= low && value <= high;
}

// Digits and points only, which rules out negative times and exponents; spaces around the number
// are allowed.
bool parseSeconds (const juce::String& text, double& value)
{
    if (text.trim().isEmpty() || ! text.trim().containsOnly ("0123456789."))
        return false;
    value = text.getDoubleValue();
    // A very long row of digits can overflow a double to infinity, which would otherwise pass as
    // an end time later than any start.
    return std::isfinite (value);
}

// --manifest, --shard, --skip-existing and --merge-reports against the rest.
juce::String checkSpread (const RenderOptions& o)
{
    const auto& s = o.spread;
    // Merging renders nothing, so it has its own short list of allowed options and returns before
    // the rules for rendering.
    if (s.mergeReports)
    {
        // optionsGiven holds the names as typed, without their values, so --report=all.json is
        // found here as --report. Looking at names also catches options that were given with their
        // default value, which the parsed fields could not show.
        for (const auto& given : s.optionsGiven)
            if (given != "--merge-reports" && given != "--report" && given != "-q" && given != "--quiet")
                return "--merge-reports takes the reports, --report and -q only, not " + given;
        if (o.inputs.isEmpty())
            return "--merge-reports needs the reports to merge";
        if (o.reportPath.isEmpty())
            return "--merge-reports needs --report FILE (or - for stdout) for the merged report";
        return {};
    }
    // The manifest has not been read at this point, so o.inputs holds only what was typed on the
    // command line. An option that names a single file is refused whatever the list's length, even
    // if it turns out to hold one input.
    if (s.manifest.isNotEmpty())
    {
        // This rule also keeps positions right: readManifest appends to inputs and outputs
        // together, and an input already in the list would shift one against the other.
        if (! o.inputs.isEmpty())
            return "--manifest lists the inputs: give no INPUT besides it";
        if (o.output != juce::File())
            return "-o names one output: with --manifest, name each output after a tab on its line";
        if (o.plot != juce::File())
            return "--plot draws one picture: with --manifest, use --plot-dir";
        if (o.setup.saveNoiseProfile != juce::File())
            return "--save-noise-profile saves one profile: give one INPUT, not --manifest";
    }
    // One keeps existing outputs and the other replaces them, so no reading would satisfy both.
    if (s.skipExisting && o.force)
        return "--skip-existing and --force exclude each other";
    if (s.skipExisting && o.analyzeOnly)
        return "--analyze writes no output, so --skip-existing has nothing to skip";
    return {};
}

// Returns the first conflict found, or an empty string. It looks at the options as the user gave
// them, before the delivery is applied.
juce::String checkCombinations (const RenderOptions& o)
{
    // These requests print something and end, so they work without an input and next to options
    // that would otherwise conflict.
    if (o.help || o.version || o.listPresets || o.showParams)
        return {};
    if (const auto problem = checkSpread (o); problem.isNotEmpty())
        return problem;
    // A manifest stands in for the inputs here; whether it lists any is found out by readManifest.
    if (o.inputs.isEmpty() && o.spread.manifest.isEmpty())
        return "no INPUT given (see --help)";
    if (o.output != juce::File() && o.inputs.size() > 1)
        return "-o names one output, but " + juce::String (o.inputs.size()) + " inputs were given: use --out-dir";
    if (o.output != juce::File() && o.outDir != juce::File())
        return "-o and --out-dir exclude each other";
    if (o.plot != juce::File() && o.inputs.size() > 1)
        return "--plot names one picture, but " + juce::String (o.inputs.size()) + " inputs were given: use --plot-dir";
    if (o.plot != juce::File() && o.plotDir != juce::File())
        return "--plot and --plot-dir exclude each other";
    // Both would supply the noise profile, one from the input and one from a file.
    if (o.setup.learnNoise && o.setup.noiseProfile != juce::File())
        return "--learn-noise and --noise-profile exclude each other";
    if (o.setup.saveNoiseProfile != juce::File() && o.inputs.size() > 1)
        return "--save-noise-profile saves one profile: give one INPUT";
    // A bit depth or rate of 0 means that the option was not given, which is why parse accepts no
    // 0 for either.
    if (o.analyzeOnly && (o.output != juce::File() || o.outDir != juce::File() || o.bits != 0 || o.exactLoudness || o.outputRate != 0))
        return "--analyze writes no audio: leave out -o, --out-dir, --bits, --rate and --exact-loudness";
    return {};
}

// "--deliver NAME": the one block of its own, so other options can be added beside it.
bool parseDelivery (const juce::String& value, RenderOptions& o, juce::String& error)
{
    // Case does not matter here, so ACX and acx are the same.
    if (! value.equalsIgnoreCase ("acx"))
    {
        error = "--deliver takes acx, got \"" + value + "\"";
        return false;
    }
    o.deliverAcx = true;
    return true;
}
} // namespace

// Starts at 1 because argv[0] is the program's name, so the number in the error is the position
// the user would count. On failure args keeps the arguments before the bad one, and only the
// return value tells that the list is incomplete.
bool argumentsFrom (int argc, const char* const* argv, juce::StringArray& args, juce::String& error)
{
    args.clear();
    for (int i = 1; i < argc; ++i)
    {
        const auto text = utf8TextFrom (argv[i], std::strlen (argv[i]));
        if (! text.has_value())
        {
            error = "argument " + juce::String (i) + " is not UTF-8 text";
            return false;
        }
        args.add (*text);
    }
    return true;
}

// Relative paths are resolved against cwd, and absolute ones stay as they are, since getChildFile
// returns an absolute path unchanged. parameterSource is needed to read the values of --set. The
// options in the result are meant for use only when ok() holds, because fields may be partly
// filled when an error ends the loop.
Result parse (const juce::StringArray& args, const juce::File& cwd, juce::AudioProcessor& parameterSource)
{
    Result result;
    auto& o = result.options;
    bool optionsEnded = false;

    // The condition includes ok(), so the first error is the one reported and later arguments
    // cannot overwrite it.
    for (int i = 0; i < args.size() && result.ok(); ++i)
    {
        auto arg = args[i];
        // A lone dash is taken as an input name, not as an option. After -- everything is an
        // input, which lets a file name begin with a dash.
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            o.inputs.add (cwd.getChildFile (arg));
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name=value" is the same as "--name value".
        juce::String inlineValue;
        bool hasInlineValue = false;
        // Only long options are split, so -o=x.wav is looked up whole and ends as an unknown
        // option. The cut is at the first equals sign: --set=deessOn=on gives the name --set and
        // the value deessOn=on.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }
        // Recorded after the value is cut off and before the name is recognised; checkSpread
        // depends on the bare name.
        o.spread.optionsGiven.add (arg);
        juce::String value;
        // Gets the value from behind the equals sign or from the next argument. Taking the next
        // one moves i on, so the loop does not read it again as an input. It is taken even when it
        // begins with a dash, as --report - needs.
        auto needValue = [&] (const char* what) -> bool {
            if (hasInlineValue)
                value = inlineValue;
            else if (i + 1 < args.size())
                value = args[++i];
            else
            {
                result.error = arg + " needs " + what;
                return false;
            }
            return true;
        };
        // Sets the switch even when a value was wrongly attached; the error recorded with it ends
        // the parse, so the switch has no effect.
        auto flag = [&] (bool& target) {
            if (hasInlineValue)
                result.error = arg + " takes no value";
            target = true;
        };

        if (arg == "-h" || arg == "--help")
            flag (o.help);
        else if (arg == "--version")
            flag (o.version);
        else if (arg == "-q" || arg == "--quiet")
            flag (o.quiet);
        else if (arg == "--force")
            flag (o.force);
        else if (arg == "--strict")
            flag (o.strict);
        else if (arg == "--analyze")
            flag (o.analyzeOnly);
        else if (arg == "--exact-loudness")
            flag (o.exactLoudness);
        else if (arg == "--list-presets")
            flag (o.listPresets);
        else if (arg == "--show-params")
            flag (o.showParams);
        else if (arg == "-o" || arg == "--output")
        {
            if (needValue ("a file name"))
                o.output = cwd.getChildFile (value);
        }
        else if (arg == "--out-dir")
        {
            if (needValue ("a folder"))
                o.outDir = cwd.getChildFile (value);
        }
        else if (arg == "--set")
        {
            ParameterAssignment assignment;
            // The && matters: without a value, needValue has already set the error and nothing is
            // parsed. Assignments are appended in the order given, and ParameterAssignment::parse
            // writes its own message.
            if (needValue ("ID=VALUE") && ParameterAssignment::parse (value, parameterSource, assignment, result.error))
                o.setup.assignments.push_back (assignment);
        }
        else if (arg == "--block")
        {
            // The same pattern serves the other numeric options: the range is tested only when a
            // value was there, so the message about a missing value is not replaced by one about a
            // bad number.
            if (needValue ("a number") && ! parseInt (value, 1, 65536, o.blockSize))
                result.error = "--block needs a whole number from 1 to 65536, got \"" + value + "\"";
        }
        else if (arg == "-j" || arg == "--jobs")
        {
            if (needValue ("a number") && ! parseInt (value, 1, 1024, o.jobs))
                result.error = arg + " needs a whole number from 1 to 1024, got \"" + value + "\"";
        }
        else if (arg == "--bits")
        {
            if (needValue ("16, 24 or 32f"))
            {
                // The depth is kept as a number, with 32 standing for float, so 32 is accepted as
                // well as 32f.
                if (value == "16" || value == "24")
                    o.bits = value.getIntValue();
                else if (value == "32f" || value == "32")
                    o.bits = 32;
                else
                    result.error = "--bits takes 16, 24 or 32f, got \"" + value + "\"";
            }
        }
        else if (arg == "--rate")
        {
            // The chain runs at the output's rate: above 8 kHz, up to 768 kHz.
            if (needValue ("a sample rate in Hz") && ! parseInt (value, 8001, 768000, o.outputRate))
                result.error = "--rate needs a sample rate in Hz from 8001 to 768000, got \"" + value + "\"";
        }
        else if (arg == "--mp3-bitrate")
        {
            if (needValue ("kbit/s or vQ"))
            {
                // The constant bit rates that can be asked for. The range test alone would let
                // through values between them: 144 lies within 32 to 320 and is still refused.
                static const int kRates[] = { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
                int number = 0;
                // The letter decides the kind: v2 becomes quality 2, while 192 becomes a constant
                // rate. Something like v12 fails here on the range and below on the letter, so it
                // ends in the error.
                if (value.startsWithIgnoreCase ("v") && parseInt (value.substring (1), 0, 9, number))
                    o.encoding.mp3VbrQuality = number;
                else if (parseInt (value, 32, 320, number) && std::find (std::begin (kRates), std::end (kRates), number) != std::end (kRates))
                    o.encoding.mp3Kbps = number;
                else
                    result.error = "--mp3-bitrate takes an MP3 bit rate (32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, "
                                   "256 or 320) or v0 to v9, got \""
                                 + value + "\"";
            }
        }
        else if (arg == "--preset")
        {
            // Kept as text and not resolved against cwd, because it may be the name of a preset
            // and not a path.
            if (needValue ("a preset name or file"))
                o.setup.preset = value;
        }
        else if (arg == "--mode")
        {
            if (needValue ("acx, podcast, commercial or promo"))
            {
                // Compared without regard to case but stored as typed, so code that reads the mode
                // has to ignore case too, as levelModeNote does.
                if (std::any_of (LevelModes::names.begin(), LevelModes::names.end(), [&value] (auto* name) { return value.equalsIgnoreCase (name); }))
                    o.setup.mode = value;
                else
                    result.error = "--mode takes acx, podcast, commercial or promo, got \"" + value + "\"";
            }
        }
        else if (arg == "--learn-noise")
        {
            if (needValue ("START:END in seconds, or auto"))
            {
                // For 0:2.5 the text is split at the first colon into start 0 and end 2.5. A value
                // of 3:3 is refused since the span would be empty, and 1:2:3 because its second
                // part still holds a colon.
                auto& s = o.setup;
                s.learnNoise = true;
                s.learnNoiseAuto = s.learnNoiseAutoRequired = false; // the last --learn-noise counts
                // "auto!" is the short form; the spelled-out one needs no quoting in an interactive shell.
                if (value == "auto" || value == "auto-or-fail" || value == "auto!")
                {
                    s.learnNoiseAuto = true;
                    // Set for both spellings of the strict form; plain auto leaves it off, so an
                    // input without room tone is then rendered without a profile.
                    s.learnNoiseAutoRequired = value != "auto";
                }
                else if (! value.containsChar (':')
                         || ! parseSeconds (value.upToFirstOccurrenceOf (":", false, false), s.learnStartSeconds)
                         || ! parseSeconds (value.fromFirstOccurrenceOf (":", false, false), s.learnEndSeconds)
                         || s.learnEndSeconds <= s.learnStartSeconds)
                    result.error = "--learn-noise takes START:END in seconds with START < END (e.g. 0:2.5), auto or "
                                   "auto-or-fail, got \""
                                 + value + "\"";
            }
        }
        else if (arg == "--noise-profile")
        {
            if (needValue ("a .mrlnoise file"))
                o.setup.noiseProfile = cwd.getChildFile (value);
        }
        else if (arg == "--save-noise-profile")
        {
            if (needValue ("a file name"))
                o.setup.saveNoiseProfile = cwd.getChildFile (value);
        }
        else if (arg == "--report")
        {
            // The dash stays as it is because later code compares reportPath with it to choose
            // stdout. Other names become full paths, so a file given as ./- is not mistaken for
            // stdout.
            if (needValue ("a file name or -"))
                o.reportPath = value == "-" ? value : cwd.getChildFile (value).getFullPathName();
        }
        else if (arg == "--deliver")
        {
            // The result can be ignored: a refusal is already in result.error, which ends the
            // loop.
            if (needValue ("acx"))
                parseDelivery (value, o, result.error);
        }
        else if (arg == "--plot")
        {
            if (needValue ("a .png file name"))
                o.plot = cwd.getChildFile (value);
        }
        else if (arg == "--plot-dir")
        {
            if (needValue ("a folder"))
                o.plotDir = cwd.getChildFile (value);
        }
        else if (arg == "--plot-size")
        {
            if (needValue ("WxH"))
            {
                // The x is found in either case, so 800X600 works. Without one, w is the whole
                // text and h is empty, which parseInt refuses.
                const auto w = value.upToFirstOccurrenceOf ("x", false, true);
                const auto h = value.fromFirstOccurrenceOf ("x", false, true);
                // The width is stored before the height is looked at, so a good width can stand
                // beside a refused height; the error covers both.
                if (! parseInt (w, 200, 8000, o.plotWidth) || ! parseInt (h, 150, 8000, o.plotHeight))
                    result.error = "--plot-size takes WIDTHxHEIGHT from 200x150 to 8000x8000, got \"" + value + "\"";
            }
        }
        // Spreading one batch over processes and machines.
        else if (arg == "--manifest")
        {
            // Left unresolved, as a dash means standard input; readManifest passes it on together
            // with cwd.
            if (needValue ("a file name or -"))
                o.spread.manifest = value;
        }
        else if (arg == "--shard")
        {
            // A malformed shard is reported through result.error, like the other options.
            if (needValue ("K/N"))
                o.spread.shard = Shard::parse (value, result.error);
        }
        else if (arg == "--skip-existing")
            flag (o.spread.skipExisting);
        else if (arg == "--merge-reports")
            flag (o.spread.mergeReports);
        else
            result.error = "unknown option " + arg + " (see --help)";
    }

    // Checked after the loop, since a conflict may come from options given in either order.
    if (result.ok())
        result.error = checkCombinations (o);
    // Applied last, so that checkCombinations does not take a setting made by the delivery for one
    // the user typed. It may refuse the options as well, and its text then becomes the error.
    if (result.ok())
        result.error = AcxDelivery::applyTo (o);
    return result;
}

// Called after parse has succeeded and before a batch is run from the options. Without a manifest
// it does nothing and returns true, so it can be called in every case.
bool readManifest (RenderOptions& options, const juce::File& cwd, std::istream& standardInput, juce::String& error)
{
    if (options.spread.manifest.isEmpty())
        return true;
    const auto entries = Manifest::read (options.spread.manifest, standardInput, cwd, options.outDir, error);
    for (const auto& entry : entries)
    {
        // Both lists grow by one for each entry, so a position means the same line in each.
        // BatchRunner::outputFor looks up the output by that position, and an empty one there
        // makes it derive the name from the input.
        options.inputs.add (entry.input);
        options.spread.outputs.add (entry.output);
    }
    // A list without entries counts as a failure, so an empty manifest does not pass as a batch
    // that succeeded.
    return ! entries.empty();
}

// Returns a hint for the user, or an empty string when there is nothing to say; it changes no
// option and is no error. It is about --set levelMode, which leaves the loudness target and
// ceiling alone, where --mode sets them too.
juce::String levelModeNote (const RenderOptions& options, juce::AudioProcessor& parameterSource)
{
    const juce::AudioParameterChoice* levelMode = nullptr;
    // The parameter is looked up by its ID among the choice parameters, because the names of its
    // choices are needed for the text.
    for (auto* p : parameterSource.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioParameterChoice*> (p); withId != nullptr && withId->paramID == "levelMode")
            levelMode = withId;
    if (levelMode == nullptr)
        return {};

    for (const auto& assignment : options.setup.assignments)
    {
        if (assignment.id != "levelMode")
            continue;
        // For a choice the plain value is the index of its name. It is limited to the valid
        // indices before the lookup, so a value beyond the end gives the last name.
        const auto name = levelMode->choices[juce::jlimit (0, levelMode->choices.size() - 1, (int) assignment.plainValue)];
        // With --mode podcast beside --set levelMode=podcast the targets are applied anyway, so no
        // hint is due. Without --mode the text is empty, matches no name, and the hint is given.
        if (options.setup.mode.equalsIgnoreCase (name))
            continue;
        return "--set levelMode=" + name + " only changes how the level is measured; target loudness and ceiling stay."
             + " --mode " + name.toLowerCase() + " applies the " + name + " targets";
    }
    return {};
}
} // namespace CommandLine
