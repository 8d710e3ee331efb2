#pragma once

#include "render/RoomToneFinder.h"
#include "render/SpeechEdges.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

// The head and tail of an audiobook file brought into ACX's ranges: room tone that is too
// long is cut to the aim, room tone that is too short (or digital silence) is made up with
// the file's own room tone. Everything between the first word and the last stays sample for
// sample; only the head's change moves it in time.
struct RoomToneEditPlan
{
    enum class Action
    {
        kept,      // in range, left alone
        trimmed,   // too long, cut to the aim
        extended,  // too short, made up to the aim with room tone
        replaced,  // digital silence replaced with room tone (the aim kept)
        unfixable, // too short or silent, and the file holds no room tone to make it up with
        noSpeech   // nothing to measure from
    };

    struct End
    {
        double beforeSeconds = 0.0, afterSeconds = 0.0; // room tone before and after the edit
        double silentSeconds = 0.0;                     // digital silence in it before the edit
        Action action = Action::kept;
        juce::int64 inserted = 0; // samples of room tone added
    };

    End head, tail;
    juce::int64 length = 0;            // of the original
    juce::int64 cut = 0;               // the first sample of the original that is kept
    juce::int64 end = 0;               // the sample after the last one kept
    juce::int64 onset = 0, offset = 0; // the speech, in the original
    double rate = 44100.0;

    // Output sample i + shift() is the original's sample i (between cut and end).
    juce::int64 shift() const { return head.inserted - cut; }
    juce::int64 outputLength() const { return head.inserted + (end - cut) + tail.inserted; }
    bool needsRoomTone() const { return head.inserted > 0 || tail.inserted > 0; }

    static const char* actionName (Action action);
};

namespace RoomToneEdit
{
// Crossfades between the original and the made-up room tone, and between the pieces of the
// loop: long enough that no step is heard in the noise, short next to the shortest stretch.
inline constexpr double kCrossfadeSeconds = 0.05;

// The stretches a loop is taken from: clean room tone as RoomToneFinder finds it, with
// digital silence counted as processed room tone is (far below learning's limit).
RoomToneFinder::Limits loopLimits (bool shortFallback);

// What to do with a file of these edges; `haveRoomTone` says whether a stretch to loop from was found.
RoomToneEditPlan plan (const SpeechEdges::Result& edges, double rate, bool haveRoomTone);

using Sink = std::function<bool (const juce::AudioBuffer<float>& buffer, int start, int count)>;

// Streams the edited file from `original` into `sink`, block by block; the made-up room tone
// is crossfaded loops of `roomTone` (a stretch of `original`) at the level it was found at:
// the file's own noise floor, which the room tone it joins sinks to once the pause reducer
// has closed. Memory: the stretch, the two made-up ends and one block.
bool apply (const RoomToneEditPlan& plan, juce::AudioFormatReader& original, const std::optional<RoomTone>& roomTone,
            const Sink& sink, juce::String& error, const std::atomic<bool>* cancel = nullptr);

// `length` samples of room tone from `stretch`: its middle when it is long enough, else
// pieces of it at varying places, some reversed, crossfaded at constant power, so no
// stretch of it repeats at a steady period. The same for the same arguments.
juce::AudioBuffer<float> loop (const juce::AudioBuffer<float>& stretch, int length, double rate, juce::uint32 seed);
} // namespace RoomToneEdit
