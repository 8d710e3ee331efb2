#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// A reader of a compressed stream. A stream that stops decoding before its stated
// length fails its read and says why in `decodeError`, so a damaged file is never
// rendered with silence in place of the audio it lost.
class CompressedReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;
    juce::String decodeError;
    int losslessBits = 0; // a lossless stream's own depth (FLAC's 8, 16 or 24); 0 for lossy ones

protected:
    // Deinterleaves `frames` frames of `interleaved` into the framework's float channels.
    void deinterleave (const float* interleaved, int frames, int* const* destChannels, int numDestChannels,
                       int destOffset) const noexcept;
};

struct sf_private_tag;

// FLAC, Ogg Vorbis and Opus through libsndfile, as 32-bit float. A FLAC stream is checked
// at open for the samples its header states: the framework's reader pads a cut file with silence.
class SndfileReader final : public CompressedReader
{
public:
    // Null, with `error` saying why, when libsndfile cannot open `file` as FLAC, Ogg Vorbis or Opus.
    static std::unique_ptr<SndfileReader> open (const juce::File& file, juce::String& error);
    ~SndfileReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    SndfileReader (sf_private_tag* handle, const juce::File& file, const juce::String& formatName);

    sf_private_tag* sndfile = nullptr;
    juce::File source;
    juce::int64 position = 0;
    std::vector<float> interleaved;
};
