/*
 * Turns the command-line words into a SnapshotOptions, or into one line that says what is wrong.
 * parse walks the words once, left to right, and checks each value as it is read, so the first bad
 * one ends the walk; rules that involve several options wait until the walk is over. The caller
 * has to test the error before the options, because a failed parse still carries whatever was read
 * up to then. The processor serves only to check --set, while a preset's name is stored unchecked.
 */
#include "snapshot/SnapshotOptions.h"

#include "editor/EditorLayout.h"
#include "processor/PluginProcessor.h"

namespace
{
// Splits at the first x, in either case: 1140X652 gives 1140 and 652. Without an x the height
// comes out empty, and with two it still holds one, so both are refused. On false, size is left
// untouched.
bool parseSize (const juce::String& text, juce::Point<int>& size)
{
    const auto w = text.upToFirstOccurrenceOf ("x", false, true);
    const auto h = text.fromFirstOccurrenceOf ("x", false, true);
    // getIntValue stops quietly at the first character that is no digit, hence the test
    // beforehand. Five digits at most keep the number well inside an int.
    if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty()
        || w.length() > 5 || h.length() > 5)
        return false;
    size = { w.getIntValue(), h.getIntValue() };
    return true;
}
} // namespace

SnapshotOptions::Parsed SnapshotOptions::parse (const juce::StringArray& args, const juce::File& cwd,
                                                MarloProcessor& processor)
{
    Parsed result;
    auto& o = result.options;
    // Returns a copy of result with the message set, so that a branch can refuse in one statement.
    auto fail = [&result] (const juce::String& message) {
        result.error = message;
        return result;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // The flags take no value and do not stop the walk: a bad option after --help is still an
        // error.
        if (arg == "-h" || arg == "--help")
        {
            o.help = true;
            continue;
        }
        if (arg == "--version")
        {
            o.version = true;
            continue;
        }
        if (arg == "--update-badge")
        {
            o.updateBadge = true;
            continue;
        }
        static const juce::StringArray withValue { "-o", "--size", "--scale", "--preset",
                                                   "--set", "--feed", "--view", "--overlay",
                                                   "--noise-profile", "--hover", "--dialog", "--capture",
                                                   "--user-preset" };
        // Tested before the value is fetched, so a mistyped last word is called unknown rather
        // than short of a value. A name added to the list needs a branch below too, or its value
        // is swallowed without effect.
        if (! withValue.contains (arg))
            return fail ("unknown option \"" + arg + "\" (see --help)");
        if (i + 1 >= args.size())
            return fail (arg + " needs a value");
        // Takes the next word even if it starts with a dash, and moves i past it so that the loop
        // does not read it as an option.
        const auto value = args[++i];

        if (arg == "-o")
        {
            if (! value.endsWithIgnoreCase (".png"))
                return fail ("-o " + value + ": the picture is written as PNG, name it *.png");
            o.output = cwd.getChildFile (value);
        }
        else if (arg == "--size")
        {
            juce::Point<int> size;
            if (! parseSize (value, size))
                return fail ("--size " + value + ": expected WIDTHxHEIGHT, for example 1140x652");
            // The limits come from EditorLayout but the message spells them out, so they must
            // change together.
            if (size.x < EditorLayout::minWidth || size.x > EditorLayout::maxWidth || size.y < EditorLayout::minHeight
                || size.y > EditorLayout::maxHeight)
                return fail ("--size " + value + ": the editor accepts 940x538 to 1680x960");
            o.size = size;
        }
        else if (arg == "--scale")
        {
            const auto scale = value.getFloatValue();
            // getFloatValue ignores trailing text, so the character test refuses 2x, which would
            // otherwise pass as 2. An empty value gets through that test, reads as 0 and fails the
            // range.
            if (! value.containsOnly ("0123456789.") || ! (scale >= 0.25f && scale <= 4.0f))
                return fail ("--scale " + value + ": expected a pixel density from 0.25 to 4");
            o.scale = scale;
        }
        else if (arg == "--preset")
            o.setup.preset = value;
        else if (arg == "--set")
        {
            ParameterAssignment assignment;
            juce::String error;
            if (! ParameterAssignment::parse (value, processor, assignment, error))
                return fail (error);
            // Repeated --set options add up in the order given, as do user presets; a repeated
            // --size or --view keeps the last value.
            o.setup.assignments.push_back (assignment);
        }
        else if (arg == "--feed")
        {
            o.feed = cwd.getChildFile (value);
            if (! o.feed.existsAsFile())
                return fail ("--feed " + value + ": no such file");
        }
        else if (arg == "--noise-profile")
        {
            o.setup.noiseProfile = cwd.getChildFile (value);
            if (! o.setup.noiseProfile.existsAsFile())
                return fail ("--noise-profile " + value + ": no such file");
        }
        else if (arg == "--view")
        {
            if (value != "simple" && value != "fine")
                return fail ("--view " + value + ": expected simple or fine");
            o.fineTuneView = value == "fine";
        }
        else if (arg == "--overlay")
        {
            if (! overlayNames.contains (value))
                return fail ("--overlay " + value + ": expected one of " + overlayNames.joinIntoString (", "));
            o.overlay = value;
        }
        else if (arg == "--hover")
        {
            if (value.trim().isEmpty())
                return fail ("--hover needs a parameter ID or a button's text");
            o.hover = value.trim();
        }
        else if (arg == "--dialog")
        {
            if (! dialogNames.contains (value))
                return fail ("--dialog " + value + ": expected " + dialogNames.joinIntoString (", "));
            o.dialog = value;
        }
        else if (arg == "--capture")
        {
            if (! captureStates.contains (value))
                return fail ("--capture " + value + ": expected running or finished");
            o.capture = value;
        }
        else if (arg == "--user-preset")
        {
            if (value.trim().isEmpty())
                return fail ("--user-preset needs a name");
            o.userPresets.add (value.trim());
        }
    }
    if (! o.help && ! o.version && o.output == juce::File())
        return fail ("no output file: give -o FILE.png");
    // Checked after the loop, so the order of the options does not matter.
    if (o.hover.isNotEmpty() && (o.overlay.isNotEmpty() || o.dialog.isNotEmpty()))
        return fail ("--hover shows a tip over the window itself: leave out --overlay and --dialog");
    return result;
}
