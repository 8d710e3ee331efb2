/*
 * Decodes Ogg Vorbis and Opus through libsndfile and serves them as float samples through JUCE's
 * reader interface. open checks container, codec and length before it builds a reader; the reader
 * then owns the handle and closes it in its destructor. readSamples keeps track of the decoder's
 * position, seeks when a request does not follow on from it, and decodes chunk by chunk into one
 * interleaved buffer, which deinterleave spreads over the destination channels.
 */
#include "render/SndfileReader.h"

#include "render/AudioFileFormats.h"

#include <sndfile.h>

namespace
{
constexpr int kChunkFrames = 4096;

// Called after open has let through Vorbis and Opus only, so whatever is not Opus is Vorbis.
juce::String formatNameOf (const SF_INFO& info)
{
    return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Opus" : "Ogg Vorbis";
}
} // namespace

void CompressedReader::deinterleave (const float* source, int frames, int* const* destChannels, int numDestChannels,
                                     int destOffset) const noexcept
{
    const auto stride = (int) numChannels;
    for (int c = 0; c < numDestChannels; ++c)
    {
        // A null entry is a channel the caller does not want.
        if (destChannels[c] == nullptr)
            continue;
        // JUCE passes float data through int pointers when usesFloatingPointData is set, so the
        // bits are written as floats, not converted.
        auto* dest = reinterpret_cast<float*> (destChannels[c]) + destOffset;
        // Destination channels beyond the source's repeat its last one: a mono stream read into
        // two channels fills both.
        const auto from = std::min (c, stride - 1);
        for (int i = 0; i < frames; ++i)
            dest[i] = source[i * stride + from];
    }
}

std::unique_ptr<SndfileReader> SndfileReader::open (const juce::File& file, juce::String& error)
{
    SF_INFO info {};
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
    {
        error = file.getFullPathName() + ": not a readable Ogg Vorbis or Opus stream (damaged, or no audio in it)";
        return {};
    }
    const auto sub = info.format & SF_FORMAT_SUBMASK;
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG || ! (sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS))
    {
        // No reader owns the handle yet, so each rejection from here to the constructor call has
        // to close it by hand.
        sf_close (handle);
        error = file.getFullPathName() + ": this Ogg codec is not read (" + juce::String (AudioFileFormats::kReadFormats)
              + " are)";
        return {};
    }
    // libsndfile finds the length in the last page; without one the stream was cut off.
    if (info.frames == SF_COUNT_MAX)
    {
        sf_close (handle);
        error = file.getFullPathName() + ": the Ogg stream stops before its end (truncated?)";
        return {};
    }
    std::unique_ptr<SndfileReader> reader (new SndfileReader (handle, file, formatNameOf (info)));
    reader->sampleRate = info.samplerate;
    reader->numChannels = (unsigned int) std::max (0, info.channels);
    reader->lengthInSamples = info.frames;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    // Room for one full chunk of all channels; readSamples never asks the decoder for more than
    // that at once.
    reader->interleaved.resize ((size_t) kChunkFrames * (size_t) std::max (1, info.channels));

    const std::pair<int, const char*> tags[] = { { SF_STR_TITLE, AudioTags::kTitle },
                                                 { SF_STR_ARTIST, AudioTags::kArtist },
                                                 { SF_STR_ALBUM, AudioTags::kAlbum },
                                                 { SF_STR_COMMENT, AudioTags::kComment } };
    for (const auto& [type, key] : tags)
        if (const auto text = AudioTags::fromBytes (sf_get_string (handle, type), 4096); text.isNotEmpty())
            reader->metadataValues.set (key, text);
    return reader;
}

SndfileReader::SndfileReader (sf_private_tag* handle, const juce::File& file, const juce::String& name)
    : CompressedReader (nullptr, name), sndfile (handle), source (file)
{
}

SndfileReader::~SndfileReader() { sf_close (sndfile); }

bool SndfileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                 juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the destination when the request runs past the stated length and cuts numSamples,
    // taken by reference, to what is left. A request wholly past the end therefore succeeds with
    // silence.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;
    // Consecutive reads skip the seek and simply go on decoding.
    if (startSampleInFile != position)
    {
        if (sf_seek (sndfile, startSampleInFile, SEEK_SET) != startSampleInFile)
        {
            decodeError = source.getFullPathName() + ": cannot seek to sample " + juce::String (startSampleInFile);
            return false;
        }
        position = startSampleInFile;
    }
    for (int done = 0; done < numSamples;)
    {
        // A request for 10000 frames is decoded as 4096, 4096 and 1808.
        const auto want = std::min (kChunkFrames, numSamples - done);
        const auto got = (int) sf_readf_float (sndfile, interleaved.data(), want);
        if (got > 0)
            deinterleave (interleaved.data(), got, destChannels, numDestChannels, startOffsetInDestBuffer + done);
        // A negative count must not move the position backwards.
        position += std::max (0, got);
        done += std::max (0, got);
        // The request was already cut to the stated length, so a short count means the stream
        // broke off early. If 10000 frames are stated and the last chunk yields 808 of 1808, the
        // message names sample 9000. Frames decoded before the break stay in the destination, but
        // the read fails.
        if (got < want)
        {
            decodeError = source.getFullPathName() + ": the " + getFormatName() + " stream ends at sample "
                        + juce::String (position) + " of the " + juce::String (lengthInSamples)
                        + " it states (damaged or truncated?)";
            return false;
        }
    }
    return true;
}
