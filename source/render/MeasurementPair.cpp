/*
 * Feeds a render's input and output to their two measurements in step. addInput queues frames, and
 * addOutput takes as many from the queue as it brings and measures both signals over the same
 * frames. If the output has more frames than are waiting, or the two positions differ, the queue
 * is flushed and each signal is measured alone until the next prepare.
 */
#include "render/MeasurementPair.h"

#include "render/SideBySideLevels.h"

void MeasurementPair::prepare (int numChannels, int largestLead)
{
    queue.setSize (std::max (1, numChannels), 2 * std::max (1, largestLead));
    head = tail = 0;
    inputPieceEnds.clear();
    apart = false;
}

void MeasurementPair::addInput (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;
    if (apart)
    {
        input.process (buffer, startSample, numSamples);
        return;
    }
    if (tail + numSamples > queue.getNumSamples())
    {
        // Move the waiting frames to the front; grow only if the input ran further ahead than said.
        for (int c = 0; c < queue.getNumChannels(); ++c)
            std::copy (queue.getReadPointer (c, head), queue.getReadPointer (c, tail), queue.getWritePointer (c));
        tail -= head;
        head = 0;
        if (tail + numSamples > queue.getNumSamples())
            queue.setSize (queue.getNumChannels(), 2 * (tail + numSamples), true);
    }
    for (int c = 0; c < queue.getNumChannels(); ++c)
        queue.copyFrom (c, tail, buffer, std::min (c, buffer.getNumChannels() - 1), startSample, numSamples);
    tail += numSamples;
    // input.position belongs to the frame at head, so this is an absolute position that stays
    // right when the queue is moved: position 1000 with 992 frames waiting gives 1992.
    if (input.traced)
        inputPieceEnds.push_back (input.position + (tail - head));
}

void MeasurementPair::addOutput (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;
    if (! apart && (tail - head < numSamples || input.position != output.position))
    {
        jassertfalse; // the output never runs ahead of its input in a render
        // Set before the flush and not undone by it: later input goes straight to its measurement,
        // in order, because the flush leaves the queue empty.
        apart = true;
        measureQueuedInputAlone();
    }
    if (apart)
        output.process (buffer, startSample, numSamples);
    else
        measureTogether (buffer, startSample, numSamples);
}

void MeasurementPair::measureQueuedInputAlone()
{
    for (const auto end : inputPieceEnds)
    {
        const auto n = (int) (end - input.position);
        input.process (queue, head, n);
        head += n;
    }
    // Without a trace no ends were recorded, so this measures the whole queue; with one, the loop
    // has already reached tail.
    input.process (queue, head, tail - head);
    head = tail = 0;
    inputPieceEnds.clear();
}

void MeasurementPair::measureTogether (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // Each pass takes the longest piece that crosses no boundary. At position 1000 with 512
    // samples, a column end at 1200 and an input piece end at 1100, the first piece is 100
    // samples. The lower limit of 1 keeps the loop moving.
    while (numSamples > 0)
    {
        // Both are at the same frame, so their columns end together; the input's and the
        // output's own pieces end where each was fed.
        auto piece = numSamples;
        const auto position = output.position;
        const auto columnEnd = output.columnEnd();
        if (input.traced || output.traced)
            piece = (int) juce::jlimit<juce::int64> (1, piece, columnEnd - position);
        if (! inputPieceEnds.empty())
            piece = (int) juce::jlimit<juce::int64> (1, piece, inputPieceEnds.front() - position);

        const SideBySideLevels::Signal in { input.loudness, input.levels, queue, head };
        const SideBySideLevels::Signal out { output.loudness, output.levels, buffer, startSample };
        // When the shared loop does not take the pair, each signal's levels are measured
        // separately over the same piece.
        if (! SideBySideLevels::process (in, out, piece))
        {
            input.measureLevels (queue, head, piece);
            output.measureLevels (buffer, startSample, piece);
        }

        const auto end = position + piece;
        // Worked out once, before the pop below, because both the input's trace and the pop depend
        // on it.
        const auto endsInputPiece = ! inputPieceEnds.empty() && inputPieceEnds.front() == end;
        if (input.traced)
            input.traceChunk (queue, head, piece, end == columnEnd || endsInputPiece);
        else
            input.measurePeak (queue, head, piece);
        if (output.traced)
            output.traceChunk (buffer, startSample, piece, end == columnEnd || piece == numSamples);
        else
            output.measurePeak (buffer, startSample, piece);
        if (endsInputPiece)
            inputPieceEnds.pop_front();

        head += piece;
        startSample += piece;
        numSamples -= piece;
    }
    // An emptied queue starts again at the front, which gives the next input the full room without
    // moving any frames.
    if (head == tail)
        head = tail = 0;
}
