#include "support/ProcessorHarness.h"
#include "support/RecordedVoices.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The chain's output must not depend on how the host cuts the stream into blocks: every
// block pattern gives, bit for bit, what 512-sample blocks give.
namespace
{
constexpr int kReferenceBlock = 512;
constexpr double kSeconds = 2.5;

struct Layout
{
    int levelMode;
    int channels;
    int rate;
};

// A recorded voice with its pauses, a room-noise floor, a few clicks and, in stereo, a
// quieter right channel with its own noise, so that every module has something to do.
juce::AudioBuffer<float> programme (const Layout& layout, double seconds = kSeconds)
{
    auto voice = RecordedVoices::load (layout.rate == 48000 ? "june" : "carlo", layout.rate, seconds);
    const auto n = (int) voice.size();
    juce::AudioBuffer<float> audio (layout.channels, n);
    const auto noiseLeft = TestSignals::whiteNoise (0.002, n, 7);
    const auto noiseRight = TestSignals::whiteNoise (0.002, n, 8);
    for (int i = 0; i < n; ++i)
    {
        const auto click = i % 9973 == 4000 ? 0.6f : 0.0f;
        audio.setSample (0, i, voice[(size_t) i] + noiseLeft[(size_t) i] + click);
        if (layout.channels > 1)
            audio.setSample (1, i, 0.6f * voice[(size_t) i] + noiseRight[(size_t) i]);
    }
    return audio;
}

void switchEveryModuleOn (ProcessorHarness& h, const Layout& layout)
{
    for (auto* id : { "masterActive", "declickOn", "denoiseOn", "eqOn", "eqClean", "eqDeMud", "eqPresence", "eqAir",
                      "auto", "gateOn", "deessOn", "outputOn", "monoCheck" })
        h.setParameter (id, 1.0f);
    h.setParameter ("levelMode", (float) layout.levelMode);
    h.setParameter ("outputTrim", 1.5f);
    ASSERT_TRUE (h.processor.installNoiseProfile (std::vector<float> (2048, 4.0e-7f)));
    h.processor.prepareToPlay (layout.rate, 4096);
}

// A parameter change the host sends before the block that starts at `position`.
struct Automation
{
    int position;
    const char* id;
    float value;
};

// Block lengths: a fixed size, or (size 0) a pattern of changing sizes.
std::vector<int> blockLengths (int size, int total)
{
    static const int changing[] = { 1, 7, 64, 100, 511, 512, 1000, 1024, 4096, 3, 2047, 130 };
    std::vector<int> lengths;
    for (int done = 0, k = 0; done < total; ++k)
    {
        const auto length = std::min (size > 0 ? size : changing[(size_t) k % std::size (changing)], total - done);
        lengths.push_back (length);
        done += length;
    }
    return lengths;
}

struct Rendered
{
    juce::AudioBuffer<float> audio;
    MeterSnapshot meters;
};

// Plays the programme in blocks of the given lengths, cut further at every automation
// point; each change is made just before the block that starts there.
Rendered render (const Layout& layout, std::vector<int> lengths, const std::vector<Automation>& automation, double seconds = kSeconds)
{
    ProcessorHarness h (layout.rate, layout.channels, kReferenceBlock);
    switchEveryModuleOn (h, layout);
    Rendered r { programme (layout, seconds), {} };
    juce::MidiBuffer midi;
    size_t next = 0;
    int start = 0;
    for (auto length : lengths)
    {
        while (length > 0)
        {
            for (; next < automation.size() && automation[next].position <= start; ++next)
                h.setParameter (automation[next].id, automation[next].value);
            auto piece = length;
            if (next < automation.size())
                piece = std::min (piece, automation[next].position - start);
            juce::AudioBuffer<float> view (r.audio.getArrayOfWritePointers(), layout.channels, start, piece);
            h.processor.processBlock (view, midi);
            start += piece;
            length -= piece;
        }
    }
    r.meters = h.processor.meters.snapshot();
    return r;
}

void expectIdentical (const Rendered& reference, const Rendered& other)
{
    ASSERT_EQ (reference.audio.getNumSamples(), other.audio.getNumSamples());
    for (int c = 0; c < reference.audio.getNumChannels(); ++c)
    {
        const auto* a = reference.audio.getReadPointer (c);
        const auto* b = other.audio.getReadPointer (c);
        const auto n = reference.audio.getNumSamples();
        const auto firstDifference = std::mismatch (a, a + n, b).first - a;
        ASSERT_EQ (firstDifference, n) << "channel " << c << " first differs at sample " << firstDifference << ": "
                                       << a[firstDifference] << " against " << b[firstDifference];
    }
    const auto& m = reference.meters;
    const auto& o = other.meters;
    const std::tuple<const char*, float, float> readings[] = {
        { "input", m.inputDb, o.inputDb },
        { "output", m.outputDb, o.outputDb },
        { "true peak", m.truePeakDb, o.truePeakDb },
        { "floor", m.noiseFloorDb, o.noiseFloorDb },
        { "compressor", m.compressorDb, o.compressorDb },
        { "pause", m.pauseDb, o.pauseDb },
        { "de-esser", m.deessDb, o.deessDb },
        { "denoiser", m.denoiseDb, o.denoiseDb },
        { "limiter", m.limiterDb, o.limiterDb },
        { "signal hold", m.signalHoldSeconds, o.signalHoldSeconds },
    };
    for (const auto& [name, x, y] : readings)
        EXPECT_EQ (x, y) << name;
    EXPECT_EQ (m.deliveryPass, o.deliveryPass);
    EXPECT_EQ (m.deliveryRows, o.deliveryRows);
    EXPECT_EQ (m.clicksRemoved, o.clicksRemoved);
}

const Layout kLayouts[] = {
    { MarloProcessor::ACX, 1, 48000 },
    { MarloProcessor::PODCAST, 2, 48000 },
    { MarloProcessor::COMMERCIAL, 1, 44100 },
    { MarloProcessor::PROMO, 2, 44100 },
    { MarloProcessor::PODCAST, 1, 44100 },
    { MarloProcessor::ACX, 2, 44100 },
    { MarloProcessor::PROMO, 1, 48000 },
    { MarloProcessor::COMMERCIAL, 2, 48000 },
};

std::string describe (const Layout& l, int block)
{
    return "mode " + std::to_string (l.levelMode) + ", " + std::to_string (l.channels) + " ch, " + std::to_string (l.rate)
         + " Hz, blocks " + (block > 0 ? std::to_string (block) : std::string ("changing"));
}
} // namespace

TEST (BlockSizeIndependence, EveryBlockPatternGivesTheReferenceOutputBitForBit)
{
    ASSERT_FALSE (RecordedVoices::load ("june", 48000, 0.1).empty()) << "test voices missing";
    // Every layout plays the changing pattern; the fixed sizes share the layouts out, so each
    // level mode, channel count and rate meets several of them.
    const int fixedSizes[] = { 1, 7, 64, 100, 511, 1000, 1024, 4096 };
    for (size_t l = 0; l < std::size (kLayouts); ++l)
    {
        const auto& layout = kLayouts[l];
        const auto total = programme (layout).getNumSamples();
        const auto reference = render (layout, blockLengths (kReferenceBlock, total), {});
        for (const auto block : { fixedSizes[l], 0 })
        {
            SCOPED_TRACE (describe (layout, block));
            expectIdentical (reference, render (layout, blockLengths (block, total), {}));
        }
    }
}

TEST (BlockSizeIndependence, AutomationTakesEffectAtTheNextGridPoint)
{
    // Changes at grid points and between them, for settings of every stage: each one
    // gives the same output as the same change made at the next grid point in 512-sample
    // blocks.
    constexpr auto grid = MarloProcessor::kControlGridSamples;
    static_assert (kReferenceBlock % grid == 0);
    const std::vector<Automation> automation = {
        { 3 * grid, "targetRms", -22.0f },
        { 10 * grid + 37, "compDensity", 0.9f },
        { 20 * grid, "deessAmount", 0.9f },
        { 31 * grid + 500, "gateRange", 20.0f },
        { 40 * grid + 1, "eqPresenceDb", 1.0f },
        { 52 * grid, "ceiling", -3.0f },
        { 60 * grid + 200, "masterActive", 0.0f },
        { 66 * grid + 9, "masterActive", 1.0f },
        { 75 * grid + 300, "denoiseDepth", 0.8f },
        { 90 * grid + 100, "outputTrim", -2.0f },
        { 100 * grid + 411, "monoCheck", 0.0f },
    };
    auto atNextGridPoint = automation;
    for (auto& a : atNextGridPoint)
        a.position = (a.position + grid - 1) / grid * grid;

    for (const auto& layout : { kLayouts[1], kLayouts[2] })
    {
        const auto total = programme (layout).getNumSamples();
        const auto reference = render (layout, blockLengths (kReferenceBlock, total), atNextGridPoint);
        const auto unautomated = render (layout, blockLengths (kReferenceBlock, total), {});
        const auto* a = reference.audio.getReadPointer (0);
        ASSERT_FALSE (std::equal (a, a + total, unautomated.audio.getReadPointer (0))) << "the automation changes nothing";
        for (const auto block : { 7, 1000, 0 })
        {
            SCOPED_TRACE (describe (layout, block));
            expectIdentical (reference, render (layout, blockLengths (block, total), automation));
        }
    }
}

TEST (BlockSizeIndependence, ToneEqAndDeEsserOffUntilTheyRestAndOnAgainGiveTheReferenceOutput)
{
    // Both units stop computing once switched off and faded out, and noise learning switches
    // them off too: where they come to rest and how they start again must lie in the stream,
    // not at the host's block starts. Off for about two seconds, long past both fades.
    constexpr double seconds = 5.0;
    for (const auto& layout : { kLayouts[1], kLayouts[2] })
    {
        const auto rate = layout.rate;
        const std::vector<Automation> automation = {
            { (int) (1.0 * rate) + 37, "eqOn", 0.0f },
            { (int) (1.2 * rate) + 300, "deessOn", 0.0f },
            { (int) (3.1 * rate) + 5, "eqOn", 1.0f },
            { (int) (3.3 * rate) + 411, "deessOn", 1.0f },
        };
        const auto total = programme (layout, seconds).getNumSamples();
        const auto reference = render (layout, blockLengths (kReferenceBlock, total), automation, seconds);
        const auto unswitched = render (layout, blockLengths (kReferenceBlock, total), {}, seconds);
        const auto* a = reference.audio.getReadPointer (0);
        ASSERT_FALSE (std::equal (a, a + total, unswitched.audio.getReadPointer (0))) << "the switching changes nothing";
        for (const auto block : { 64, 1, 77 })
        {
            SCOPED_TRACE (describe (layout, block));
            expectIdentical (reference, render (layout, blockLengths (block, total), automation, seconds));
        }
    }
}
