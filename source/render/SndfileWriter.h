#pragma once

#include "render/AudioFileFormats.h"

#include <vector>

struct sf_private_tag;

// MP3 (LAME), Ogg Vorbis and Opus files through libsndfile. Takes float samples,
// as the framework's writeFromAudioSampleBuffer gives them to a float writer.
class SndfileWriter final : public juce::AudioFormatWriter
{
public:
    // Null, with `error` saying why, when the codec cannot hold this rate or the file cannot be made.
    static std::unique_ptr<SndfileWriter> create (const juce::File& file, OutputCodec codec, double rate,
                                                  int channels, const LossyEncoding& encoding,
                                                  const juce::StringPairArray& tags, juce::String& error);
    ~SndfileWriter() override; // finishes the stream (LAME writes its info frame here)

    bool write (const int** samplesToWrite, int numSamples) override;

    // The constant bit rate an MP3 of these settings is encoded at; 0 when it is encoded at a variable rate.
    static int mp3ConstantKbps (double rate, int channels, const LossyEncoding& encoding);

    // What was chosen, for the report: e.g. "MP3 128 kbit/s CBR".
    const juce::String& description() const { return settings; }

private:
    SndfileWriter (sf_private_tag* handle, const juce::String& formatName, double rate, int channels);

    sf_private_tag* sndfile = nullptr;
    juce::String settings;
    std::vector<float> interleaved;
    bool started = false; // the encoder starts at the first write
};
