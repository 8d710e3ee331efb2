#pragma once

#include "render/AudioFileFormats.h"

#include <vector>

struct sf_private_tag;

// A file that libsndfile writes through its virtual I/O from `offset` on (SndfileWriter.cpp).
struct OffsetOutputFile
{
    int fd = -1;
    juce::int64 offset = 0;
};

// MP3 (LAME), Ogg Vorbis, Opus and FLAC files through libsndfile, with their tags. The
// lossy ones take float samples, as the framework's writeFromAudioSampleBuffer gives them
// to a float writer; FLAC takes the quantiser's left-justified integers.
class SndfileWriter final : public juce::AudioFormatWriter
{
public:
    // Null, with `error` saying why, when the codec cannot hold this rate or the file cannot
    // be made. `flacBits` (16 or 24) is FLAC's depth.
    static std::unique_ptr<SndfileWriter> create (const juce::File& file, OutputCodec codec, double rate,
                                                  int channels, int flacBits, const LossyEncoding& encoding,
                                                  const juce::StringPairArray& tags, juce::String& error);
    // The rate a codec's file gets unless one is asked for: the input's when the codec holds
    // it (always, for WAV and AIFF), else the lowest one above it that it holds (44.1 kHz
    // becomes 48 kHz for Opus), else the highest of the input's family (44.1 or 48 kHz).
    static double defaultRate (OutputCodec codec, double inputRate);

    ~SndfileWriter() override; // finishes the stream (LAME writes its info frame here)

    bool write (const int** samplesToWrite, int numSamples) override;

    // The constant bit rate an MP3 of these settings is encoded at; 0 when it is encoded at a variable rate.
    static int mp3ConstantKbps (double rate, int channels, const LossyEncoding& encoding);

    // What was chosen, for the report: e.g. "MP3 128 kbit/s CBR".
    const juce::String& description() const { return settings; }

private:
    SndfileWriter (const juce::String& formatName, double rate, int channels, bool floatSamples);

    sf_private_tag* sndfile = nullptr;
    OffsetOutputFile offsetFile; // MP3 only: the file with the ID3v2 tag in front
    juce::String settings;
    std::vector<int> interleaved; // floats or integers, as usesFloatingPointData says
    bool started = false;         // the encoder starts at the first write
};
