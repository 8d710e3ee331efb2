#include "render/SndfileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kChunkFrames = 4096;

// LAME fills some tables of its own the first time an encoder starts (at the first write);
// -j renders start encoders on several threads at once.
std::mutex& encoderStart()
{
    static std::mutex m;
    return m;
}

// Podcast defaults. MP3 at a constant rate: players and hosts compute the duration and
// seek from it reliably, which some still do not for variable-rate files; 128 kbit/s for
// a mono voice and 192 kbit/s for stereo keep sibilants clean. Vorbis at quality 0.5
// (about 80 kbit/s mono); Opus at 48 kbit/s per channel, well above what speech needs.
constexpr int kMp3MonoKbps = 128, kMp3StereoKbps = 192;
constexpr int kMp3LowRateVbrQuality = 2;
constexpr double kVorbisQuality = 0.5;
constexpr int kOpusBitsPerSecondPerChannel = 48000;

bool holdsRate (OutputCodec codec, double rate)
{
    const auto r = (int) rate;
    if ((double) r != rate)
        return false;
    if (codec == OutputCodec::opus)
        return r == 12000 || r == 16000 || r == 24000 || r == 48000;
    if (codec == OutputCodec::mp3)
        return r == 11025 || r == 12000 || r == 16000 || r == 22050 || r == 24000 || r == 32000 || r == 44100
            || r == 48000;
    if (codec == OutputCodec::flac)
        return r <= 655350; // STREAMINFO's 20 bits, in steps of 10 Hz above 65535
    return r <= 192000;
}

// The rates Opus and MP3 files hold, in order; Vorbis and FLAC hold every rate up to their top.
std::vector<int> heldRates (OutputCodec codec)
{
    if (codec == OutputCodec::opus)
        return { 12000, 16000, 24000, 48000 };
    if (codec == OutputCodec::mp3)
        return { 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
    return {};
}

juce::String ratesOf (OutputCodec codec)
{
    if (codec == OutputCodec::opus)
        return "Opus holds 12, 16, 24 or 48 kHz audio: --rate 48000, or leave out --rate";
    if (codec == OutputCodec::mp3)
        return "MP3 holds 11.025, 12, 16, 22.05, 24, 32, 44.1 or 48 kHz audio: --rate 48000, or leave out --rate";
    if (codec == OutputCodec::flac)
        return "FLAC holds audio up to 655.35 kHz";
    return "Ogg Vorbis holds audio up to 192 kHz";
}

int formatCode (OutputCodec codec)
{
    switch (codec)
    {
        case OutputCodec::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case OutputCodec::opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case OutputCodec::flac: return SF_FORMAT_FLAC;
        case OutputCodec::vorbis:
        case OutputCodec::pcm:
        case OutputCodec::unknown: break;
    }
    return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
}

// libsndfile chooses quality through one "compression level" from 0 (best) to 1.
// Its LAME bit rate is top - level * (top - bottom) kbit/s (truncated), with top and bottom
// those of the MPEG version the rate needs; its Vorbis quality is 1 - level, its Opus bit
// rate ((1 - level) * 250000 + 6000) per channel.
double mp3Level (double sampleRate, int kbps)
{
    const auto [bottom, top] = sampleRate >= 32000.0 ? std::pair (32.0, 320.0)
                             : sampleRate >= 16000.0 ? std::pair (8.0, 160.0)
                                                     : std::pair (8.0, 64.0);
    return juce::jlimit (0.0, 1.0, (top - kbps - 0.25) / (top - bottom)); // a quarter above, so truncation keeps it
}

// Below 32 kHz LAME's constant-rate frames are often too small for the info frame that
// makes the file gapless, so the default there is variable.
int mp3VbrQuality (double rate, const LossyEncoding& e)
{
    return e.mp3VbrQuality < 0 && e.mp3Kbps == 0 && rate < 32000.0 ? kMp3LowRateVbrQuality : e.mp3VbrQuality;
}

bool configure (SNDFILE* f, OutputCodec codec, double rate, int channels, const LossyEncoding& e,
                juce::String& description)
{
    if (codec == OutputCodec::flac)
        return true; // libsndfile's default FLAC compression (level 5)
    double level = 0.0;
    const auto vbrQuality = codec == OutputCodec::mp3 ? mp3VbrQuality (rate, e) : -1;
    if (codec == OutputCodec::mp3)
    {
        if (vbrQuality >= 0)
        {
            level = vbrQuality / 10.0;
            description = "MP3 VBR quality V" + juce::String (vbrQuality);
        }
        else
        {
            const auto kbps = SndfileWriter::mp3ConstantKbps (rate, channels, e);
            level = mp3Level (rate, kbps);
            description = "MP3 " + juce::String (kbps) + " kbit/s CBR";
        }
    }
    else if (codec == OutputCodec::vorbis)
    {
        level = 1.0 - kVorbisQuality;
        description = "Ogg Vorbis quality " + juce::String (kVorbisQuality, 1);
    }
    else
    {
        level = 1.0 - (kOpusBitsPerSecondPerChannel - 6000) / 250000.0;
        description = "Opus " + juce::String (kOpusBitsPerSecondPerChannel * channels / 1000) + " kbit/s";
    }
    if (sf_command (f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) != SF_TRUE)
        return false;
    // The level first: setting the mode reinterprets the level already set.
    int mode = vbrQuality >= 0 ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
    return codec != OutputCodec::mp3 || sf_command (f, SFC_SET_BITRATE_MODE, &mode, sizeof (mode)) == SF_TRUE;
}

// libsndfile's view of the output file: every position shifted by `offset`, so that it
// writes the MP3 stream (and seeks back to its start for LAME's info frame) after an
// ID3v2 tag of ours, which it never sees. LAME's own tags are ID3v1 for short texts
// and take them as Latin-1; this one is ID3v2.4 in UTF-8.
struct OffsetFile
{
    static OffsetOutputFile& of (void* user) { return *static_cast<OffsetOutputFile*> (user); }
    static sf_count_t length (void* user)
    {
        struct stat st
        {
        };
        return fstat (of (user).fd, &st) == 0 ? (sf_count_t) (st.st_size - of (user).offset) : -1;
    }
    static sf_count_t seek (sf_count_t position, int whence, void* user)
    {
        auto& f = of (user);
        const auto at = lseek (f.fd, (off_t) (whence == SEEK_SET ? position + f.offset : position), whence);
        return at < 0 ? -1 : (sf_count_t) (at - f.offset);
    }
    static sf_count_t read (void* data, sf_count_t count, void* user)
    {
        const auto got = ::read (of (user).fd, data, (size_t) count);
        return got < 0 ? 0 : (sf_count_t) got;
    }
    static sf_count_t write (const void* data, sf_count_t count, void* user)
    {
        sf_count_t done = 0;
        while (done < count)
        {
            const auto put = ::write (of (user).fd, static_cast<const char*> (data) + done, (size_t) (count - done));
            if (put <= 0)
                break;
            done += put;
        }
        return done;
    }
    static sf_count_t tell (void* user) { return seek (0, SEEK_CUR, user); }
};

const std::pair<const char*, int> kTagTypes[] = { { AudioTags::kTitle, SF_STR_TITLE },
                                                  { AudioTags::kArtist, SF_STR_ARTIST },
                                                  { AudioTags::kAlbum, SF_STR_ALBUM },
                                                  { AudioTags::kComment, SF_STR_COMMENT },
                                                  { AudioTags::kDate, SF_STR_DATE },
                                                  { AudioTags::kTrack, SF_STR_TRACKNUMBER },
                                                  { AudioTags::kGenre, SF_STR_GENRE } };
} // namespace

double SndfileWriter::defaultRate (OutputCodec codec, double inputRate)
{
    if (codec == OutputCodec::pcm || codec == OutputCodec::unknown || holdsRate (codec, inputRate))
        return inputRate;
    for (const auto r : heldRates (codec))
        if (r >= inputRate)
            return r;
    // Above the highest: the highest of the input's family (44.1 or 48 kHz multiples).
    const auto cdFamily = std::fmod (inputRate, 11025.0) == 0.0;
    switch (codec)
    {
        case OutputCodec::mp3: return cdFamily ? 44100 : 48000;
        case OutputCodec::vorbis: return cdFamily ? 176400 : 192000;
        case OutputCodec::flac: return cdFamily ? 352800 : 384000;
        case OutputCodec::opus:
        case OutputCodec::pcm:
        case OutputCodec::unknown: break;
    }
    return 48000;
}

std::unique_ptr<SndfileWriter> SndfileWriter::create (const juce::File& file, OutputCodec codec, double rate,
                                                      int channels, int flacBits, const LossyEncoding& encoding,
                                                      const juce::StringPairArray& tags, juce::String& error)
{
    if (! holdsRate (codec, rate))
    {
        error = file.getFullPathName() + ": cannot write " + juce::String (rate) + " Hz audio (" + ratesOf (codec)
              + ")";
        return {};
    }
    const std::scoped_lock lock (encoderStart());
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = channels;
    info.format = formatCode (codec) | (codec != OutputCodec::flac ? 0 : flacBits <= 16 ? SF_FORMAT_PCM_16
                                                                                        : SF_FORMAT_PCM_24);
    const auto cannotWrite = [&] (const juce::String& why) {
        error = file.getFullPathName() + ": cannot write " + AudioFileFormats::codecName (codec) + ": " + why;
        return std::unique_ptr<SndfileWriter>();
    };

    std::unique_ptr<SndfileWriter> writer (new SndfileWriter (AudioFileFormats::codecName (codec), rate, channels,
                                                              codec != OutputCodec::flac));
    if (codec == OutputCodec::mp3)
    {
        auto& out = writer->offsetFile;
        out.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out.fd < 0)
            return cannotWrite (std::strerror (errno));
        const auto id3 = AudioTags::id3v2Tag (tags);
        out.offset = (juce::int64) id3.getSize();
        if (OffsetFile::write (id3.getData(), (sf_count_t) out.offset, &out) != (sf_count_t) out.offset)
            return cannotWrite ("the ID3 tag cannot be written");
        SF_VIRTUAL_IO io { OffsetFile::length, OffsetFile::seek, OffsetFile::read, OffsetFile::write, OffsetFile::tell };
        writer->sndfile = sf_open_virtual (&io, SFM_WRITE, &info, &out);
    }
    else
        writer->sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (writer->sndfile == nullptr)
        return cannotWrite (sf_strerror (nullptr));

    // Tags go first: Vorbis, Opus and FLAC write their comment header before any audio.
    if (codec != OutputCodec::mp3)
        for (const auto& [key, type] : kTagTypes)
            if (const auto value = tags.getValue (key, {}); value.isNotEmpty())
                sf_set_string (writer->sndfile, type, value.toRawUTF8());

    if (! configure (writer->sndfile, codec, rate, channels, encoding, writer->settings))
    {
        error = file.getFullPathName() + ": the " + AudioFileFormats::codecName (codec)
              + " encoder refused its settings";
        return {};
    }
    return writer;
}

int SndfileWriter::mp3ConstantKbps (double rate, int channels, const LossyEncoding& e)
{
    if (mp3VbrQuality (rate, e) >= 0)
        return 0;
    return e.mp3Kbps > 0 ? e.mp3Kbps : (channels == 1 ? kMp3MonoKbps : kMp3StereoKbps);
}

SndfileWriter::SndfileWriter (const juce::String& name, double rate, int channels, bool floatSamples)
    : juce::AudioFormatWriter (nullptr, name, rate, (unsigned int) channels, 32),
      interleaved ((size_t) kChunkFrames * (size_t) channels)
{
    usesFloatingPointData = floatSamples;
}

SndfileWriter::~SndfileWriter()
{
    if (sndfile != nullptr)
        sf_close (sndfile);
    if (offsetFile.fd >= 0)
        ::close (offsetFile.fd);
}

bool SndfileWriter::write (const int** samplesToWrite, int numSamples)
{
    const auto channels = (int) numChannels;
    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (kChunkFrames, numSamples - done);
        // Float samples as they are; integers left-justified in 32 bits, as libsndfile takes them too.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                interleaved[(size_t) (i * channels + c)] = samplesToWrite[c][done + i];
        std::unique_lock<std::mutex> lock;
        if (! started)
            lock = std::unique_lock (encoderStart());
        started = true;
        const auto written = usesFloatingPointData
                               ? sf_writef_float (sndfile, reinterpret_cast<const float*> (interleaved.data()), count)
                               : sf_writef_int (sndfile, interleaved.data(), count);
        if (written != count)
            return false;
        done += count;
    }
    return true;
}
