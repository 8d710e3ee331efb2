/*
 * Works out how much of a file's head and tail to keep, cut or make up, then streams the edited
 * file. The plan turns the measured speech edges into a kept range of the original plus a number
 * of samples to insert at either end. Applying it writes the output strictly in order: the made-up
 * head, the original in blocks, the made-up tail, with the looped room tone crossfaded over the
 * original where they meet. Both ends overlap samples inside the kept range, so the output grows
 * by exactly the inserted counts.
 */
#include "render/RoomToneEdit.h"

#include "render/AcxRequirements.h"

#include <cmath>
#include <numbers>

const char* RoomToneEditPlan::actionName (Action action)
{
    switch (action)
    {
        case Action::kept: return "kept";
        case Action::trimmed: return "trimmed";
        case Action::extended: return "extended";
        case Action::replaced: return "replaced";
        case Action::unfixable: return "unfixable";
        case Action::noSpeech: return "noSpeech";
    }
    return "kept";
}

namespace
{
using Action = RoomToneEditPlan::Action;

constexpr double kLongestPieceSeconds = 1.0; // loop pieces: at most this, 60 % of the stretch
// When the last try still continues or repeats the piece before, it is used all the same, so the
// search always ends.
constexpr int kPlacementTries = 8;

// A count of zero succeeds without reading and leaves one silent sample in the buffer, as the
// overlaps in apply may be empty.
bool readRange (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 from, int count)
{
    buffer.setSize ((int) reader.numChannels, std::max (1, count), false, false, true);
    buffer.clear();
    return count <= 0 || reader.read (&buffer, 0, count, from, true, reader.numChannels > 1);
}

// One end of the plan: cut when its clean room tone reaches the aim, else made up with room tone.
void planEnd (RoomToneEditPlan::End& end, juce::int64 before, juce::int64 tone, juce::int64 silent, juce::int64 aim,
              double low, double high, double rate, bool haveRoomTone, juce::int64& keptTone)
{
    // All lengths are in samples: `before` runs from the file's edge to the speech, `tone` is the
    // clean part that touches the speech. With an aim of 33075 and a tone of 10000, 10000 are kept
    // and 23075 inserted, so the end comes out at the aim exactly.
    end.beforeSeconds = (double) before / rate;
    end.silentSeconds = (double) silent / rate;
    keptTone = before;
    if (end.beforeSeconds >= low && end.beforeSeconds <= high && silent == 0)
        end.action = Action::kept;
    else if (tone >= aim)
    {
        // Also the way out for an end whose length is in range but which holds digital silence:
        // the clean tone next to the speech is enough by itself, so what lies beyond the aim goes.
        end.action = Action::trimmed;
        keptTone = aim;
    }
    else if (haveRoomTone)
    {
        end.action = silent > 0 ? Action::replaced : Action::extended;
        // Only the clean tone next to the speech stays; whatever lies further out, silence
        // included, is dropped and made up by the loop. The tone is shorter than the aim here, so
        // the inserted count is above zero.
        keptTone = tone;
        end.inserted = aim - tone;
    }
    else
        end.action = Action::unfixable;
    end.afterSeconds = (double) (keptTone + end.inserted) / rate;
}

bool fail (juce::String& error, const juce::String& why)
{
    error = why;
    return false;
}

// The squares of the two gains add up to 1 at every sample, which keeps the level of unrelated
// noise steady through the crossfade. The half sample keeps both ends symmetric: over 4 samples
// the fade-in starts at 0.195 and the fade-out at 0.981.
float fadeIn (int i, int length) { return (float) std::sin ((i + 0.5) / length * std::numbers::pi / 2.0); }
float fadeOut (int i, int length) { return (float) std::cos ((i + 0.5) / length * std::numbers::pi / 2.0); }
} // namespace

namespace RoomToneEdit
{
RoomToneFinder::Limits loopLimits (bool shortFallback)
{
    RoomToneFinder::Limits limits;
    limits.silenceDb = SpeechEdges::kDigitalSilenceDb;
    limits.minimumSeconds = shortFallback ? 0.5 : RoomToneFinder::kMinimumSeconds;
    return limits;
}

RoomToneEditPlan plan (const SpeechEdges::Result& e, double rate, bool haveRoomTone)
{
    RoomToneEditPlan p;
    p.rate = rate;
    p.length = e.length;
    p.end = e.length;
    p.onset = e.onset;
    p.offset = e.offset;
    if (! e.speechFound)
    {
        // Nothing is cut or inserted without speech: the kept range stays the whole file, and
        // apply passes it through unchanged.
        for (auto* end : { &p.head, &p.tail })
        {
            end->action = Action::noSpeech;
            end->beforeSeconds = end->afterSeconds = (double) e.length / rate;
        }
        return p;
    }
    using namespace AcxRequirements;
    juce::int64 keptHead = 0, keptTail = 0;
    planEnd (p.head, e.onset, e.onset - e.headToneStart, e.headSilent, std::llround (headAimSeconds * rate),
             headMinSeconds, headMaxSeconds, rate, haveRoomTone, keptHead);
    planEnd (p.tail, e.length - e.offset, e.tailToneEnd - e.offset, e.tailSilent, std::llround (tailAimSeconds * rate),
             tailMinSeconds, tailMaxSeconds, rate, haveRoomTone, keptTail);
    // The kept range is measured outwards from the speech. An end that is kept or unfixable keeps
    // its full length, which puts the cut at 0 or the end at the file's length.
    p.cut = e.onset - keptHead;
    p.end = e.offset + keptTail;
    return p;
}

juce::AudioBuffer<float> loop (const juce::AudioBuffer<float>& stretch, int length, double rate, juce::uint32 seed)
{
    const auto channels = stretch.getNumChannels(), available = stretch.getNumSamples();
    juce::AudioBuffer<float> out (std::max (1, channels), std::max (0, length));
    out.clear();
    if (available <= 0 || length <= 0)
        return out;
    if (length <= available)
    {
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, 0, stretch, c, (available - length) / 2, length);
        return out;
    }

    // For a stretch of 2 s at 44100 Hz (88200 samples) the fade is 2205, the piece 44100 (60 %
    // would be 52920) and the hop 41895. In a short stretch the fade shrinks to a quarter of it,
    // and a piece is at least four fades long where the stretch allows, so its fade-in and
    // fade-out stay apart.
    const auto fade = std::max (1, std::min ((int) std::lround (kCrossfadeSeconds * rate), available / 4));
    const auto piece = juce::jlimit (std::min (4 * fade, available), available,
                                     std::min ((int) (0.6 * available), (int) (kLongestPieceSeconds * rate)));
    const auto hop = std::max (1, piece - fade);
    // Seeded by the caller, so a render can be repeated exactly; apply uses different seeds for
    // head and tail so that they do not get the same sequence of pieces.
    juce::Random random ((juce::int64) seed);
    int previousStart = -1;
    bool previousReversed = false;
    for (int position = 0; position < length; position += hop)
    {
        // A piece that continues where the last one left off would add to it in phase in the
        // crossfade (a bump of up to 3 dB); one that starts where the last one started repeats it.
        int start = 0;
        bool reversed = false;
        for (int attempt = 0; attempt < kPlacementTries; ++attempt)
        {
            // nextInt leaves out its upper bound, so the added 1 lets a piece reach the very end
            // of the stretch.
            start = available > piece ? random.nextInt (available - piece + 1) : 0;
            reversed = random.nextBool();
            if (previousStart < 0)
                break;
            // A reversed piece reads downwards from start + piece - 1, so it continues the last
            // one when that point is near the last one's start plus the fade; a forward piece does
            // when it starts near the last start plus the hop.
            const auto continues = reversed == previousReversed
                                && std::abs (reversed ? start + piece - fade - previousStart : start - (previousStart + piece - fade)) < fade;
            const auto repeats = reversed == previousReversed && std::abs (start - previousStart) < fade;
            if (! continues && ! repeats)
                break;
        }
        const auto last = std::min (piece, length - position);
        // The fade-out begins one hop into the piece, exactly where the next piece starts to fade
        // in. The last piece has none and runs at full level to the end of the buffer.
        const auto hasNext = position + hop < length;
        for (int c = 0; c < channels; ++c)
        {
            const auto* source = stretch.getReadPointer (c);
            auto* target = out.getWritePointer (c, position);
            for (int i = 0; i < last; ++i)
            {
                auto gain = 1.0f;
                if (position > 0 && i < fade)
                    gain = fadeIn (i, fade);
                if (hasNext && i >= piece - fade)
                    gain = fadeOut (i - (piece - fade), fade);
                target[i] += gain * source[reversed ? start + piece - 1 - i : start + i];
            }
        }
        previousStart = start;
        previousReversed = reversed;
    }
    return out;
}

bool apply (const RoomToneEditPlan& plan, juce::AudioFormatReader& original, const std::optional<RoomTone>& roomTone,
            const Sink& sink, juce::String& error, const std::atomic<bool>* cancel)
{
    const auto rate = plan.rate;
    const auto channels = (int) original.numChannels;
    const auto fade = (int) std::lround (kCrossfadeSeconds * rate);

    juce::AudioBuffer<float> stretch;
    if (plan.needsRoomTone())
    {
        if (! roomTone)
        {
            error = "no room tone to make up the head or tail with";
            return false;
        }
        const auto from = std::llround (roomTone->startSeconds * rate);
        const auto count = (int) std::max<juce::int64> (0, std::llround (roomTone->endSeconds * rate) - from);
        if (! readRange (original, stretch, from, count))
        {
            error = "cannot read the room tone at " + juce::String (roomTone->startSeconds, 2) + " s";
            return false;
        }
    }

    juce::AudioBuffer<float> block, piece;
    auto position = plan.cut;
    const auto last = plan.end;

    if (plan.head.inserted > 0)
    {
        // Room tone before the kept head (or the first word), crossfaded into it at constant
        // power; when no room tone is kept the words come in untouched over its fade-out.
        const auto kept = plan.onset - plan.cut;
        // At most half the kept range, so the tail finds samples of its own to fade over: with
        // 3000 samples kept and a fade of 2205, head and tail each get 1500.
        const auto overlap = (int) std::min<juce::int64> (fade, (last - plan.cut) / 2);
        const auto inserted = (int) plan.head.inserted;
        auto tone = loop (stretch, inserted + overlap, rate, 1);
        if (! readRange (original, piece, plan.cut, overlap))
            return fail (error, "read error at sample " + juce::String (plan.cut));
        const auto crossfade = kept >= overlap;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < overlap; ++i)
                tone.setSample (c, inserted + i, tone.getSample (c, inserted + i) * fadeOut (i, overlap) + piece.getSample (c, i) * (crossfade ? fadeIn (i, overlap) : 1.0f));
        // A sink that returns false stops the edit with `error` left as it was, so the sink's
        // owner has to know the reason.
        if (! sink (tone, 0, inserted + overlap))
            return false;
        position += overlap;
    }

    // These last samples are held back from the plain copy, since they go out mixed with the
    // made-up tail.
    const auto tailOverlap = plan.tail.inserted > 0 ? (int) std::min<juce::int64> (fade, last - position) : 0;
    constexpr int kBlock = 1 << 14;
    while (position < last - tailOverlap)
    {
        if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return fail (error, "interrupted");
        const auto count = (int) std::min<juce::int64> (kBlock, last - tailOverlap - position);
        if (! readRange (original, block, position, count))
            return fail (error, "read error at sample " + juce::String (position));
        if (! sink (block, 0, count))
            return false;
        position += count;
    }

    if (plan.tail.inserted > 0)
    {
        const auto kept = plan.end - plan.offset;
        auto tone = loop (stretch, tailOverlap + (int) plan.tail.inserted, rate, 2);
        if (! readRange (original, piece, position, tailOverlap))
            return fail (error, "read error at sample " + juce::String (position));
        // With less tone kept than the overlap, the fade would reach into the last word, so the
        // original stays at full gain and only the room tone fades in.
        const auto crossfade = kept >= tailOverlap;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < tailOverlap; ++i)
                tone.setSample (c, i, piece.getSample (c, i) * (crossfade ? fadeOut (i, tailOverlap) : 1.0f) + tone.getSample (c, i) * fadeIn (i, tailOverlap));
        if (! sink (tone, 0, tone.getNumSamples()))
            return false;
    }
    return true;
}
} // namespace RoomToneEdit
