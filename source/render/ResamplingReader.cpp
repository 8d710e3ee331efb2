/*
 * Feeds an audio reader through soxr block by block and keeps the resampled output in a queue per
 * channel, from which reads are served. A read that starts at the queue's front carries straight
 * on; one elsewhere clears soxr and runs it forward to the wanted sample first. The queue's front,
 * the fill count, the input position and the used part of the input block describe one stream
 * together, so a restart has to reset them all along with soxr. A read error of the source is kept
 * in decodeError and makes later reads fail too.
 */
#include "render/ResamplingReader.h"

#include <soxr.h>

#include <numeric>

namespace
{
constexpr int kInputBlock = 8192;
// Input fed before a restarted read's first sample: several times the longest filter
// soxr designs at this quality (about 1600 input samples between the common rates).
constexpr juce::int64 kSettleSamples = 16384;
// Room for the largest read (65536) and what soxr gives per call; it takes less input when full.
constexpr int kQueueSpare = 1 << 18;

// A wrapped CompressedReader already knows its figure, so it is passed on; otherwise integer
// samples count with their bit depth and float samples as 0.
int losslessBitsOf (const juce::AudioFormatReader& reader)
{
    if (const auto* compressed = dynamic_cast<const CompressedReader*> (&reader))
        return compressed->losslessBits;
    return reader.usesFloatingPointData ? 0 : (int) reader.bitsPerSample;
}
} // namespace

const char* const ResamplingReader::kQuality = "soxr very high quality (28-bit, linear phase)";

ResamplingReader::ResamplingReader (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file,
                                    double outputRate)
    : CompressedReader (nullptr, reader->getFormatName()), source (std::move (reader)), inputFile (file)
{
    sampleRate = outputRate;
    numChannels = source->numChannels;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    losslessBits = losslessBitsOf (*source);
    metadataValues = source->metadataValues;
    // Rounded to the nearest sample: 100000 samples at 44100 Hz become 108843.5 at 48000 Hz, so
    // 108844. The last one may have no resampled sample behind it; readSamples fills it with zero.
    lengthInSamples = (juce::int64) std::llround ((long double) source->lengthInSamples * outputRate / source->sampleRate);

    // From 44100 to 48000 Hz the divisor is 300, so the periods are 147 and 160: input sample 147
    // and output sample 160 lie at the same instant.
    const auto from = (juce::int64) std::llround (source->sampleRate), to = (juce::int64) std::llround (outputRate);
    const auto common = std::max<juce::int64> (1, std::gcd (from, to));
    inputPeriod = from / common;
    outputPeriod = to / common;

    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    soxr_error_t error = nullptr;
    resampler = soxr_create (source->sampleRate, outputRate, numChannels, &error, &io, &quality, nullptr);
    // The constructor cannot return a failure, so the reader stays without a resampler and
    // readSamples refuses to read.
    if (error != nullptr)
    {
        decodeError = file.getFullPathName() + ": cannot resample to " + juce::String (outputRate) + " Hz (" + error + ")";
        resampler = nullptr;
    }
    inputBlock.setSize ((int) numChannels, kInputBlock);
    queue.assign (numChannels, std::vector<float> ((size_t) kQueueSpare));
}

ResamplingReader::~ResamplingReader()
{
    if (resampler != nullptr)
        soxr_delete (resampler);
}

bool ResamplingReader::restartAt (juce::int64 outputSample)
{
    // Both rates meet on whole samples every `inputPeriod` input samples.
    const auto wanted = (juce::int64) ((long double) outputSample * inputPeriod / outputPeriod) - kSettleSamples;
    // From 44100 to 48000 Hz, output sample 480000 is input sample 441000; less the settling that
    // is 424616, rounded down to 2888 periods: input 424536, output 462080. The 17920 output
    // samples up to the wanted one are made and thrown away.
    const auto start = std::max<juce::int64> (0, wanted / inputPeriod) * inputPeriod;
    soxr_clear (resampler);
    inputPosition = start;
    blockLength = blockUsed = 0;
    flushed = false;
    queued = 0;
    queueStart = start / inputPeriod * outputPeriod;
    while (queueStart + queued < outputSample)
    {
        const auto drop = (int) std::min<juce::int64> (queued, outputSample - queueStart);
        dropFromQueue (drop);
        // The input ending before the wanted sample is no failure: the queue is empty then and the
        // read gets zeros. Only a decode error returns false.
        if (queueStart + queued < outputSample && ! resampleMore())
            return decodeError.isEmpty();
    }
    dropFromQueue ((int) (outputSample - queueStart));
    return true;
}

// The rest moves to the front, so the samples in use always begin at index 0 and queueStart names
// the output sample there.
void ResamplingReader::dropFromQueue (int count)
{
    count = juce::jlimit (0, queued, count);
    for (auto& channel : queue)
        std::copy (channel.begin() + count, channel.begin() + queued, channel.begin());
    queued -= count;
    queueStart += count;
}

// One call of soxr. True may come with nothing added to the queue, while the filter fills, so
// callers loop on the queue's length.
bool ResamplingReader::resampleMore()
{
    if (flushed)
        return false;
    // A new block is read only when soxr has used up the last one; it may leave part of a block
    // when the queue has little room.
    if (blockUsed == blockLength && inputPosition < source->lengthInSamples)
    {
        blockLength = (int) std::min<juce::int64> (kInputBlock, source->lengthInSamples - inputPosition);
        blockUsed = 0;
        if (! source->read (&inputBlock, 0, blockLength, inputPosition, true, numChannels > 1))
        {
            const auto* compressed = dynamic_cast<const CompressedReader*> (source.get());
            decodeError = compressed != nullptr && compressed->decodeError.isNotEmpty()
                            ? compressed->decodeError
                            : inputFile.getFullPathName() + ": read error at sample " + juce::String (inputPosition);
            return false;
        }
        inputPosition += blockLength;
    }
    // Pointers for two channels, so the source may have no more than two.
    const float* in[2] = {};
    float* out[2] = {};
    for (unsigned int c = 0; c < numChannels; ++c)
    {
        in[c] = inputBlock.getReadPointer ((int) c, blockUsed);
        out[c] = queue[c].data() + queued;
    }
    const auto room = (size_t) (kQueueSpare - queued);
    size_t used = 0, made = 0;
    const auto atEnd = blockUsed == blockLength; // every input sample fed: flush the filter's tail
    soxr_process (resampler, atEnd ? nullptr : in, atEnd ? 0 : (size_t) (blockLength - blockUsed), &used, out, room, &made);
    blockUsed += (int) used;
    queued += (int) made;
    flushed = atEnd && made == 0;
    return ! flushed;
}

bool ResamplingReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;
    if (resampler == nullptr)
        return false;
    // Starting over costs the whole settling stretch, so it is done only when the read does not
    // continue the last one.
    if (startSampleInFile != queueStart && ! restartAt (startSampleInFile))
        return false;
    while (queued < numSamples && resampleMore())
    {
    }
    if (decodeError.isNotEmpty())
        return false;
    const auto available = std::min (queued, numSamples);
    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destChannels[c] == nullptr)
            continue;
        auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
        // Destination channels beyond the source's get its last channel, so a mono input fills
        // both sides.
        const auto& from = queue[(size_t) std::min (c, (int) numChannels - 1)];
        std::copy (from.begin(), from.begin() + available, dest);
        std::fill (dest + available, dest + numSamples, 0.0f); // the last sample or so of a rounded length
    }
    dropFromQueue (available);
    // Counts the zeros as read too, so the front stands right after this read and the next one in
    // order needs no restart.
    queueStart += numSamples - available;
    return true;
}
