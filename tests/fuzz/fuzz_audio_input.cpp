// The renderer's audio-file front end: any bytes as a WAV, AIFF, FLAC, MP3, Ogg Vorbis
// or Opus file, opened
// by OfflineRenderer::openInput, read block by block, measured and processed as a
// render would; and any bytes as an MP3 whose frames the ACX check walks.
#include "FuzzSupport.h"
#include "render/LossyOutput.h"
#include "render/Mp3FrameScan.h"
#include "render/OfflineRenderer.h"
#include "render/SignalMeasurement.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kBlock = 512;
constexpr int kMostBlocks = 16; // enough to pass the chain's latency at 48 kHz

// Files are routed by extension, as the renderer's are: the magic picks it, else the size.
const char* extensionFor (const uint8_t* data, size_t size)
{
    // Each memcmp is guarded by the size, so an empty or tiny input is not read past its end and
    // falls through to the table below.
    if (size >= 4 && (std::memcmp (data, "RIFF", 4) == 0 || std::memcmp (data, "RF64", 4) == 0))
        return ".wav";
    if (size >= 4 && std::memcmp (data, "FORM", 4) == 0)
        return ".aiff";
    if (size >= 4 && std::memcmp (data, "fLaC", 4) == 0)
        return ".flac";
    // Vorbis and Opus share this container magic, so the parity of the size picks one of the two
    // extensions.
    if (size >= 4 && std::memcmp (data, "OggS", 4) == 0)
        return size % 2 == 0 ? ".ogg" : ".opus";
    // An ID3 tag or a frame sync of 11 set bits: 0xff then 0xfb matches, since 0xfb & 0xe0 is
    // 0xe0.
    if (size >= 3 && (std::memcmp (data, "ID3", 3) == 0 || (data[0] == 0xff && (data[1] & 0xe0) == 0xe0)))
        return ".mp3";
    static const char* const all[] = { ".wav", ".aiff", ".flac", ".mp3", ".ogg", ".opus" };
    // Without a known magic the size decides, so the same bytes get the same extension again: 13
    // bytes give index 1, .aiff, and an empty input gives .wav.
    return all[size % 6];
}

struct Chain
{
    void prepareFor (double rate, int channelCount)
    {
        // The processor outlives each input, so it is prepared again only when the rate or channel
        // count changes. The layout goes first, because preparation is for the layout then in
        // force.
        if (rate != preparedRate || channelCount != preparedChannels)
        {
            const auto set = channelCount == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            fuzz::require (processor.setBusesLayout (layout), "the processor refuses the layout");
            processor.setNonRealtime (true);
            processor.prepareToPlay (rate, kBlock);
            preparedRate = rate;
            preparedChannels = channelCount;
        }
        // Runs even when nothing was prepared, so that audio state left by the last input does not
        // carry into this one.
        processor.reset();
    }

    MarloProcessor processor;
    double preparedRate = 0.0;
    int preparedChannels = 0;
};
Chain* chain = nullptr;

void requireNotNan (double value, const char* what)
{
    // Infinity is let through, since silence has a level of minus infinity in decibels.
    if (std::isnan (value))
        fuzz::fail (juce::String (what) + " measures NaN");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    chain = new Chain(); // kept to the end: see fuzz::initialise
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzz::scratchFolder().getChildFile (juce::String ("input") + extensionFor (data, size));
    if (! file.replaceWithData (data, size))
        fuzz::fail ("cannot write the input file");

    // Walked whatever extension was chosen, so the scan also meets files that are no MP3 at all;
    // those must come back with a reason.
    const auto frames = Mp3FrameScan::scan (file);
    fuzz::require (frames.isMp3 == frames.problem.isEmpty(), "the frame walk's verdict and its reason disagree");
    fuzz::require (! frames.problem.containsAnyOf ("\r\n"), "the frame walk's reason is not one line");
    fuzz::require (frames.lowestKbps <= frames.highestKbps && frames.audioFrames >= 0, "the frame walk's figures are inconsistent");

    juce::String error;
    // Reader and error exclude each other: a null reader needs a one-line reason, an opened one an
    // empty error.
    auto reader = OfflineRenderer::openInput (file, error);
    if (reader == nullptr)
    {
        fuzz::require (error.isNotEmpty() && ! error.containsAnyOf ("\r\n"), "a refused input has no one-line reason");
        return 0;
    }
    fuzz::require (error.isEmpty(), "an opened input comes with an error");
    const auto channels = (int) reader->numChannels;
    fuzz::require (channels == 1 || channels == 2, "an input with an unsupported channel count was opened");
    fuzz::require (reader->sampleRate > 8000.0 && reader->sampleRate <= 768000.0, "an unsupported rate was opened");
    fuzz::require (reader->lengthInSamples > 0, "an empty input was opened");

    chain->prepareFor (reader->sampleRate, channels);
    SignalMeasurement input, output;
    input.prepare (reader->sampleRate, channels, reader->lengthInSamples);
    output.prepare (reader->sampleRate, channels, reader->lengthInSamples);

    juce::AudioBuffer<float> buffer (channels, kBlock);
    juce::MidiBuffer midi;
    // At most 512 * 16 = 8192 samples are rendered, however long the file says it is.
    const auto length = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) kBlock * kMostBlocks);
    for (juce::int64 position = 0; position < length; position += kBlock)
    {
        // A length of 1000 gives 512, then 488. Clearing the buffer leaves silence behind the
        // short read, since processBlock gets the whole 512.
        const auto count = (int) std::min<juce::int64> (kBlock, length - position);
        buffer.clear();
        if (! reader->read (&buffer, 0, count, position, true, channels > 1))
        {
            // A read may fail part way but has to explain itself; the measurements so far are
            // still checked after the loop.
            const auto why = LossyOutput::readError (*reader, file, position);
            fuzz::require (why.isNotEmpty() && ! why.containsAnyOf ("\r\n"), "a failed read has no one-line reason");
            break;
        }
        // Measured before processBlock, which overwrites the buffer in place. Only the count
        // samples read from the file are measured, not the padding.
        input.process (buffer, 0, count);
        chain->processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    fuzz::fail ("a rendered sample is not finite");
        output.process (buffer, 0, count);
    }
    requireNotNan (input.integratedLufs(), "the input loudness");
    requireNotNan (input.truePeakDb(), "the input true peak");
    requireNotNan (input.rmsDb(), "the input RMS");
    requireNotNan (input.loudnessRangeLu(), "the input loudness range");
    requireNotNan (output.integratedLufs(), "the output loudness");
    requireNotNan (output.truePeakDb(), "the output true peak");
    return 0;
}
