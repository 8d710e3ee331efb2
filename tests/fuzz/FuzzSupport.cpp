/*
 * Gives fuzz targets a private JUCE environment, a processor in a repeatable state and checks that
 * abort when a rule is broken. A target calls initialise first, because the scratch folder is
 * derived from the HOME it sets. A snapshot taken before an operation is compared with one taken
 * after, directly through requireSame or through requireStateOutcome, which reads the same bytes
 * with its own parser to decide what should have changed. PreparedProcessor saves a state block at
 * construction and replays it to undo what an input did.
 */
#include "FuzzSupport.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzz
{
namespace
{
const char* const kRootTag = "PARAMETERS";

// Compares bit patterns, so a NaN equals an identical NaN while 0.0 and -0.0 differ. The
// zero-length test comes first because data() of an empty vector may be null, which memcmp must
// not be given.
bool sameBits (const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp (a, b, bytes) == 0; }

bool sameFloats (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && sameBits (a.data(), b.data(), a.size() * sizeof (float));
}

// One value per bin that a learned room could have produced: a sloping floor with hum lines.
std::vector<float> baselineProfile()
{
    std::vector<float> values ((size_t) SpectralDenoiser::fftSize);
    for (int k = 0; k <= SpectralDenoiser::fftSize / 2; ++k)
    {
        // Bins 1, 6, 11 and so on are 20 times stronger: bin 0 gets 0.002, bin 1 gets 0.002 * 20 /
        // 1.01, about 0.0396.
        const auto hum = (k % 5 == 1) ? 20.0f : 1.0f;
        values[(size_t) k] = 2.0e-3f * hum / (1.0f + 0.01f * (float) k);
    }
    // Bins 1 to 1023 are mirrored to 2047 down to 1025, which fills the whole fftSize that
    // isUsableProfile asks for. Bins 0 and 1024 have no partner, so the loop leaves them out.
    for (int k = 1; k < SpectralDenoiser::fftSize / 2; ++k)
        values[(size_t) (SpectralDenoiser::fftSize - k)] = values[(size_t) k];
    return values;
}

// How the framework reads a text as a bool: "true", "yes", or a leading whole number
// other than 0; written here without its int conversion, which overflows.
bool readsAsTrue (const juce::String& text)
{
    const auto t = text.trim().toStdString();
    if (juce::String (t).equalsIgnoreCase ("true") || juce::String (t).equalsIgnoreCase ("yes"))
        return true;
    // One sign is skipped, then the first non-zero digit decides: "-10" is true at its 1, while
    // "0.5" is false because the digits end at the point.
    size_t i = (! t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    for (; i < t.size() && std::isdigit ((unsigned char) t[i]); ++i)
        if (t[i] != '0')
            return true;
    return false;
}

void requireFinite (float value, const juce::String& what)
{
    if (! std::isfinite (value))
        fail (what + " is not finite");
}
} // namespace

void fail (const juce::String& what)
{
    std::fprintf (stderr, "\nFUZZ CHECK FAILED: %s\n", what.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

void initialise()
{
    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/marlo-fuzz-home-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        fail ("cannot create a private HOME");
    ::setenv ("HOME", pattern.c_str(), 1);
    // Never shut down: libFuzzer leaves through exit(), and the framework's shutdown
    // would then run after its own static objects are gone.
    juce::initialiseJuce_GUI();
    // Removed at exit, like the scratch files in it.
    static const struct HomeRemover
    {
        ~HomeRemover() { juce::File (home).deleteRecursively(); }
        juce::String home;
    } remover { pattern };
}

juce::File scratchFolder()
{
    // HOME is read anew on each call, so initialise must have run; before that, this would be the
    // user's own home folder.
    const auto folder = juce::File (juce::String (std::getenv ("HOME"))).getChildFile ("fuzz-scratch");
    folder.createDirectory();
    return folder;
}

Snapshot snapshot (MarloProcessor& p)
{
    Snapshot s;
    for (auto* parameter : p.getParameters())
        s.parameters.push_back (parameter->getValue());
    s.profile = p.getProfileForEditor();
    s.preview = p.getProfilePreview();
    s.hasProfile = p.noiseLearning.hasProfile();
    s.captureState = (int) p.noiseLearning.captureState();
    s.profileFloorDb = p.noiseLearning.profileFloorDb();
    s.presetName = p.currentPresetName;
    s.editorWidth = p.uiSettings.values().editorWidth;
    s.editorHeight = p.uiSettings.values().editorHeight;
    s.showTooltips = p.uiSettings.values().showTooltips;
    return s;
}

// Narrower than requireSame: the preset name, editor size and tooltip switch are left out, so two
// snapshots can be equal here and still differ there.
bool operator== (const Snapshot& a, const Snapshot& b)
{
    return sameBits (a.parameters.data(), b.parameters.data(), a.parameters.size() * sizeof (float))
        && a.parameters.size() == b.parameters.size() && sameFloats (a.profile, b.profile)
        && sameBits (a.preview.data(), b.preview.data(), sizeof (a.preview)) && a.hasProfile == b.hasProfile
        && a.captureState == b.captureState && sameBits (&a.profileFloorDb, &b.profileFloorDb, sizeof (float));
}

void requireSame (const Snapshot& a, const Snapshot& b, const char* context)
{
    const juce::String where (context);
    for (size_t i = 0; i < a.parameters.size() && i < b.parameters.size(); ++i)
        if (! sameBits (&a.parameters[i], &b.parameters[i], sizeof (float)))
            fail (where + ": parameter " + juce::String ((int) i) + " changed from " + juce::String (a.parameters[i])
                  + " to " + juce::String (b.parameters[i]));
    if (a.parameters.size() != b.parameters.size())
        fail (where + ": the parameter count changed");
    if (! sameFloats (a.profile, b.profile))
        fail (where + ": the noise profile changed (" + juce::String ((int) a.profile.size()) + " -> "
              + juce::String ((int) b.profile.size()) + " values)");
    if (! sameBits (a.preview.data(), b.preview.data(), sizeof (a.preview)))
        fail (where + ": the profile preview changed");
    if (a.hasProfile != b.hasProfile || a.captureState != b.captureState
        || ! sameBits (&a.profileFloorDb, &b.profileFloorDb, sizeof (float)))
        fail (where + ": the published profile state changed");
    if (a.presetName != b.presetName)
        fail (where + ": the preset name changed to \"" + b.presetName + "\"");
    if (a.editorWidth != b.editorWidth || a.editorHeight != b.editorHeight || a.showTooltips != b.showTooltips)
        fail (where + ": the interface settings changed");
}

PreparedProcessor::PreparedProcessor()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.prepareToPlay (sampleRate, blockSize);
    audio.setSize (2, blockSize);

    // Every module on, listen switches off: the most code in the signal path.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID.endsWith ("On") || ranged->paramID == "auto" || ranged->paramID == "masterActive")
                ranged->setValueNotifyingHost (1.0f);
    if (auto* depth = processor.parameters.getParameter ("denoiseDepth"))
        depth->setValueNotifyingHost (0.9f);
    require (processor.installNoiseProfile (baselineProfile()), "the baseline profile is refused");
    processor.currentPresetName = "Fuzz baseline";
    // Taken only after the switches, depth, profile and preset name are set, because
    // restoreBaseline replays this block. The restore and render that follow try it out before any
    // input is run.
    processor.getStateInformation (baseline);
    restoreBaseline();
    processAndRequireFinite ("the baseline");
}

void PreparedProcessor::restoreBaseline()
{
    processor.setStateInformation (baseline.getData(), (int) baseline.getSize());
    // Fixed values, so that the interface settings requireSame compares start equal after each
    // restore.
    processor.uiSettings.setEditorSize (1200, 700);
    processor.uiSettings.setShowTooltips (false);
    processor.reset();
    // The profile hand-over happens at the start of a block: a short one settles it.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> settle (2, 32);
    settle.clear();
    processor.processBlock (settle, midi);
}

void PreparedProcessor::processAndRequireFinite (const char* context)
{
    const juce::String where (context);
    juce::MidiBuffer midi;
    // One block passes the latency (3024 samples at 48 kHz) and a denoiser hop.
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The seed lives in the object, so successive calls get different noise, yet a run
            // repeats exactly from seed 1. The unsigned 32-bit arithmetic is meant to wrap.
            signalSeed = signalSeed * 1664525u + 1013904223u;
            // Dropping 8 bits leaves 24, which a float holds exactly, so noise stays between -0.01
            // and 0.01. From seed 1 the next seed is 1015568748, shifted 3967065, divided about
            // 0.2365, and noise is about -0.0053.
            const auto noise = ((float) (signalSeed >> 8) / 16777216.0f - 0.5f) * 0.02f;
            const auto voice = 0.2f * std::sin (0.0821f * (float) i) * std::sin (0.0007f * (float) i);
            audio.setSample (0, i, voice + noise);
            audio.setSample (1, i, 0.8f * voice - noise);
        }
        processor.processBlock (audio, midi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    fail (where + ": output sample " + juce::String (i) + " of channel " + juce::String (c)
                          + " is not finite");
    }
    requireFinite (processor.meters.snapshot().inputDb, where + ": the input meter");
    requireFinite (processor.meters.snapshot().outputDb, where + ": the output meter");
    requireFinite (processor.meters.snapshot().truePeakDb, where + ": the true-peak meter");
    requireFinite (processor.meters.snapshot().compressorDb, where + ": the compressor reduction");
    requireFinite (processor.meters.snapshot().denoiseDb, where + ": the denoiser reduction");
    requireFinite (processor.meters.snapshot().limiterDb, where + ": the limiter reduction");
    requireFinite (processor.noiseLearning.profileFloorDb(), where + ": the profile floor");
}

void requireSaneParameters (MarloProcessor& p, const char* context)
{
    const juce::String where (context);
    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        // A NaN makes both comparisons false and so fails here, whereas testing for below 0 or
        // above 1 would let it through.
        if (! (value >= 0.0f && value <= 1.0f))
            fail (where + ": parameter " + parameter->getName (64) + " holds " + juce::String (value));
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            requireFinite (ranged->convertFrom0to1 (value), where + ": parameter " + ranged->paramID);
    }
}

bool isUsableProfile (const std::vector<float>& values)
{
    if (values.size() != (size_t) SpectralDenoiser::fftSize)
        return false;
    // The size was matched exactly before this loop. Zero and -0.0 pass; NaN, infinity and
    // negative values do not.
    for (const auto v : values)
        if (! (std::isfinite (v) && v >= 0.0f))
            return false;
    return true;
}

int xmlNestingDepth (const char* text, size_t size)
{
    int depth = 0, deepest = 0;
    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (text[i] == '<')
        {
            const auto next = text[i + 1];
            // For an element a holding one self-closing element b, the depth goes 1, 2, 1, 0 and
            // the result is 2. Declarations and comments open nothing, so they add 0.
            depth += next == '/' ? -1 : (next == '?' || next == '!') ? 0
                                                                     : 1;
        }
        else if (text[i] == '/' && text[i + 1] == '>')
            --depth;
        deepest = std::max (deepest, depth);
    }
    return deepest;
}

int jsonNestingDepth (const char* text, size_t size)
{
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        // Brackets count only outside strings: [{"a":"]"}] goes 1, 2, 1, 0, with the quoted
        // bracket passed over, and gives 2.
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max (deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

int jsonLongestDigitRun (const char* text, size_t size)
{
    int run = 0, longest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = text[i];
        run = (c >= '0' && c <= '9') ? run + 1 : 0; // strings too: see jsonLongestDigitRun's note
        longest = std::max (longest, run);
        // The backslash has already set run to 0, and the character after it is skipped, so an
        // escaped quote cannot flip inString.
        if (inString && c == '\\')
            ++i;
        else if (c == '"')
            inString = ! inString;
    }
    return longest;
}

// Well-formed XML names each attribute of an element once.
static bool namesAnAttributeTwice (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    const auto count = names.size();
    names.removeDuplicates (false);
    if (names.size() != count)
        return true;
    for (const auto* child : element.getChildIterator())
        if (namesAnAttributeTwice (*child))
            return true;
    return false;
}

StateDocument parseStateBlock (const void* data, size_t size)
{
    StateDocument document;
    const auto* bytes = static_cast<const char*> (data);
    // Four magic bytes and a four-byte length make the header, so 8 bytes or fewer leave no text.
    // The returned document then has a null xml, which requireStateOutcome treats as a rejected
    // state.
    if (size <= 8 || std::memcmp (bytes, "VC2!", 4) != 0)
        return document;
    // Read as unsigned and clamped below: in a 20-byte block a length of 100 still gives at most
    // 12 bytes of text, and a value with the top bit set is large rather than negative.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0)
        return document;
    // The text ends at its zero byte, or at the end of the data.
    const auto textBytes = strnlen (bytes + 8, std::min (length, size - 8));
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, (int) textBytes))
        return document; // not text: never a state
    // Measured on the raw text before parsing, since the parser and namesAnAttributeTwice both
    // recurse into nested elements.
    if (xmlNestingDepth (bytes + 8, textBytes) > kDeepestNestingParsed)
    {
        document.tooDeep = true;
        return document;
    }
    auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) textBytes));
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (kRootTag) && ! namesAnAttributeTwice (*xml))
        document.xml = std::move (xml);
    return document;
}

void requireStateOutcome (MarloProcessor& p, const Snapshot& before, const void* data, size_t size,
                          const juce::String* presetNameAfter)
{
    const auto document = parseStateBlock (data, size);
    const auto after = snapshot (p);
    requireSaneParameters (p, "after a restore");

    if (document.tooDeep)
        return; // either outcome is sound; the processor must only survive it
    if (document.xml == nullptr)
    {
        // The preset name may still change when the caller's operation sets one, so only that
        // field is replaced in the expectation.
        auto expected = before;
        if (presetNameAfter != nullptr)
            expected.presetName = *presetNameAfter;
        requireSame (expected, after, "a rejected state");
        return;
    }

    const auto tree = juce::ValueTree::fromXml (*document.xml);
    const auto& parameters = p.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // Parameters are children of the tree with an id property. Those the state names are
        // skipped, as they may change within the range checked above; the rest must keep their
        // exact bits.
        if (ranged == nullptr || tree.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;
        if (! sameBits (&before.parameters[(size_t) i], &after.parameters[(size_t) i], sizeof (float)))
            fail ("a state without " + ranged->paramID + " changed it");
    }

    // The caller's name wins, then the one in the state, then the old name.
    const auto expectedName = presetNameAfter != nullptr             ? *presetNameAfter
                            : tree.hasProperty ("currentPresetName") ? tree.getProperty ("currentPresetName").toString()
                                                                     : before.presetName;
    if (after.presetName != expectedName)
        fail ("the preset name is \"" + after.presetName + "\", not \"" + expectedName + "\"");

    // Both the data and a true flag are needed. Data with the flag "0" counts as no profile, and
    // an accepted state then has to clear the installed one rather than keep it.
    const auto valid = tree.hasProperty ("noiseProfile") && readsAsTrue (tree.getProperty ("noiseProfileValid").toString());
    if (! valid)
    {
        if (! after.profile.empty() || after.hasProfile)
            fail ("a state without a valid profile left one installed");
        return;
    }
    juce::MemoryBlock block;
    const auto text = tree.getProperty ("noiseProfile").toString();
    // JUCE's text form of a memory block is its byte count, a point, then the encoded bytes. The
    // digit limit is tested before getIntValue, so the number fits an int; 8192 bytes is 2048
    // floats of 4 bytes, a full profile.
    const auto declared = text.upToFirstOccurrenceOf (".", false, false);
    // A declared size beyond any profile cannot be one (and would be allocated first).
    const auto plausible = declared.length() <= 6 && declared.containsOnly ("0123456789") && declared.getIntValue() <= 8192;
    const auto decoded = plausible && block.fromBase64Encoding (text) && block.getSize() >= 4;
    // Division drops an incomplete last float: 8191 bytes give 2047 values, which isUsableProfile
    // then refuses. Failed decoding leaves the list empty, which is refused the same way.
    std::vector<float> values (decoded ? block.getSize() / sizeof (float) : 0);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4 * i);
        std::memcpy (&values[i], &bits, sizeof (float));
    }
    if (isUsableProfile (values))
    {
        // Subnormal powers go in as 0, as the audio thread (denormals flushed) would use them.
        auto installed = values;
        // Negative values were refused above, so what falls below the smallest normal float is a
        // subnormal or a zero. A -0.0 becomes 0.0 here, which matters because sameFloats compares
        // bits.
        for (auto& v : installed)
            if (v < std::numeric_limits<float>::min())
                v = 0.0f;
        if (! sameFloats (installed, after.profile) || ! after.hasProfile)
            fail ("a usable profile in the state was not installed");
    }
    else if (! sameFloats (before.profile, after.profile) || before.hasProfile != after.hasProfile)
        fail ("an unusable profile in the state replaced the current one");
}
} // namespace fuzz
