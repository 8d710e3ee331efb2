#pragma once

#include "render/AudioFileFormats.h"
#include "render/DeliveryReport.h"
#include "render/ProcessorSetup.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

struct RenderRequest
{
    juce::File input;
    juce::File output;              // unused with analyzeOnly
    bool outputIsTemporary = false; // `output` is a temporary already: written directly, not through one of its own
    ProcessorSetup setup;
    int blockSize = 512;
    int bits = 0;             // 16, 24 or 32 (float); 0 keeps the input's depth
    bool analyzeOnly = false; // measure the input, process nothing
    juce::File plot;          // a PNG of the levels; none when unset
    int plotWidth = 1200, plotHeight = 600;
    LossyEncoding encoding;            // for .mp3, .ogg and .opus outputs
    int outputRate = 0;                // --rate; 0: the input's, or the codec's default (SndfileWriter::defaultRate)
    bool exactLoudness = false;        // land within 0.2 dB of the target, not 0.5 (ExactLoudness::render)
    double extraCeilingMarginDb = 0.0; // a lossy output's limiter ceiling lowered this much beyond its codec's margin

    // Called after every block with the samples done and the total.
    std::function<void (juce::int64, juce::int64)> progress;

    // When set and raised (by Ctrl-C), the render stops and leaves no output behind.
    const std::atomic<bool>* cancel = nullptr;

    // When set, called with the finished report and the complete file just before that file is
    // moved into place under the output's name (a journal records it there, so that an output
    // that exists always has its record).
    std::function<void (const FileReport&, const juce::File&)> beforeOutputPlaced;
};

// Runs the Marlo processor over one audio file, block by block, as a playing host
// would, and writes a file whose sample i lines up with input sample i. Input and
// output are measured on the way; memory does not grow with the file's length.
class OfflineRenderer
{
public:
    static FileReport render (const RenderRequest& request);

    // Opens a readable audio file, or says in `error` why it cannot be rendered.
    static std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, juce::String& error);

    // Creates a writer for the output's format (by the extension of `output`) into `target`.
    // WAV and AIFF writers leave the tags to AudioContainer::appendToPcmFile.
    static std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& output, const juce::File& target,
                                                                  double sampleRate, int channels, int bitsPerSample,
                                                                  juce::String& error,
                                                                  const juce::StringPairArray& tags = {});

    // The rate the chain runs at and the output is written at: --rate, else the input's
    // unless the output's codec cannot hold it. The input's for --analyze.
    static double renderRate (const juce::AudioFormatReader& reader, const RenderRequest& request);

    // The output depth for an input: its own (32-bit integer becomes 24), FLAC and AIFF at most 24.
    static int outputBits (const juce::AudioFormatReader& reader, int requestedBits, const juce::File& output);
};
