/*
 * Turns float buffers into audio files and files back into float buffers, with the container and
 * codec picked from the file's extension alone. Both directions pass through an interleaved
 * vector, because libsndfile works on interleaved frames while a JUCE buffer keeps its channels
 * apart. Tags stay keyed by libsndfile's SF_STR_ numbers, so a map given to the writer can be
 * compared directly with the one read back. Failures come back as values (false, an empty result,
 * -1 or an empty block) and the calling test has to check them.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sndfile.h>

#include <map>
#include <string>
#include <vector>

// MP3, Ogg Vorbis and Opus fixtures made and read with libsndfile itself, an oracle
// independent of the renderer's own readers and writer.
namespace LossyTestFiles
{
using Tags = std::map<int, std::string>; // SF_STR_TITLE... -> text

inline int formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("mp3"))
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (file.hasFileExtension ("opus"))
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    if (file.hasFileExtension ("ogg"))
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (file.hasFileExtension ("flac"))
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // Any other extension, or none, falls through to 16-bit WAV, so float samples are rounded to
    // that depth.
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

inline bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, int rate, const Tags& tags = {})
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = audio.getNumChannels();
    info.format = formatFor (file);
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    // Tags are set before the audio, since a format that keeps them in its header cannot take them
    // afterwards.
    for (const auto& [type, text] : tags)
        sf_set_string (f, type, text.c_str());
    const auto channels = audio.getNumChannels();
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    const auto written = sf_writef_float (f, interleaved.data(), audio.getNumSamples());
    sf_close (f);
    // Both sides count frames, not samples: one second of stereo at 48 kHz is 48000 here, from
    // 96000 floats.
    return written == audio.getNumSamples();
}

struct Decoded
{
    juce::AudioBuffer<float> audio;
    int rate = 0;
    int format = 0;
    Tags tags;
};

inline Decoded read (const juce::File& file)
{
    Decoded d;
    SF_INFO info {};
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    // A file that does not open gives rate 0 and a buffer without channels or samples, so a
    // caller's checks on length fail.
    if (f == nullptr)
        return d;
    d.rate = info.samplerate;
    d.format = info.format;
    // Absent tags get no key, so `count` tells whether a tag was there.
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const auto* text = sf_get_string (f, type); text != nullptr)
            d.tags[type] = text;
    std::vector<float> all, chunk ((size_t) (4096 * info.channels));
    // The length comes from what really decodes, not from the header's frame count. A read can be
    // short, so only `got` frames are kept: 1000 stereo frames append 2000 floats.
    for (sf_count_t got; (got = sf_readf_float (f, chunk.data(), 4096)) > 0;)
        all.insert (all.end(), chunk.begin(), chunk.begin() + got * info.channels);
    sf_close (f);
    const auto frames = (int) (all.size() / (size_t) info.channels);
    d.audio.setSize (info.channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            d.audio.setSample (c, i, all[(size_t) (i * info.channels + c)]);
    return d;
}
// The frames a file decodes to, counted without keeping them.
inline juce::int64 decodedFrames (const juce::File& file)
{
    SF_INFO info {};
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    // -1 keeps a file that does not open apart from one that decodes to 0 frames.
    if (f == nullptr)
        return -1;
    std::vector<float> chunk ((size_t) (65536 * info.channels));
    juce::int64 frames = 0;
    for (sf_count_t got; (got = sf_readf_float (f, chunk.data(), 65536)) > 0;)
        frames += got;
    sf_close (f);
    return frames;
}

// A file made as `write` makes it, as bytes.
inline juce::MemoryBlock bytesOf (const char* extension, int rate, int channels, int frames)
{
    // The extension also chooses the codec, as `write` looks at nothing else.
    const auto file = juce::File::createTempFile (extension);
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.3f * (float) std::sin (0.03 * i * (c + 1)));
    juce::MemoryBlock bytes;
    if (write (file, audio, rate))
        file.loadFileAsData (bytes);
    file.deleteFile();
    return bytes;
}
} // namespace LossyTestFiles
