#pragma once

#include "render/AudioTags.h"

#include <optional>

// What a file holds, from its first bytes, whatever its name says.
enum class Container
{
    wav, // RIFF or RF64 WAVE
    aiff,
    flac,
    ogg,
    mpeg, // an ID3v2 tag or an MPEG audio frame
    mp4,  // MP4/M4A or ADTS AAC, which are not read
    unknown
};

// The container layer of audio files: what a file holds, where its audio starts, and its
// tag blocks, read and added to finished files.
namespace AudioContainer
{
Container containerOf (const juce::File& file);

// Where a WAV file's "data" or an AIFF file's "SSND" samples start; nothing without one.
std::optional<juce::int64> pcmDataStart (const juce::File& file, Container container);

// Whether the file stops inside its header: a WAV or AIFF chunk before the audio that runs
// past the end (with a container size that says there is more), FLAC metadata blocks that
// do, or an ID3v2 tag longer than the file. Cuts after the header are the readers' to find.
bool stopsInsideItsHeader (const juce::File& file, Container container);

// The largest channel count in a WAV file's "fmt " chunks (the last one counts for the
// framework's reader, so all do); nothing when the file has none.
std::optional<int> largestWavChannelCount (const juce::File& file);

// The bytes before a file's audio: an ID3v2 tag at its start (10-byte header, syncsafe
// size, optional footer); 0 without one.
juce::int64 id3v2Bytes (const juce::File& file);

// The seven tags of `file`, read from the blocks its container holds them in.
juce::StringPairArray read (const juce::File& file, Container container);

// Adds the tags to a finished WAV or AIFF file as chunks after its audio and mends the
// header's size: a LIST INFO chunk for WAV; NAME, AUTH, ANNO and an ID3 chunk (for album,
// date, track and genre, which AIFF's own chunks cannot hold) for AIFF. False when the
// file cannot be changed; true with nothing to do for other files or without tags.
bool appendToPcmFile (const juce::File& file, const juce::StringPairArray& tags);
} // namespace AudioContainer
