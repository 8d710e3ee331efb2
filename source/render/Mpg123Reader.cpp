/*
 * Decodes MPEG audio through libmpg123, after refusing streams that prove cut short or mostly
 * unreadable. `open` sets the output format, opens the path, scans the stream for an exact length,
 * compares that with what the first frame states, and rewinds. `readSamples` then decodes forward
 * in chunks, with `position` mirroring the decoder's place so that consecutive reads need no seek.
 * The reader owns the decoder handle and frees it in its destructor.
 */
#include "render/Mpg123Reader.h"

#include "render/AudioFileFormats.h"

#include <mpg123.h>

#include <cstring>
#include <optional>

namespace
{
// Upper bound for one decoder call; `interleaved` is sized to it, so `readSamples` must not ask
// for more at once.
constexpr int kChunkFrames = 4096;
// The largest Layer III frame (320 kbit/s at 32 kHz) is 1441 bytes.
constexpr juce::int64 kLargestFrameBytes = 1441;

// The stream's length in bytes as its first frame states it, counting that frame: LAME's
// and ffmpeg's Xing/Info frame (after the side information), or Fraunhofer's VBRI frame.
std::optional<juce::int64> statedStreamBytes (const juce::File& file, juce::int64 start)
{
    juce::FileInputStream in (file);
    unsigned char frame[64] = {};
    if (! in.openedOk() || ! in.setPosition (start) || in.read (frame, sizeof (frame)) != (int) sizeof (frame))
        return std::nullopt;
    const auto bigEndian = [&frame] (int at) {
        return (juce::int64) ((juce::uint32) frame[at] << 24 | (juce::uint32) frame[at + 1] << 16
                              | (juce::uint32) frame[at + 2] << 8 | frame[at + 3]);
    };
    const auto mpeg1 = ((frame[1] >> 3) & 3) == 3, mono = ((frame[3] >> 6) & 3) == 3;
    const auto xing = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (std::memcmp (frame + xing, "Xing", 4) == 0 || std::memcmp (frame + xing, "Info", 4) == 0)
    {
        // Bit 0 of the flags says a 4-byte frame count comes first, bit 1 that the byte count is
        // there. In MPEG-1 stereo the tag starts at 36, so with both set the byte count is read at
        // 36 + 8 + 4 = 48, inside the 64 bytes.
        const auto flags = bigEndian (xing + 4);
        if ((flags & 2) != 0)
            return bigEndian (xing + 8 + ((flags & 1) != 0 ? 4 : 0));
        return std::nullopt;
    }
    if (std::memcmp (frame + 36, "VBRI", 4) == 0)
        return bigEndian (36 + 10);
    return std::nullopt;
}
} // namespace

std::unique_ptr<Mpg123Reader> Mpg123Reader::open (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    const auto notMpeg = [&] (const juce::String& why) {
        error = path + ": " + why;
        return std::unique_ptr<Mpg123Reader>();
    };

    int status = MPG123_OK;
    auto* handle = mpg123_new (nullptr, &status);
    if (handle == nullptr)
        return notMpeg ("cannot start the MP3 decoder");
    // From here the reader owns the handle, so each early return below frees it.
    std::unique_ptr<Mpg123Reader> reader (new Mpg123Reader (handle, file));

    // Flags and formats are set before the stream is opened, because opening it settles the output
    // format. Gapless decoding leaves the encoder's delay and padding out of both the samples and
    // the lengths counted below.
    mpg123_param (handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Float output at the stream's own rate, whatever it is.
    mpg123_format_none (handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates (&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open (handle, path.toRawUTF8()) != MPG123_OK || mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK)
        return notMpeg ("not a readable MP3 stream (damaged, or no audio in it)");
    if (encoding != MPG123_ENC_FLOAT_32)
        return notMpeg ("the MP3 decoder cannot give float samples at " + juce::String (rate) + " Hz");
    reader->sampleRate = (double) rate;
    reader->numChannels = (unsigned int) channels;

    // A LAME/Xing info frame states the length; without one the first length is an estimate.
    const auto stated = (juce::int64) mpg123_length (handle);
    long encoderDelay = -1;
    double ignored = 0.0;
    mpg123_getstate (handle, MPG123_ENC_DELAY, &encoderDelay, &ignored);
    if (mpg123_scan (handle) != MPG123_OK)
        return notMpeg ("not a readable MP3 stream (damaged?)");
    const auto counted = (juce::int64) mpg123_length (handle);
    const auto frames = (juce::int64) mpg123_framelength (handle);
    if (counted <= 0 || frames <= 0)
        return notMpeg ("holds no audio");
    // A delay of -1 means that no info tag gave one, so `stated` may be an estimate and a shorter
    // count proves nothing.
    if (encoderDelay >= 0 && counted < stated)
        return notMpeg ("its header states " + juce::String (stated) + " samples, the stream holds "
                        + juce::String (counted) + " (truncated or damaged?)");
    // A cut inside the last frame loses no sample when that frame holds only the encoder's
    // padding, but the stated byte count still shows it.
    const auto streamStart = AudioContainer::id3v2Bytes (file);
    // Both sides count from the first frame, hence the leading tag's bytes come off the file size.
    // Data after the stream only makes the file larger and cannot trip this test.
    if (const auto statedBytes = statedStreamBytes (file, streamStart);
        statedBytes.has_value() && file.getSize() - streamStart < *statedBytes)
        return notMpeg ("its info frame states " + juce::String (*statedBytes) + " bytes of MP3 stream, the file holds "
                        + juce::String (file.getSize() - streamStart) + " (truncated?)");
    // Frames found among data that is mostly something else: a header in front of noise.
    const auto audioBytes = file.getSize() - streamStart - 128;
    // Even if each frame had the largest size, together they must cover half the data: 100 frames
    // cover at most 144100 bytes, so 300000 bytes of data are refused.
    if (frames * kLargestFrameBytes < audioBytes / 2)
        return notMpeg ("only " + juce::String (frames) + " MPEG frames in " + juce::String (file.getSize())
                        + " bytes: not an MP3 stream past its first frames (damaged?)");

    reader->lengthInSamples = counted;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    reader->interleaved.resize ((size_t) kChunkFrames * (size_t) std::max (1, channels));
    // `position` starts at 0, so the decoder has to stand at sample 0 before the first read.
    if (mpg123_seek (handle, 0, SEEK_SET) != 0)
        return notMpeg ("cannot seek in the MP3 stream");
    return reader;
}

Mpg123Reader::Mpg123Reader (mpg123_handle_struct* handle, const juce::File& file)
    : CompressedReader (nullptr, "MP3"), decoder (handle), source (file)
{
}

// The decoder can announce a format equal to the current one, so the announcement alone does not
// prove a change.
bool Mpg123Reader::sameFormat() const
{
    long rate = 0;
    int channels = 0, encoding = 0;
    return mpg123_getformat (decoder, &rate, &channels, &encoding) == MPG123_OK && (double) rate == sampleRate
        && channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
}

Mpg123Reader::~Mpg123Reader()
{
    mpg123_close (decoder);
    mpg123_delete (decoder);
}

bool Mpg123Reader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the part past the end and shortens `numSamples` to what exists: 512 asked for at
    // sample 9900 of 10000 leaves 100 to decode.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;
    if (startSampleInFile != position)
    {
        if (mpg123_seek (decoder, (off_t) startSampleInFile, SEEK_SET) != (off_t) startSampleInFile)
        {
            decodeError = source.getFullPathName() + ": cannot seek to sample " + juce::String (startSampleInFile);
            return false;
        }
        position = startSampleInFile;
    }
    const auto frameBytes = sizeof (float) * numChannels;
    for (int done = 0; done < numSamples;)
    {
        const auto want = std::min (kChunkFrames, numSamples - done);
        size_t bytes = 0;
        const auto result = mpg123_read (decoder, reinterpret_cast<unsigned char*> (interleaved.data()),
                                         (size_t) want * frameBytes, &bytes);
        const auto got = (int) (bytes / frameBytes);
        // Samples are stored before the result is looked at, as a call may return some along with
        // a new-format or end status.
        if (got > 0)
            deinterleave (interleaved.data(), got, destChannels, numDestChannels, startOffsetInDestBuffer + done);
        position += got;
        done += got;
        if (result == MPG123_NEW_FORMAT && sameFormat())
            continue;
        if (result == MPG123_NEW_FORMAT)
        {
            decodeError = source.getFullPathName() + ": the MP3 stream changes its rate or channels at sample "
                        + juce::String (position) + " (joined files?)";
            return false;
        }
        // Reaching the end is fine once the request is filled. If the decoder runs dry earlier,
        // the next pass gets nothing and fails, so missing audio is reported and not passed on as
        // a full block.
        if ((result != MPG123_OK && result != MPG123_DONE) || (got == 0 && done < numSamples))
        {
            decodeError = source.getFullPathName() + ": the MP3 stream cannot be decoded past sample "
                        + juce::String (position) + " of " + juce::String (lengthInSamples) + " (damaged?)";
            return false;
        }
    }
    return true;
}
