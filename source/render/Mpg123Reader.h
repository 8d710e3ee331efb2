#pragma once

#include "render/SndfileReader.h"

struct mpg123_handle_struct;

// MPEG audio (MP3, MP2) through libmpg123, gapless, as 32-bit float. libmpg123 is used
// directly rather than through libsndfile so that it stays quiet (it would print its
// resync notes to stderr) and so that the exact length is counted before rendering.
class Mpg123Reader final : public CompressedReader
{
public:
    // Null, with `error` saying why, when `file` holds no MPEG audio stream that renders.
    static std::unique_ptr<Mpg123Reader> open (const juce::File& file, juce::String& error);
    ~Mpg123Reader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    Mpg123Reader (mpg123_handle_struct* handle, const juce::File& file);
    bool sameFormat() const; // after the decoder announced a new format

    mpg123_handle_struct* decoder = nullptr;
    juce::File source;
    juce::int64 position = 0;
    std::vector<float> interleaved;
};
