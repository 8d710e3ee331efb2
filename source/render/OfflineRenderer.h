#pragma once

#include "render/ParameterAssignment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

struct RenderRequest
{
    juce::File input;
    juce::File output;
    std::vector<ParameterAssignment> assignments;
    int blockSize = 512;
};

struct RenderOutcome
{
    bool ok = false;
    juce::String error; // one line, set when !ok
    juce::int64 samples = 0;
    double sampleRate = 0.0;
    int channels = 0;
    int latencySamples = 0;
};

// Runs the Marlo processor over one audio file, block by block, as a playing host
// would, and writes a file whose sample i lines up with input sample i.
class OfflineRenderer
{
public:
    static RenderOutcome render (const RenderRequest& request);

    // Opens a readable audio file, or says in `error` why it cannot be rendered.
    static std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, juce::String& error);

    // Creates a writer for the output's format (by file extension) on `stream`.
    static std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& output,
                                                                  std::unique_ptr<juce::OutputStream>& stream,
                                                                  double sampleRate, int channels, int bitsPerSample,
                                                                  juce::String& error);
};
