#include "render/SndfileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <mutex>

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
    return r <= 192000;
}

juce::String ratesOf (OutputCodec codec)
{
    if (codec == OutputCodec::opus)
        return "Opus holds 12, 16, 24 or 48 kHz audio; resample to 48 kHz or write .mp3 or .ogg";
    if (codec == OutputCodec::mp3)
        return "MP3 holds 11.025 to 48 kHz audio; resample to 48 kHz or write .ogg, .wav or .flac";
    return "Ogg Vorbis holds audio up to 192 kHz";
}

int formatCode (OutputCodec codec)
{
    switch (codec)
    {
        case OutputCodec::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case OutputCodec::opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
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
} // namespace

std::unique_ptr<SndfileWriter> SndfileWriter::create (const juce::File& file, OutputCodec codec, double rate,
                                                      int channels, const LossyEncoding& encoding,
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
    info.format = formatCode (codec);
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
    {
        error = file.getFullPathName() + ": cannot write " + AudioFileFormats::codecName (codec) + ": "
              + sf_strerror (nullptr);
        return {};
    }
    std::unique_ptr<SndfileWriter> writer (
        new SndfileWriter (handle, AudioFileFormats::codecName (codec), rate, channels));

    // Tags go first: LAME writes its ID3v2 tag and Vorbis/Opus their comment header before any audio.
    const std::pair<const char*, int> tagTypes[] = { { AudioTags::kTitle, SF_STR_TITLE },
                                                     { AudioTags::kArtist, SF_STR_ARTIST },
                                                     { AudioTags::kAlbum, SF_STR_ALBUM },
                                                     { AudioTags::kComment, SF_STR_COMMENT } };
    for (const auto& [key, type] : tagTypes)
        if (const auto value = tags.getValue (key, {}); value.isNotEmpty())
            sf_set_string (handle, type, value.toRawUTF8());

    if (! configure (handle, codec, rate, channels, encoding, writer->settings))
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

SndfileWriter::SndfileWriter (sf_private_tag* handle, const juce::String& name, double rate, int channels)
    : juce::AudioFormatWriter (nullptr, name, rate, (unsigned int) channels, 32), sndfile (handle), interleaved ((size_t) kChunkFrames * (size_t) channels)
{
    usesFloatingPointData = true;
}

SndfileWriter::~SndfileWriter() { sf_close (sndfile); }

bool SndfileWriter::write (const int** samplesToWrite, int numSamples)
{
    const auto channels = (int) numChannels;
    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (kChunkFrames, numSamples - done);
        for (int c = 0; c < channels; ++c)
        {
            const auto* source = reinterpret_cast<const float*> (samplesToWrite[c]) + done;
            for (int i = 0; i < count; ++i)
                interleaved[(size_t) (i * channels + c)] = source[i];
        }
        std::unique_lock<std::mutex> lock;
        if (! started)
            lock = std::unique_lock (encoderStart());
        started = true;
        if (sf_writef_float (sndfile, interleaved.data(), count) != count)
            return false;
        done += count;
    }
    return true;
}
