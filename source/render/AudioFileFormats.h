#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// What an output file's extension asks for. WAV, AIFF and FLAC stay with the
// framework's writers; the lossy ones are encoded through libsndfile.
enum class OutputCodec
{
    pcm,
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

// The tags podcasters keep, carried from input to output where both formats hold them.
// Kept in a reader's metadataValues under RIFF INFO names, which the WAV writer takes as they are.
namespace AudioTags
{
extern const char* const kTitle;   // "INAM"
extern const char* const kArtist;  // "IART"
extern const char* const kAlbum;   // "IPRD"
extern const char* const kComment; // "ICMT"
extern const char* const kAll[4];

// A tag's text as a file holds it: nothing when it is not UTF-8 (the framework's strings
// need valid UTF-8), at most 1000 bytes.
juce::String fromBytes (const char* text, size_t maxLength);

// Only the four tags of `metadata`, so nothing else of an input's header is copied.
juce::StringPairArray pick (const juce::StringPairArray& metadata);
} // namespace AudioTags

namespace AudioFileFormats
{
extern const char* const kReadFormats; // "WAV, AIFF, FLAC, MP3, Ogg Vorbis and Opus"

OutputCodec codecFor (const juce::File& output);
bool isLossy (OutputCodec codec);
juce::String codecName (OutputCodec codec);

// Opens the formats the framework does not read (MP3, Ogg Vorbis, Opus). Returns null
// with `error` set when the file is one of them but cannot be rendered, or with
// `error` empty when it is none of them.
std::unique_ptr<juce::AudioFormatReader> openCompressed (const juce::File& file, juce::String& error);

// The one line for a file no reader takes: M4A/AAC gets directions, anything else the list.
juce::String unreadableError (const juce::File& file);

// Tags of a file the framework read (its FLAC and AIFF readers keep none), added to `reader`.
void addTagsFromFile (juce::AudioFormatReader& reader, const juce::File& file);
} // namespace AudioFileFormats
