/*
 * Opens FLAC, Ogg Vorbis and Opus files through libsndfile and hands their audio out as 32-bit
 * float. The static open settles the stream's length and, for FLAC, proves that the end decodes
 * before it returns a reader. Reads then decode chunks into the interleaved buffer, which
 * deinterleave spreads over the destination channels. The reader's position must match
 * libsndfile's own read position, so whatever moves the handle during open has to bring it back to
 * frame 0.
 */
#include "render/SndfileReader.h"

#include "render/AudioFileFormats.h"

#include <sndfile.h>

namespace
{
constexpr int kChunkFrames = 4096;

// Called before isReadCodec has judged the stream, so whatever is neither FLAC nor Opus gets the
// Vorbis name; open discards a reader whose codec is not accepted.
juce::String formatNameOf (const SF_INFO& info)
{
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return "FLAC";
    return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Opus" : "Ogg Vorbis";
}

bool isReadCodec (const SF_INFO& info)
{
    const auto type = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
    if (type == SF_FORMAT_FLAC)
        return sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24;
    return type == SF_FORMAT_OGG && (sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS);
}

int losslessBitsOf (const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        default: return 0;
    }
}

// The frames a stream decodes to, counted (a FLAC stream may leave its length unstated).
sf_count_t countFrames (SNDFILE* handle, int channels)
{
    std::vector<float> chunk ((size_t) kChunkFrames * (size_t) std::max (1, channels));
    sf_count_t frames = 0;
    // 10000 frames come in as 4096, 4096 and 1808, and the next read returns 0. The handle is left
    // at the end of the stream, so the caller has to rewind it.
    for (sf_count_t got; (got = sf_readf_float (handle, chunk.data(), kChunkFrames)) > 0;)
        frames += got;
    return frames;
}

// Whether the last sample the header states decodes: a FLAC file cut short has frames
// missing at its end (or a broken last frame) and cannot seek there.
bool lastSampleDecodes (SNDFILE* handle, const SF_INFO& info)
{
    std::vector<float> frame ((size_t) std::max (1, info.channels));
    // Needs info.frames of at least 1. For 48000 frames it seeks to 47999 and reads one frame,
    // which also moves the handle away from the start.
    return sf_seek (handle, info.frames - 1, SEEK_SET) == info.frames - 1 && sf_readf_float (handle, frame.data(), 1) == 1;
}
} // namespace

void CompressedReader::deinterleave (const float* source, int frames, int* const* destChannels, int numDestChannels,
                                     int destOffset) const noexcept
{
    const auto stride = (int) numChannels;
    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destChannels[c] == nullptr)
            continue;
        // The framework passes int pointers even to float readers; usesFloatingPointData, set in
        // open, says that the 32 bits hold floats.
        auto* dest = reinterpret_cast<float*> (destChannels[c]) + destOffset;
        // Destination channels beyond the stream's repeat its last one: with a mono stream, c = 1
        // gives min (1, 0) = 0, so both sides of a stereo buffer get the same samples.
        const auto from = std::min (c, stride - 1);
        for (int i = 0; i < frames; ++i)
            dest[i] = source[i * stride + from];
    }
}

std::unique_ptr<SndfileReader> SndfileReader::open (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    const auto isFlac = AudioContainer::containerOf (file) == Container::flac;
    SF_INFO info {};
    auto* handle = sf_open (path.toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
    {
        error = path + (isFlac ? ": not a readable FLAC stream (damaged, or no audio in it)" : ": not a readable Ogg Vorbis or Opus stream (damaged, or no audio in it)");
        return {};
    }
    // The reader owns the handle from here on, so each early return below closes it through the
    // destructor. The private constructor is out of reach for std::make_unique.
    std::unique_ptr<SndfileReader> reader (new SndfileReader (handle, file, formatNameOf (info)));
    if (! isReadCodec (info))
    {
        error = path + ": this " + (isFlac ? juce::String ("FLAC sample format") : juce::String ("Ogg codec"))
              + " is not read (" + juce::String (AudioFileFormats::kReadFormats) + " are)";
        return {};
    }
    if (isFlac && (info.frames == 0 || info.frames == SF_COUNT_MAX))
    {
        info.frames = countFrames (handle, info.channels); // a stream that does not state its length
        // Counting ran to the end of the stream, while a new reader's position says 0.
        if (sf_seek (handle, 0, SEEK_SET) != 0)
            info.frames = 0;
    }
    // libsndfile finds an Ogg stream's length in its last page; without one the stream was cut off.
    if (info.frames == SF_COUNT_MAX)
    {
        error = path + ": the Ogg stream stops before its end (truncated?)";
        return {};
    }
    // An empty stream has no last sample to seek to, so it skips the check.
    if (isFlac && info.frames > 0)
    {
        if (! lastSampleDecodes (handle, info))
        {
            error = path + ": the FLAC stream stops before the " + juce::String ((juce::int64) info.frames)
                  + " samples its header states (truncated or damaged?)";
            return {};
        }
        // The check left the handle behind the last frame. Without this rewind the first read at
        // sample 0 would see a matching position, skip its seek and decode from the wrong place.
        if (sf_seek (handle, 0, SEEK_SET) != 0)
        {
            error = path + ": cannot seek in the FLAC stream";
            return {};
        }
    }
    reader->sampleRate = info.samplerate;
    reader->numChannels = (unsigned int) std::max (0, info.channels);
    reader->lengthInSamples = info.frames;
    // Describes the samples handed out, not the file: a 16-bit FLAC also reads as 32-bit float,
    // and its own depth is kept in losslessBits.
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    reader->losslessBits = losslessBitsOf (info);
    // Room for one full chunk, the most readSamples asks for at a time, so reading never resizes
    // it.
    reader->interleaved.resize ((size_t) kChunkFrames * (size_t) std::max (1, info.channels));
    return reader;
}

// The base class gets no input stream, because libsndfile opens and reads the file itself.
SndfileReader::SndfileReader (sf_private_tag* handle, const juce::File& file, const juce::String& name)
    : CompressedReader (nullptr, name), sndfile (handle), source (file)
{
}

SndfileReader::~SndfileReader() { sf_close (sndfile); }

bool SndfileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                 juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the destination when the request runs past the stated length and lowers numSamples to
    // what is left: 1000 samples asked for 400 before the end become 400. A start beyond the end
    // makes it negative, hence the test below.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;
    // Consecutive reads carry on where the last one stopped and need no seek.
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
        const auto want = std::min (kChunkFrames, numSamples - done);
        const auto got = (int) sf_readf_float (sndfile, interleaved.data(), want);
        if (got > 0)
            deinterleave (interleaved.data(), got, destChannels, numDestChannels, startOffsetInDestBuffer + done);
        // Advanced before the short read is tested, so the error names the sample where decoding
        // stopped. The frames decoded up to there have already been delivered.
        position += std::max (0, got);
        done += std::max (0, got);
        // numSamples was trimmed to the stated length above, so a short read here is not the
        // ordinary end of the file but missing or undecodable audio.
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
