#pragma once

#include "render/AudioContainer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// What an output file's extension asks for. WAV and AIFF stay with the framework's
// writers; FLAC (for its tags) and the lossy ones are written through libsndfile.
enum class OutputCodec
{
    pcm,
    flac,
    mp3,
    vorbis,
    opus,
    unknown
};

// How lossy outputs are encoded; zero/negative values mean the podcast defaults.
struct LossyEncoding
{
    int mp3Kbps = 0;        // constant bit rate; 0: 128 kbit/s mono, 192 kbit/s stereo
    int mp3VbrQuality = -1; // LAME's variable-rate quality 0 (best) to 9; used when >= 0
};

namespace AudioFileFormats
{
extern const char* const kReadFormats; // "WAV, AIFF, FLAC, MP3, Ogg Vorbis and Opus"

OutputCodec codecFor (const juce::File& output);
bool isLossy (OutputCodec codec);
juce::String codecName (OutputCodec codec);

// Opens the streams the framework's readers are not used for (FLAC, MP3, Ogg Vorbis, Opus),
// by what `container` the file holds. Returns null with `error` saying why when it cannot
// be rendered.
std::unique_ptr<juce::AudioFormatReader> openCompressed (const juce::File& file, Container container, juce::String& error);

// The one line for a file no reader takes: M4A/AAC gets directions, anything else the list.
juce::String unreadableError (const juce::File& file, Container container);

// Why a file that exists cannot be read ("permission denied"), or nothing when it can.
juce::String whyUnopenable (const juce::File& file);
} // namespace AudioFileFormats
