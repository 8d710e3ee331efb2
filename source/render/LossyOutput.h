#pragma once

#include "render/SignalMeasurement.h"
#include "render/SndfileWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

struct RenderRequest;
struct FileReport;

// A render's .mp3, .ogg or .opus output: the encoder, and afterwards the measurement of
// what the file holds. Lossy encoders add inter-sample peaks, so the delivery figures
// come from the file decoded again, block by block, rather than from the samples sent.
class LossyOutput
{
public:
    LossyOutput (const RenderRequest& request, const float& ceilingDb);

    bool isWanted() const { return AudioFileFormats::isLossy (codec); }

    // The limiter's ceiling is lowered by this for the codec's own peaks (measured figures in
    // the README's marlo-render section); the report still judges against the ceiling asked for.
    static float ceilingMarginDb (OutputCodec codec);

    // Why an MP3 of these settings would not be gapless, before anything is encoded; empty when it
    // would be (or `output` is no MP3).
    static juce::String gaplessProblem (const juce::File& output, double rate, int channels, const LossyEncoding& encoding);

    // Lowers the limiter's ceiling by the codec's margin (after every other setting is made).
    void lowerCeiling (juce::AudioParameterFloat& ceiling, FileReport& report) const;

    // Each returns false with report.error set.
    bool open (const juce::AudioFormatReader& input, const juce::File& file, juce::AudioParameterFloat* ceiling,
               FileReport& report);
    bool write (const juce::AudioBuffer<float>& buffer, int start, int count, FileReport& report);
    bool finishAndMeasure (SignalMeasurement& output, juce::int64 expectedLength, FileReport& report);

    // The line for a failed read of `input`: the decoder's own reason when it gave one.
    static juce::String readError (const juce::AudioFormatReader& reader, const juce::File& input, juce::int64 position);

private:
    const RenderRequest& request;
    const float& ceilingDb;
    OutputCodec codec;
    juce::File file;
    std::unique_ptr<SndfileWriter> writer;
    const float* channelPointers[2] = {};
};
