/*
 * Feeds one signal to the loudness, level and true peak meters and, if a trace is kept, fills its
 * columns. prepare() must come first, as it sizes the columns and sets the length that maps frames
 * to them. Untraced blocks go through measureLevels() and measurePeak() whole; traced ones are cut
 * at column edges and go through measureLevels() and then traceChunk(), which reads the loudness
 * just updated. Both paths move position on at the end of each piece.
 */
#include "render/SignalMeasurement.h"

#include <cmath>

void SignalMeasurement::prepare (double sampleRate, int numChannels, juce::int64 expectedLength, bool keepTrace)
{
    channels = juce::jlimit (1, 2, numChannels);
    traced = keepTrace;
    loudness.prepare (sampleRate, numChannels);
    truePeak.prepare (numChannels);
    levels.prepare (sampleRate, numChannels);
    // At least 1, since the column arithmetic divides by it.
    length = std::max<juce::int64> (1, expectedLength);
    position = 0;
    // Matches no column, so the first traced chunk starts its own peak.
    peakColumn = -1;
    columnPeak = 0.0f;
    const auto columns = traced ? (size_t) LevelTrace::kColumns : 0;
    // Starting at 0 keeps the zero line inside each column's envelope: samples from 0.2 to 0.5
    // give a minimum of 0.
    levelTrace.minSample.assign (columns, 0.0f);
    levelTrace.maxSample.assign (columns, 0.0f);
    levelTrace.shortTermLufs.assign (columns, -100.0f);
    levelTrace.truePeakDb.assign (columns, -120.0f);
}

void SignalMeasurement::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (! traced)
    {
        measureLevels (buffer, startSample, numSamples);
        measurePeak (buffer, startSample, numSamples);
        return;
    }
    // Split at column edges so every column gets exactly its own samples.
    while (numSamples > 0)
    {
        // The lower limit of 1 keeps the loop moving when the signal outruns expectedLength and
        // columnEnd() is no longer ahead of position; those frames go to the last column.
        const auto chunk = (int) juce::jlimit<juce::int64> (1, numSamples, columnEnd() - position);
        measureLevels (buffer, startSample, chunk);
        traceChunk (buffer, startSample, chunk, true);
        startSample += chunk;
        numSamples -= chunk;
    }
}

juce::int64 SignalMeasurement::columnEnd() const noexcept
{
    const auto column = std::min<juce::int64> (LevelTrace::kColumns - 1, position * LevelTrace::kColumns / length);
    // Rounds up to match the column formula: with length 3000 a column spans 2.5 frames, column 0
    // ends at 3, and frame 2 still maps to column 0.
    return (column + 1) * length / LevelTrace::kColumns + ((column + 1) * length % LevelTrace::kColumns != 0);
}

void SignalMeasurement::measureLevels (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // Both conditions are needed, since the second channel's pointer is read below.
    if (channels == 2 && buffer.getNumChannels() >= 2)
    {
        // One loop for both: the level sums overlap the loudness filters' latency.
        auto frames = levels.takeStereoFrames();
        loudness.processStereo (buffer.getReadPointer (0, startSample), buffer.getReadPointer (1, startSample), numSamples,
                                [&frames] (float left, float right) { frames.add (left, right); });
        levels.putBack (frames, buffer, startSample, numSamples);
    }
    else
    {
        loudness.process (buffer, startSample, numSamples);
        levels.process (buffer, startSample, numSamples);
    }
}

void SignalMeasurement::measurePeak (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // Only the file's true peak counts: no window that cannot pass it need be filtered.
    truePeak.process (buffer, startSample, numSamples, truePeak.truePeak());
    position += numSamples;
}

void SignalMeasurement::traceChunk (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                    bool endsChunk) noexcept
{
    // The same mapping as in columnEnd(), taken before position moves.
    const auto column = (size_t) std::min<juce::int64> (LevelTrace::kColumns - 1, position * LevelTrace::kColumns / length);
    if ((juce::int64) column != peakColumn)
    {
        peakColumn = (juce::int64) column;
        columnPeak = 0.0f;
    }
    // A chunk that cannot raise its column's peak need not be filtered to know it.
    const auto chunkPeak = truePeak.process (buffer, startSample, numSamples, columnPeak);
    columnPeak = std::max (columnPeak, chunkPeak);

    auto& t = levelTrace;
    for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
    {
        // Both channels widen one shared envelope.
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, startSample), numSamples);
        t.minSample[column] = std::min (t.minSample[column], range.getStart());
        t.maxSample[column] = std::max (t.maxSample[column], range.getEnd());
    }
    t.truePeakDb[column] = std::max (t.truePeakDb[column], (float) toDecibels (chunkPeak));
    // The short-term loudness is read where a piece of the signal as it was fed ends.
    if (endsChunk)
    {
        const auto st = loudness.shortTermLufs();
        // A reading that is not finite leaves the column as it was.
        if (std::isfinite (st))
            t.shortTermLufs[column] = std::max (t.shortTermLufs[column], (float) std::max (-100.0, st));
    }
    position += numSamples;
}
