/*
 * Saves processor state to a binary block, damages or edits that block, restores it into another
 * instance and checks which settings survive. The helpers convert between the block, its XML text
 * and a parsed tree, so a test can alter one layer and leave the others consistent. Restore tests
 * give the target values that differ from the source's, which shows whose value won. They also run
 * audio after the restore, because the profile must still be right once processing has taken it
 * over. The codec test stops before the apply step and checks that reading alone changes nothing.
 */
#include "support/NoiseLearningDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// A profile holds one float per FFT point. The saved form starts with its size of 8192 bytes,
// which at 4 bytes a float makes 2048 values.
constexpr int kBins = SpectralDenoiser::fftSize;

juce::MemoryBlock stateOf (MarloProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (MarloProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The length sits in bytes 4 to 7, after the four magic bytes, so the block must hold at least 8
// bytes.
juce::uint32 lengthField (const juce::MemoryBlock& block)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}

// Trusts the length field and skips the 8 header bytes, so it suits blocks whose length is still
// correct.
juce::String xmlText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) lengthField (block));
}

// Gives null when the text does not parse, so callers must know the block is well formed or check
// the result.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::parseXML (xmlText (block));
}

// Writes a fresh header and length, so an edit to the XML is tested by itself and not mixed with a
// wrong length.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Compares bits rather than values, so even a rounding in the last place fails. The size test
// comes first and keeps memcmp within both vectors.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

std::vector<float> flatProfile (float value)
{
    return std::vector<float> ((size_t) kBins, value);
}

// JUCE puts the byte count and a dot ahead of the encoded data, so 100 floats begin with "400."
// and no data gives "0.".
juce::String base64Of (const std::vector<float>& values)
{
    return juce::MemoryBlock (values.data(), values.size() * sizeof (float)).toBase64Encoding();
}

struct NotificationCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Counts just the kind of change that a restore must not report back to the host.
        if (details.nonParameterStateChanged)
            ++count;
    }
    int count = 0;
};
} // namespace

TEST (StatePersistence, FreshInstanceWritesTheDocumentedBlock)
{
    MarloProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // Must stop the test on failure, since the checks below index into the header and the last
    // byte.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The 9 bytes outside the text are 4 of magic, 4 of length and the closing zero, which the
    // length leaves out.
    EXPECT_EQ (lengthField (block), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlText (block);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // Pins the attribute order and the defaults as well as the names. The profile "0." is an
    // encoding of zero bytes.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS noiseProfile=\"0.\" "
                                  "noiseProfileValid=\"0\" editorWidth=\"1140\" editorHeight=\"652\" "
                                  "currentPresetName=\"INIT - Default\" showTooltips=\"1\">"))
        << text.substring (0, 240);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 6);
    // One PARAM per parameter, in the value-tree state's own order.
    juce::StringArray written, expected;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
        written.add (child->getStringAttribute ("id"));
    }
    for (auto* parameter : p.getParameters())
        expected.add (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID);
    EXPECT_EQ (written.size(), 37);
    // Both lists are sorted, so this compares the set of IDs and would not notice a change of
    // order in the block.
    written.sort (false);
    expected.sort (false);
    EXPECT_EQ (written, expected);
    // 0.4 is the default depth, stored as a plain value. The restore cases below fall back to it
    // when a PARAM has no value.
    EXPECT_NEAR (xml->getChildByAttribute ("id", "denoiseDepth")->getDoubleAttribute ("value"), 0.4, 1.0e-6);
}

// A learned profile travels with the state bit for bit and is shown before any audio runs.
TEST (StatePersistence, LearnedProfileRoundTripsAndShowsAtOnce)
{
    ProcessorHarness source;
    // 96000 samples make two seconds of noise at 48 kHz for the learner to work on.
    NoiseLearningDriver::learn (source, NoiseLearningDriver::noiseAtDbfs (-58.0, 2 * 48000));
    const auto learned = source.processor.getProfileForEditor();
    ASSERT_EQ (learned.size(), (size_t) kBins);
    const auto block = stateOf (source.processor);
    // The number ahead of the dot is the byte count: 2048 floats of 4 bytes are 8192 bytes.
    EXPECT_TRUE (xmlOf (block)->getStringAttribute ("noiseProfile").startsWith ("8192."));
    EXPECT_TRUE (xmlOf (block)->getBoolAttribute ("noiseProfileValid"));

    ProcessorHarness target;
    restore (target.processor, block);
    // These checks come before the first process call, so the editor can draw the restored profile
    // while the host is idle.
    EXPECT_TRUE (sameBits (target.processor.getProfileForEditor(), learned));
    EXPECT_TRUE (target.processor.noiseLearning.hasProfile());
    EXPECT_EQ (target.processor.noiseLearning.captureState(), NoiseCaptureState::Ready);
    EXPECT_EQ (target.processor.getProfilePreview(), source.processor.getProfilePreview());
    EXPECT_FLOAT_EQ (target.processor.noiseLearning.profileFloorDb(), source.processor.noiseLearning.profileFloorDb());

    auto audio = TestSignals::toBuffer (NoiseLearningDriver::noiseAtDbfs (-58.0, 4096), 2);
    target.process (audio);
    EXPECT_TRUE (sameBits (target.processor.getProfileForEditor(), learned));
    // Compares the whole block byte for byte, so neither the restore nor the processed audio may
    // shift a parameter, the profile or an editor setting.
    EXPECT_EQ (stateOf (target.processor), block);
}

// Each damaged or unusual block against a target instance with its own settings and profile.
TEST (StatePersistence, RestoreCases)
{
    // Whose profile the target must hold at the end: the one from the block, its own untouched, or
    // none at all.
    enum class Profile
    {
        source,
        target,
        cleared
    };
    // An edit works either on the parsed XML, which is then encoded again with a correct header,
    // or on the raw bytes, for damage that XML tools cannot produce. An empty function skips that
    // stage. The accepted flag covers the block as a whole, while depth and profile can differ
    // within an accepted block.
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> editXml;
        std::function<void (juce::MemoryBlock&)> editBlock;
        bool accepted;
        float depth;
        Profile profile;
    };
    // Gives null for an unknown ID, and the edits below use the result unchecked, so the ID must
    // exist in the saved state.
    auto param = [] (juce::XmlElement& xml, const char* id) { return xml.getChildByAttribute ("id", id); };
    // Two flat levels far apart, so a bit comparison tells at once which profile the target kept.
    const auto sourceProfile = flatProfile (2.0e-3f), targetProfile = flatProfile (5.0e-5f);
    auto nanProfile = sourceProfile;
    // One bad value among 2048 must be enough to refuse the whole profile.
    nanProfile[7] = std::nanf ("");

    // The depth tells the outcomes apart: 0.7 was saved, 0.2 is the target's own and 0.4 is the
    // default. A missing PARAM or an unusable number keeps 0.2, while a PARAM without a value
    // gives 0.4. For the profile, a missing or false valid flag or missing data clears it, but
    // data that is present and malformed leaves the target's own in place, with the other settings
    // still restored.
    const Case cases[] = {
        { "as saved", {}, {}, true, 0.7f, Profile::source },
        { "lower-case root", [] (auto& x) { x.setTagName ("parameters"); }, {}, true, 0.7f, Profile::source },
        { "denoiseDepth PARAM missing", [&] (auto& x) { x.removeChildElement (param (x, "denoiseDepth"), true); }, {}, true, 0.2f, Profile::source },
        { "denoiseDepth PARAM without value", [&] (auto& x) { param (x, "denoiseDepth")->removeAttribute ("value"); }, {}, true, 0.4f, Profile::source },
        { "noiseProfileValid false with data", [] (auto& x) { x.setAttribute ("noiseProfileValid", 0); }, {}, true, 0.7f, Profile::cleared },
        { "no noiseProfileValid", [] (auto& x) { x.removeAttribute ("noiseProfileValid"); }, {}, true, 0.7f, Profile::cleared },
        { "no noiseProfile", [] (auto& x) { x.removeAttribute ("noiseProfile"); }, {}, true, 0.7f, Profile::cleared },
        { "editorWidth 2000", [] (auto& x) { x.setAttribute ("editorWidth", 2000); }, {}, true, 0.7f, Profile::source },
        { "NaN in the profile", [&] (auto& x) { x.setAttribute ("noiseProfile", base64Of (nanProfile)); }, {}, true, 0.7f, Profile::target },
        { "negative profile", [&] (auto& x) { x.setAttribute ("noiseProfile", base64Of (flatProfile (-1.0f))); }, {}, true, 0.7f, Profile::target },
        { "profile of 100 floats", [] (auto& x) { x.setAttribute ("noiseProfile", base64Of (std::vector<float> (100, 1.0f))); }, {}, true, 0.7f, Profile::target },
        { "profile of 2 bytes", [] (auto& x) { x.setAttribute ("noiseProfile", juce::MemoryBlock ("ab", 2).toBase64Encoding()); }, {}, true, 0.7f, Profile::target },
        { "wrong root tag", [] (auto& x) { x.setTagName ("PARAMETERZ"); }, {}, false, 0.2f, Profile::target },
        { "wrong magic", {}, [] (auto& b) { static_cast<char*> (b.getData())[0] = 'W'; }, false, 0.2f, Profile::target },
        { "length larger than the data", {}, [] (auto& b) { static_cast<juce::uint32*> (b.getData())[1] += 5000; }, true, 0.7f, Profile::source },
        { "zero length", {}, [] (auto& b) { static_cast<juce::uint32*> (b.getData())[1] = 0; }, false, 0.2f, Profile::target },
        { "truncated XML", {}, [] (auto& b) { b.setSize (b.getSize() / 2); }, false, 0.2f, Profile::target },
        { "8 bytes", {}, [] (auto& b) { b.setSize (8); }, false, 0.2f, Profile::target },
        // The length field is unsigned: one with the top bit set is still clamped to the data.
        { "length 0xfffffff0", {}, [] (auto& b) { static_cast<juce::uint32*> (b.getData())[1] = 0xfffffff0u; }, true, 0.7f, Profile::source },
        { "denoiseDepth value nan", [&] (auto& x) { param (x, "denoiseDepth")->setAttribute ("value", "nan"); }, {}, true, 0.2f, Profile::source },
        { "denoiseDepth value 1e39", [&] (auto& x) { param (x, "denoiseDepth")->setAttribute ("value", "1e39"); }, {}, true, 0.2f, Profile::source },
        { "denoiseDepth value -inf", [&] (auto& x) { param (x, "denoiseDepth")->setAttribute ("value", "-inf"); }, {}, true, 0.2f, Profile::source },
        { "denoiseDepth value 1e99999999999", [&] (auto& x) { param (x, "denoiseDepth")->setAttribute ("value", "1e99999999999"); }, {}, true, 0.2f, Profile::source },
        { "denoiseDepth value text", [&] (auto& x) { param (x, "denoiseDepth")->setAttribute ("value", "loud"); }, {}, true, 0.2f, Profile::source },
        { "denoiseDepth value 5e-1", [&] (auto& x) { param (x, "denoiseDepth")->setAttribute ("value", " 5e-1"); }, {}, true, 0.5f, Profile::source },
        { "an attribute named twice", {}, [] (auto& b) {
             // The second attribute is inserted as text because an XmlElement keeps one value per
             // attribute name.
             auto text = xmlText (b).replace ("editorWidth=", "currentPresetName=\"Twice\" editorWidth=");
             b = juce::MemoryBlock();
             // Counts bytes without the closing zero, as the length field requires.
             const auto length = (juce::uint32) text.getNumBytesAsUTF8();
             b.append ("VC2!", 4);
             b.append (&length, 4);
             // One byte more than the length, so the closing zero is written too.
             b.append (text.toRawUTF8(), length + 1);
         },
          false,
          0.2f,
          Profile::target },
        { "text that is not UTF-8", {}, [] (auto& b) { static_cast<char*> (b.getData())[60] = (char) 0xff; }, false, 0.2f, Profile::target },
        // The XML parser recurses per element: this would exhaust the stack.
        { "elements nested 200000 deep", {}, [] (auto& b) {
             const auto text = "<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000)
                             + juce::String::repeatedString ("</a>", 200000) + "</PARAMETERS>";
             b.reset();
             b.append ("VC2!", 4);
             // The length has to match the text, so that the nesting is what gets the block
             // refused and not a short read.
             const auto length = (juce::uint32) text.getNumBytesAsUTF8();
             b.append (&length, 4);
             b.append (text.toRawUTF8(), length + 1);
         },
          false,
          0.2f,
          Profile::target },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness source;
        source.setParameter ("denoiseDepth", 0.7f);
        source.setParameter ("eqHpfHz", 120.0f);
        source.processor.currentPresetName = "Studio A";
        // The source needs a valid profile, or the cases that expect it could not tell a refusal
        // from an empty save.
        ASSERT_TRUE (source.processor.installNoiseProfile (sourceProfile));
        auto block = stateOf (source.processor);
        if (c.editXml)
        {
            // Parsing, editing and encoding again keeps the header correct for the edited text.
            auto xml = xmlOf (block);
            c.editXml (*xml);
            block = blockOf (*xml);
        }
        if (c.editBlock)
            c.editBlock (block);

        // Every setting checked below starts with a value the source does not share, apart from
        // the editor width.
        ProcessorHarness target;
        target.setParameter ("denoiseDepth", 0.2f);
        target.setParameter ("eqHpfHz", 60.0f);
        target.setParameter ("denoiseOn", 1.0f);
        target.processor.currentPresetName = "Target";
        ASSERT_TRUE (target.processor.installNoiseProfile (targetProfile));

        restore (target.processor, block);
        // Follows the accepted flag and not the depth, so a block with one bad parameter must
        // still deliver the others.
        EXPECT_EQ (target.processor.params.eq.hpfHz.get(), c.accepted ? 120.0f : 60.0f) << c.name;
        EXPECT_EQ (target.processor.currentPresetName, c.accepted ? "Studio A" : "Target") << c.name;
        EXPECT_NEAR (target.processor.params.denoise.depth.get(), c.depth, 1.0e-6f) << c.name;
        // Holds in every case. Source and target both have the default of 1140, and the edited
        // width of 2000 must be refused without refusing the block.
        EXPECT_EQ (target.processor.uiSettings.values().editorWidth, 1140) << c.name;

        // The audio thread takes over whatever the restore decided.
        auto audio = TestSignals::toBuffer (NoiseLearningDriver::noiseAtDbfs (-40.0, 8192), 2);
        target.process (audio);
        EXPECT_TRUE (TestSignals::allFinite (audio)) << c.name;

        // Read after audio has run, so a profile lost or replaced in the handover to processing
        // would show here.
        const auto shown = target.processor.getProfileForEditor();
        const auto saved = xmlOf (stateOf (target.processor));
        switch (c.profile)
        {
            case Profile::source: EXPECT_TRUE (sameBits (shown, sourceProfile)) << c.name; break;
            case Profile::target: EXPECT_TRUE (sameBits (shown, targetProfile)) << c.name; break;
            case Profile::cleared:
                EXPECT_TRUE (shown.empty()) << c.name;
                EXPECT_FALSE (target.processor.noiseLearning.hasProfile()) << c.name;
                EXPECT_EQ (target.processor.noiseLearning.captureState(), NoiseCaptureState::Idle) << c.name;
                // Without a profile the preview reads -100 instead of keeping the old curve.
                EXPECT_EQ (target.processor.getProfilePreview()[20], -100.0f) << c.name;
                EXPECT_EQ (saved->getStringAttribute ("noiseProfile"), "0.") << c.name;
                // Noise has just passed through, so a cleared profile that was still at work would
                // show as reduction on the meter.
                EXPECT_EQ (target.processor.meters.snapshot().denoiseDb, 0.0f) << c.name;
                break;
        }
    }
}

// Reading only checks a block: until the processor applies the result, nothing changes.
TEST (StateCodec, ReadingLeavesTheLiveStateAlone)
{
    ProcessorHarness source;
    source.setParameter ("eqHpfHz", 120.0f);
    source.processor.currentPresetName = "Studio A";
    const auto profile = flatProfile (2.0e-3f);
    ASSERT_TRUE (source.processor.installNoiseProfile (profile));
    auto xml = xmlOf (stateOf (source.processor));
    // Removing one PARAM lets the test see how the reader fills a gap.
    xml->removeChildElement (xml->getChildByAttribute ("id", "denoiseDepth"), true);
    const auto block = blockOf (*xml);

    ProcessorHarness target;
    target.setParameter ("eqHpfHz", 60.0f);
    target.setParameter ("denoiseDepth", 0.2f);
    // Taken after the target's own edits, so that the comparison after the read covers those
    // values too.
    const auto before = stateOf (target.processor);

    // The codec is built on the target's parameters, which is where it finds the value for a PARAM
    // that the block lacks.
    const StateCodec codec (target.processor.parameters);
    const auto restored = codec.read (block.getData(), (int) block.getSize());
    ASSERT_TRUE (restored.has_value());
    // A byte comparison of the whole state catches a side effect that the single checks below
    // might miss.
    EXPECT_EQ (stateOf (target.processor), before);
    EXPECT_EQ (target.processor.currentPresetName, "INIT - Default");
    EXPECT_TRUE (target.processor.getProfileForEditor().empty());

    EXPECT_EQ (restored->currentPresetName, juce::String ("Studio A"));
    // Profile handling is returned as a decision for the caller to carry out, next to the decoded
    // values.
    EXPECT_EQ (restored->profile, RestoredState::Profile::install);
    EXPECT_TRUE (sameBits (restored->noiseProfile, profile));
    // Every parameter is named; the one the block lacks keeps the target's value.
    const auto& tree = restored->parameterTree;
    EXPECT_EQ (tree.getNumChildren(), 37);
    // The tree holds the plain value, 120 for 120 Hz, and not a normalised one.
    EXPECT_EQ ((float) tree.getChildWithProperty ("id", "eqHpfHz").getProperty ("value"), 120.0f);
    EXPECT_NEAR ((float) tree.getChildWithProperty ("id", "denoiseDepth").getProperty ("value"), 0.2f, 1.0e-6f);
}

TEST (StatePersistence, RestoreClearsUndoAndSendsNoNotification)
{
    ProcessorHarness source;
    source.setParameter ("eqHpfHz", 120.0f);
    const auto block = stateOf (source.processor);

    ProcessorHarness target;
    target.processor.undoManager.beginNewTransaction ("edit");
    target.setParameter ("eqHpfHz", 60.0f);
    target.processor.parameters.copyState(); // records the change in the undo history
    // Without something to undo here, the later check that the history is empty would prove
    // nothing.
    ASSERT_TRUE (target.processor.undoManager.canUndo());

    NotificationCounter counter;
    // Attached just around the restore, so the edits made above cannot add to the count.
    target.processor.addListener (&counter);
    restore (target.processor, block);
    target.processor.removeListener (&counter);

    EXPECT_EQ (target.processor.params.eq.hpfHz.get(), 120.0f);
    // An undo after a restore would otherwise bring back a value from the state that was replaced.
    EXPECT_FALSE (target.processor.undoManager.canUndo());
    EXPECT_EQ (counter.count, 0);
    // Together with the next check this rules out a notification that is still waiting for the
    // message loop.
    EXPECT_FALSE (target.processor.hostNotifyPending.load());
    EXPECT_FALSE (target.processor.isUpdatePending());
}
