/*
 * Finds the longest steady stretch near a recording's noise floor in a single pass, with memory
 * that does not grow with its length. Samples are split into three bands and gathered into frames;
 * each finished frame is judged silent, clicking or unsteady, or else usable. As the floor is
 * known only at the end, runs of usable frames are tracked at a whole ladder of level limits at
 * once, and the result picks the rung that fits the quietest window found. prepare has to come
 * before process, and result can be asked for at any point after it.
 */
#include "render/RoomToneFinder.h"
#include "render/DeliveryCheck.h"

#include <cmath>

namespace
{
constexpr double kCourseSeconds = 0.25; // how quickly a band's recent course follows the frames

// 10.0 becomes 10 and 0.5 stays: the first trim stops at the point, so zeros before it survive.
juce::String secondsText (double seconds) { return juce::String (seconds, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }

} // namespace

void RoomToneFinder::prepare (double sampleRate, int numChannels, Limits newLimits)
{
    limits = newLimits;
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    channels = juce::jlimit (1, 2, numChannels);
    frameLength = std::max (1, (int) std::lround (kFrameSeconds * rate));
    // Low below 400 Hz (hum, fan rumble), mid 400 Hz to 3 kHz (voice), high above 3 kHz (hiss, breath, clicks).
    sections = { BiquadCoefficients::lowPass (rate, 400.0, 0.7071), BiquadCoefficients::highPass (rate, 3000.0, 0.7071),
                 BiquadCoefficients::highPass (rate, 400.0, 0.7071), BiquadCoefficients::lowPass (rate, 3000.0, 0.7071) };
    for (auto& channelStates : states)
        channelStates.fill ({});
    frameSquares = 0.0;
    bandSquares.fill (0.0);
    framePeak = 0.0f;
    frameFill = 0;
    framesDone = 0;
    bandCourseDb.fill (0.0);
    courseStarted = false;
    floorRing.fill (0.0);
    usableInARow = 0;
    // Below zero means no full window has been seen yet, as a real energy cannot be negative.
    quietestWindowEnergy = -1.0;
    silentFrames = silentInARow = longestSilence = 0;
    // Allocated here so that process, which is noexcept, only writes into it.
    ladder.assign ((size_t) kLadderSteps, {});
}

void RoomToneFinder::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto used = std::min (channels, buffer.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < used; ++c)
        {
            const auto x = (double) buffer.getSample (c, startSample + i);
            auto& s = states[(size_t) c];
            const auto low = Biquad::processSample (sections[0], s[0], x);
            const auto high = Biquad::processSample (sections[1], s[1], x);
            const auto mid = Biquad::processSample (sections[3], s[3], Biquad::processSample (sections[2], s[2], x));
            frameSquares += x * x;
            bandSquares[0] += low * low;
            bandSquares[1] += mid * mid;
            bandSquares[2] += high * high;
            framePeak = std::max (framePeak, (float) std::abs (x));
        }
        // A frame may span several calls, so the block sizes do not change the result. Samples
        // left in an unfinished frame at the end are not judged.
        if (++frameFill == frameLength)
            finishFrame();
    }
}

void RoomToneFinder::finishFrame() noexcept
{
    const auto samples = (double) frameLength * channels;
    const auto meanSquare = frameSquares / samples;
    const auto levelDb = powerDb (meanSquare);
    const auto silent = levelDb <= limits.silenceDb;
    const auto click = ! silent && powerDb ((double) framePeak * framePeak) - levelDb > kClickCrestDb;

    // Steady: every band within a few dB of where it has been going. Right after speech the
    // course still remembers it, so the first half second of a pause does not count either.
    bool steady = courseStarted;
    // The course covers about 63 % of a step in level within kCourseSeconds, whatever the frame
    // length.
    const auto follow = 1.0 - std::exp (-kFrameSeconds / kCourseSeconds);
    for (int b = 0; b < kBands; ++b)
    {
        // The lower bound limits how far digital silence can pull the course down, and so how long
        // it needs to climb back to the room's level.
        const auto bandDb = std::max (powerDb (bandSquares[(size_t) b] / samples), -150.0);
        auto& course = bandCourseDb[(size_t) b];
        // Compared before the course takes this frame in, or the frame would partly be measured
        // against itself. The course follows unusable frames too; the first frame only sets it and
        // never counts as steady.
        steady = steady && std::abs (bandDb - course) <= kBandDeviationDb;
        course = courseStarted ? course + (bandDb - course) * follow : bandDb;
    }
    courseStarted = true;
    const auto usable = ! silent && ! click && steady;

    if (usable)
    {
        // The ring needs no clearing after a break: the window is summed only after kFloorFrames
        // usable frames in a row, and by then every slot has been overwritten by the present run.
        floorRing[(size_t) (framesDone % kFloorFrames)] = meanSquare;
        if (++usableInARow >= kFloorFrames)
        {
            double window = 0.0;
            for (auto e : floorRing)
                window += e;
            window /= kFloorFrames;
            if (quietestWindowEnergy < 0.0 || window < quietestWindowEnergy)
                quietestWindowEnergy = window;
        }
    }
    else
        usableInARow = 0;

    silentFrames += silent ? 1 : 0;
    silentInARow = silent ? silentInARow + 1 : 0;
    longestSilence = std::max (longestSilence, silentInARow);

    // Rung k takes frames up to k steps above the silence limit. A frame 7.2 steps above it counts
    // from rung 8 upwards and ends the runs on rungs 0 to 7; an unusable frame, or one louder than
    // the top rung, ends them all.
    const auto firstRung = usable ? juce::jlimit (0, kLadderSteps, (int) std::ceil ((levelDb - limits.silenceDb) / kLadderStepDb))
                                  : kLadderSteps;
    for (int k = 0; k < firstRung; ++k)
    {
        auto& rung = ladder[(size_t) k];
        // Only a longer run replaces the longest, so of two equal ones the earlier stays.
        if (rung.current.frames > rung.longest.frames)
            rung.longest = rung.current;
        rung.current = {};
    }
    // Has to come before framesDone moves on, since a new run takes it as the index of its first
    // frame.
    extendRuns (firstRung, meanSquare);

    ++framesDone;
    frameSquares = 0.0;
    bandSquares.fill (0.0);
    framePeak = 0.0f;
    frameFill = 0;
}

void RoomToneFinder::extendRuns (int firstRung, double energy) noexcept
{
    for (int k = firstRung; k < kLadderSteps; ++k)
    {
        auto& run = ladder[(size_t) k].current;
        if (run.frames == 0)
            run.start = framesDone;
        ++run.frames;
        // Summed so that result can give the mean level of the run without going back to the
        // audio.
        run.energy += energy;
    }
}

RoomToneFinder::Result RoomToneFinder::result() const
{
    Result r;
    const auto frameSeconds = frameLength / rate;
    // Both edges are cut off the run found, so it has to be longer by that much for the minimum to
    // remain.
    const auto needed = limits.minimumSeconds + 2.0 * kEdgeSeconds;
    const auto seconds = (double) framesDone * frameSeconds;
    if (seconds < needed)
    {
        r.whyNone = "the file is " + juce::String (seconds, 1) + " s long, shorter than the "
                  + juce::String (needed, 1) + " s a stretch of room tone needs";
        return r;
    }

    Run best;
    double floorDb = 0.0;
    if (quietestWindowEnergy > 0.0 && ! ladder.empty())
    {
        floorDb = powerDb (quietestWindowEnergy);
        // Rounded down so that the rung's limit does not exceed the floor plus the margin: 12.6
        // steps above the silence limit gives rung 12.
        const auto rung = juce::jlimit (0, kLadderSteps - 1, (int) std::floor ((floorDb + kMarginDb - limits.silenceDb) / kLadderStepDb));
        const auto& candidates = ladder[(size_t) rung];
        // A run still open when the audio ends has not been moved to `longest`, so it is compared
        // here as well.
        best = candidates.current.frames > candidates.longest.frames ? candidates.current : candidates.longest;
    }
    if ((double) best.frames * frameSeconds < needed)
    {
        // Silence is tested first, as a file with silenced pauses would otherwise be blamed on
        // continuous speech.
        if ((double) longestSilence * frameSeconds >= limits.minimumSeconds)
            r.whyNone = "its pauses are digital silence, which holds no room noise to learn from";
        else if (quietestWindowEnergy > 0.0)
            r.whyNone = "no steady stretch of at least " + secondsText (limits.minimumSeconds) + " s near its noise floor ("
                      + juce::String (floorDb, 1) + " dBFS): continuous speech, or noise that keeps changing";
        else
            r.whyNone = "no steady stretch of at least " + secondsText (limits.minimumSeconds)
                      + " s: continuous speech, or noise that keeps changing";
        return r;
    }

    auto start = (double) best.start * frameSeconds + kEdgeSeconds;
    auto end = (double) (best.start + best.frames) * frameSeconds - kEdgeSeconds;
    // A very long run gives its middle part, farthest from the speech on either side. The level
    // reported stays the mean of the whole run.
    if (end - start > kLongestSeconds)
    {
        const auto middle = 0.5 * (start + end);
        start = middle - 0.5 * kLongestSeconds;
        end = middle + 0.5 * kLongestSeconds;
    }
    r.found = RoomTone { start, end, powerDb (best.energy / (double) best.frames) };
    return r;
}

// Reads the whole file through a finder of its own, looking at the first two channels at most.
// After a read error the result rests on what was read until then.
RoomToneFinder::Result RoomToneFinder::search (juce::AudioFormatReader& reader, Limits limits)
{
    RoomToneFinder finder;
    const auto numChannels = (int) juce::jlimit (1u, 2u, reader.numChannels);
    finder.prepare (reader.sampleRate, numChannels, limits);
    juce::AudioBuffer<float> buffer (numChannels, 1 << 16);
    for (juce::int64 position = 0; position < reader.lengthInSamples;)
    {
        const auto count = (int) std::min<juce::int64> (buffer.getNumSamples(), reader.lengthInSamples - position);
        if (! reader.read (&buffer, 0, count, position, true, numChannels > 1))
            break; // the render that follows reads the same samples and reports the error
        finder.process (buffer, 0, count);
        position += count;
    }
    return finder.result();
}
