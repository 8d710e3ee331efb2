#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// libFuzzer's entry points, defined by each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// What every fuzz target shares: a JUCE runtime, a private HOME, a processor in a
// known state, snapshots of everything a rejected input must leave alone, and an
// oracle for the state block written from its format, not from the code under test.
namespace fuzz
{
// Prints `what` and aborts, so that libFuzzer reports and keeps the input.
[[noreturn]] void fail (const juce::String& what);
inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// Starts JUCE on this thread (the message thread) and points HOME at a fresh
// temporary folder. Call once, from LLVMFuzzerInitialize.
void initialise();
// A folder for the target's files, inside the private HOME.
juce::File scratchFolder();

// Everything of a processor that a rejected input must leave as it was.
struct Snapshot
{
    std::vector<float> parameters; // normalised value of every parameter, in order
    std::vector<float> profile;    // the editor's copy of the installed profile
    std::array<float, SpectralDenoiser::previewBands> preview {};
    bool hasProfile = false;
    int captureState = 0;
    float profileFloorDb = 0.0f;
    juce::String presetName;
    int editorWidth = 0, editorHeight = 0;
    bool showTooltips = false;
};
Snapshot snapshot (MarloProcessor& processor);
// Aborts naming the first part that differs.
void requireSame (const Snapshot& before, const Snapshot& after, const char* context);
bool operator== (const Snapshot& a, const Snapshot& b);

// A processor prepared for 48 kHz stereo, with every module switched on and a
// learned-looking profile installed.
class PreparedProcessor
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 4096;

    PreparedProcessor();

    // Back to the known state (its parameters and profile), settled by one block.
    void restoreBaseline();
    // Plays a block of a voice-like test signal long enough for anything new to reach
    // the output (latency plus a denoiser hop); aborts on a non-finite sample or meter.
    // Targets call it when an input changed something: an unchanged processor plays
    // as the baseline did.
    void processAndRequireFinite (const char* context);

    MarloProcessor processor;

private:
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> audio;
    juce::uint32 signalSeed = 1;
};

// Every parameter holds a finite normalised value in [0, 1], and reads finite.
void requireSaneParameters (MarloProcessor& processor, const char* context);

// The state block as the format defines it: magic, unsigned length clamped to the
// data, UTF-8 XML. Nothing (null) when the block is not a state; `tooDeep` when the
// text nests elements deeper than any state does (and is not parsed here).
struct StateDocument
{
    std::unique_ptr<juce::XmlElement> xml;
    bool tooDeep = false;
};
StateDocument parseStateBlock (const void* data, size_t size);

// Checks what a restore of `data` must have done to a processor that was `before`:
// a rejected block changes nothing; an accepted one sets exactly the parameters it
// names, and the profile it carries only when that is a usable profile.
// `presetNameAfter` is the name the caller's operation must end with.
void requireStateOutcome (MarloProcessor& processor, const Snapshot& before, const void* data, size_t size,
                          const juce::String* presetNameAfter);

// A profile the denoiser accepts: 2048 finite, non-negative powers.
bool isUsableProfile (const std::vector<float>& values);

// Upper bounds of how deep a parser would recurse into a text: element nesting of
// XML ("<a" opens, "</" and "/>" close), bracket nesting of JSON outside strings.
int xmlNestingDepth (const char* text, size_t size);
int jsonNestingDepth (const char* text, size_t size);
// The longest run of digits, inside strings too: the framework's parser gathers an
// integer in 64 bits and an exponent in an int unchecked, and after a minus sign reads
// on into a string; the settings never need more than nine digits.
int jsonLongestDigitRun (const char* text, size_t size);
// Nesting beyond this is never a file of ours; the oracles do not parse it.
constexpr int kDeepestNestingParsed = 32;
} // namespace fuzz
