// The pieces of --deliver acx's head and tail edit: where speech starts and ends, what the
// edit plans for each kind of end, the loops of room tone it makes, and the edited stream.
#include "render/RoomToneEdit.h"
#include "dsp/RadixTwoFft.h"
#include "render/RenderTestFiles.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 44100.0;

int samplesOf (double seconds) { return (int) std::lround (seconds * kRate); }

// Room noise at -70 dBFS with bursts of "speech" (pink noise at -20 dBFS) over the given stretches.
juce::AudioBuffer<float> voiceOverRoom (double seconds, const std::vector<std::pair<double, double>>& speech, uint32_t seed = 3)
{
    const auto n = samplesOf (seconds);
    auto room = RenderTestFiles::pinkNoise (n, 1.0, seed);
    auto voice = RenderTestFiles::pinkNoise (n, 1.0, seed + 1);
    const auto roomGain = std::pow (10.0, -70.0 / 20.0) / std::max (1.0e-9, TestSignals::rms (room.data(), (int) room.size()));
    const auto voiceGain = std::pow (10.0, -20.0 / 20.0) / std::max (1.0e-9, TestSignals::rms (voice.data(), (int) voice.size()));
    juce::AudioBuffer<float> b (1, n);
    for (int i = 0; i < n; ++i)
    {
        auto x = room[(size_t) i] * roomGain;
        for (const auto& [from, to] : speech)
            if (i >= samplesOf (from) && i < samplesOf (to))
                x += voice[(size_t) i] * voiceGain;
        b.setSample (0, i, (float) x);
    }
    return b;
}

SpeechEdges::Result edgesOf (const juce::AudioBuffer<float>& audio)
{
    SpeechEdges edges;
    edges.prepare (kRate, audio.getNumChannels());
    for (int i = 0; i < audio.getNumSamples(); i += 1000) // in odd pieces, as a reader gives them
        edges.process (audio, i, std::min (1000, audio.getNumSamples() - i));
    return edges.result();
}
} // namespace

TEST (SpeechEdges, FindsTheFirstAndLastWordAndTheSilenceAroundThem)
{
    struct Case
    {
        const char* name;
        double silentHead; // digital silence from the start
        double click;      // a click in the head at this time, none when 0
        double silentTail; // digital silence at the end
    };
    const Case cases[] = {
        { "room tone both ends", 0.0, 0.0, 0.0 },
        { "a click in the head is no word", 0.0, 0.7, 0.0 },
        { "digital silence at both ends", 0.8, 0.0, 1.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Words from 1.2 to 4 s and 4.5 to 7 s in a file of 10 s.
        auto audio = voiceOverRoom (10.0, { { 1.2, 4.0 }, { 4.5, 7.0 } });
        if (c.silentHead > 0.0)
            audio.clear (0, samplesOf (c.silentHead));
        if (c.silentTail > 0.0)
            audio.clear (samplesOf (10.0 - c.silentTail), samplesOf (c.silentTail));
        if (c.click > 0.0)
            audio.setSample (0, samplesOf (c.click), 0.5f);

        const auto e = edgesOf (audio);
        ASSERT_TRUE (e.speechFound);
        EXPECT_NEAR (e.headSeconds (kRate), 1.2, 0.011);
        EXPECT_NEAR (e.tailSeconds (kRate), 3.0, 0.011);
        EXPECT_NEAR ((double) e.headSilent / kRate, c.silentHead, 0.011);
        EXPECT_NEAR ((double) e.tailSilent / kRate, c.silentTail, 0.011);
        EXPECT_NEAR ((double) e.headToneStart / kRate, c.silentHead, 0.011);
        EXPECT_NEAR ((double) e.tailToneEnd / kRate, 10.0 - c.silentTail, 0.011);
        // The levelling's rule: 18 dB over the room, or 20 dB under the speech when nearer.
        EXPECT_NEAR (e.thresholdDb, -52.0, 2.0);
    }
}

TEST (SpeechEdges, RoomToneAloneHoldsNoSpeech)
{
    const auto e = edgesOf (voiceOverRoom (5.0, {}));
    EXPECT_FALSE (e.speechFound);
    EXPECT_EQ (e.onset, e.length);
}

TEST (RoomToneEditPlan, BringsEachEndToItsAimOrLeavesItAlone)
{
    using Action = RoomToneEditPlan::Action;
    struct Case
    {
        const char* name;
        double head, headSilent, tail, tailSilent;
        bool haveRoomTone;
        Action headAction, tailAction;
        double headAfter, tailAfter;
    };
    const Case cases[] = {
        { "in range", 0.8, 0.0, 2.0, 0.0, true, Action::kept, Action::kept, 0.8, 2.0 },
        { "too long", 4.0, 0.0, 9.0, 0.0, true, Action::trimmed, Action::trimmed, 0.75, 3.0 },
        { "too short", 0.2, 0.0, 0.4, 0.0, true, Action::extended, Action::extended, 0.75, 3.0 },
        { "missing", 0.0, 0.0, 0.0, 0.0, true, Action::extended, Action::extended, 0.75, 3.0 },
        { "silent, in range", 0.9, 0.6, 3.0, 2.5, true, Action::replaced, Action::replaced, 0.75, 3.0 },
        { "long, silence far from the words", 4.0, 2.0, 9.0, 4.0, true, Action::trimmed, Action::trimmed, 0.75, 3.0 },
        { "too short, nothing to loop", 0.2, 0.0, 0.4, 0.0, false, Action::unfixable, Action::unfixable, 0.2, 0.4 },
        { "too long, nothing to loop", 4.0, 0.0, 9.0, 0.0, false, Action::trimmed, Action::trimmed, 0.75, 3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpeechEdges::Result e;
        e.speechFound = true;
        const auto speech = samplesOf (20.0);
        e.onset = samplesOf (c.head);
        e.offset = e.onset + speech;
        e.length = e.offset + samplesOf (c.tail);
        e.headToneStart = samplesOf (c.headSilent); // silence at the far ends
        e.headSilent = samplesOf (c.headSilent);
        e.tailToneEnd = e.length - samplesOf (c.tailSilent);
        e.tailSilent = samplesOf (c.tailSilent);

        const auto p = RoomToneEdit::plan (e, kRate, c.haveRoomTone);
        EXPECT_EQ (p.head.action, c.headAction);
        EXPECT_EQ (p.tail.action, c.tailAction);
        EXPECT_NEAR (p.head.afterSeconds, c.headAfter, 1.0e-4);
        EXPECT_NEAR (p.tail.afterSeconds, c.tailAfter, 1.0e-4);
        // What is kept of the original is room tone without silence, right up to the words.
        EXPECT_GE (p.cut, e.headToneStart);
        EXPECT_LE (p.end, e.tailToneEnd);
        EXPECT_EQ (p.outputLength(), samplesOf (c.headAfter) + speech + samplesOf (c.tailAfter));
        EXPECT_EQ (p.shift(), samplesOf (c.headAfter) - e.onset) << "the first word moves to the new head's end";
    }
}

namespace
{
// Normalised autocorrelation of x for every lag (by FFT), each lag over the samples it overlaps.
std::vector<double> autocorrelation (const std::vector<float>& x)
{
    int size = 1;
    while (size < 2 * (int) x.size())
        size *= 2;
    RadixTwoFft fft;
    fft.prepare (size);
    std::vector<float> re ((size_t) size, 0.0f), im ((size_t) size, 0.0f);
    std::copy (x.begin(), x.end(), re.begin());
    fft.forward (re.data(), im.data());
    for (int k = 0; k < size; ++k)
    {
        re[(size_t) k] = re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k];
        im[(size_t) k] = 0.0f;
    }
    fft.inverse (re.data(), im.data());
    std::vector<double> r (x.size());
    for (size_t lag = 0; lag < x.size(); ++lag)
        r[lag] = re[lag] / re[0] * (double) x.size() / (double) (x.size() - lag);
    return r;
}

double largestCorrelationBeyond (const std::vector<float>& x, size_t fromLag, size_t toLag)
{
    const auto r = autocorrelation (x);
    double largest = 0.0;
    for (auto lag = fromLag; lag < toLag; ++lag)
        largest = std::max (largest, r[lag]);
    return largest;
}
} // namespace

TEST (RoomToneLoop, LastsAsLongAsAskedAtTheStretchsLevelWithoutASteadyPeriod)
{
    for (const auto stretchSeconds : { 0.5, 1.0, 1.5 })
    {
        SCOPED_TRACE (stretchSeconds);
        const auto room = RenderTestFiles::pinkNoise (samplesOf (stretchSeconds), 0.01, 11);
        juce::AudioBuffer<float> stretch (1, (int) room.size());
        stretch.copyFrom (0, 0, room.data(), (int) room.size());
        const auto length = samplesOf (3.05);
        const auto made = RoomToneEdit::loop (stretch, length, kRate, 2);
        ASSERT_EQ (made.getNumSamples(), length);

        std::vector<float> x (made.getReadPointer (0), made.getReadPointer (0) + length);
        const auto levelDb = [] (const float* v, int n) {
            double s = 0.0;
            for (int i = 0; i < n; ++i)
                s += (double) v[i] * v[i];
            return 10.0 * std::log10 (s / n);
        };
        EXPECT_NEAR (levelDb (x.data(), length), levelDb (room.data(), (int) room.size()), 0.5) << "constant power through the crossfades";
        // Pink noise's own 50 ms levels swing by a few dB; the crossfades add no dip or bump to that.
        const auto window = samplesOf (0.05);
        double quietest = 0.0, loudest = -300.0;
        for (int i = 0; i + window <= (int) room.size(); i += window / 2)
        {
            quietest = std::min (quietest, levelDb (room.data() + i, window));
            loudest = std::max (loudest, levelDb (room.data() + i, window));
        }
        for (int i = 0; i + window <= length; i += window / 2)
        {
            EXPECT_GT (levelDb (x.data() + i, window), quietest - 1.5) << "a dip at " << i;
            EXPECT_LT (levelDb (x.data() + i, window), loudest + 1.5) << "a bump at " << i;
        }

        // A stretch repeated end to end correlates fully at its period; the loop nowhere near.
        std::vector<float> naive;
        while ((int) naive.size() < length)
            naive.insert (naive.end(), room.begin(), room.end());
        naive.resize ((size_t) length);
        const auto fromLag = (size_t) samplesOf (0.1), toLag = (size_t) samplesOf (1.6);
        EXPECT_GT (largestCorrelationBeyond (naive, fromLag, toLag), 0.9) << "the measure sees a plain loop";
        EXPECT_LT (largestCorrelationBeyond (x, fromLag, toLag), 0.5);

        const auto again = RoomToneEdit::loop (stretch, length, kRate, 2);
        EXPECT_EQ (std::memcmp (again.getReadPointer (0), made.getReadPointer (0), sizeof (float) * (size_t) length), 0)
            << "the same file renders the same";
    }
}

namespace
{
// A reader over a buffer in memory.
class BufferReader final : public juce::AudioFormatReader
{
public:
    explicit BufferReader (const juce::AudioBuffer<float>& b) : juce::AudioFormatReader (nullptr, "buffer"), audio (b)
    {
        sampleRate = kRate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = (unsigned) audio.getNumChannels();
        lengthInSamples = audio.getNumSamples();
    }
    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int n) override
    {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                for (int i = 0; i < n; ++i)
                {
                    const auto at = start + i;
                    const auto v = at < audio.getNumSamples() ? audio.getSample (std::min (c, audio.getNumChannels() - 1), (int) at) : 0.0f;
                    std::memcpy (dest[c] + offset + i, &v, sizeof (float));
                }
        return true;
    }

private:
    const juce::AudioBuffer<float>& audio;
};
} // namespace

TEST (RoomToneEdit, StreamsTheWordsUntouchedBetweenTheMadeUpEnds)
{
    // Digital silence at the head, words from 1 s, a pause of room tone from 3 to 5 s, a tail of 0.2 s.
    auto audio = voiceOverRoom (7.2, { { 1.0, 3.0 }, { 5.0, 7.0 } });
    audio.clear (0, samplesOf (0.9));
    const auto edges = edgesOf (audio);
    const auto plan = RoomToneEdit::plan (edges, kRate, true);
    ASSERT_EQ (plan.head.action, RoomToneEditPlan::Action::replaced);
    ASSERT_EQ (plan.tail.action, RoomToneEditPlan::Action::extended);

    BufferReader reader (audio);
    const RoomTone stretch { 3.5, 4.5, -70.0 };
    juce::AudioBuffer<float> out (1, (int) plan.outputLength());
    int written = 0;
    juce::String error;
    const auto sink = [&] (const juce::AudioBuffer<float>& b, int start, int count) {
        if (written + count > out.getNumSamples())
            return false;
        out.copyFrom (0, written, b, 0, start, count);
        written += count;
        return true;
    };
    ASSERT_TRUE (RoomToneEdit::apply (plan, reader, stretch, sink, error)) << error;
    ASSERT_EQ (written, out.getNumSamples());

    // Past the head's crossfade and before the tail's, every sample is the original's, moved by the shift.
    const auto fade = samplesOf (RoomToneEdit::kCrossfadeSeconds);
    int differing = 0;
    for (auto i = plan.cut + fade; i < plan.end - fade; ++i)
        differing += out.getSample (0, (int) (i + plan.shift())) != audio.getSample (0, (int) i) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    const auto madeUp = edgesOf (out);
    EXPECT_EQ (madeUp.headSilent, 0) << "the silence was replaced";
    EXPECT_NEAR (madeUp.headSeconds (kRate), 0.75, 0.011);
    EXPECT_NEAR (madeUp.tailSeconds (kRate), 3.0, 0.011);
}
