#include "render/LossyOutput.h"

#include "render/OfflineRenderer.h"
#include "render/SndfileReader.h"

LossyOutput::LossyOutput (const RenderRequest& r, const float& ceiling)
    : request (r), ceilingDb (ceiling), codec (r.analyzeOnly ? OutputCodec::pcm : AudioFileFormats::codecFor (r.output))
{
}

float LossyOutput::ceilingMarginDb (OutputCodec codec)
{
    // Decoded speech at a -1 dBTP ceiling peaked up to 0.1 dB over it as MP3 at 64 kbit/s
    // (none at 96 and above), 0.5 dB as Vorbis q0.5 and 0.9 dB as Opus at 48 kbit/s per channel.
    switch (codec)
    {
        case OutputCodec::mp3: return 0.5f;
        case OutputCodec::vorbis: return 1.0f;
        case OutputCodec::opus: return 1.5f;
        case OutputCodec::flac:
        case OutputCodec::pcm:
        case OutputCodec::unknown: break;
    }
    return 0.0f;
}

juce::String LossyOutput::gaplessProblem (const juce::File& output, double rate, int channels, const LossyEncoding& encoding)
{
    const auto kbps = AudioFileFormats::codecFor (output) == OutputCodec::mp3 ? SndfileWriter::mp3ConstantKbps (rate, channels, encoding) : 0;
    if (kbps == 0 || rate <= 0.0)
        return {};
    // LAME writes the info frame that states its delay and padding (what makes the file gapless)
    // only when that frame fits in one frame of the stream's bit rate: the side information and
    // LAME's 156-byte tag. A frame holds 144000 bytes per kbit/s over the rate for MPEG-1
    // (32 kHz and up), half of that below, where the bit rate also stops at 160 or 64 kbit/s.
    const auto mpeg1 = rate >= 32000.0;
    const auto topKbps = mpeg1 ? 320 : (rate >= 16000.0 ? 160 : 64);
    const auto frameBytes = [&] (int k) { return (mpeg1 ? 144000 : 72000) * std::min (k, topKbps) / (int) rate; };
    const auto neededBytes = 156 + (mpeg1 ? (channels == 1 ? 21 : 36) : (channels == 1 ? 13 : 21));
    if (frameBytes (kbps) >= neededBytes)
        return {};
    int lowest = topKbps;
    for (const auto k : { 320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32 })
        if (k <= topKbps && frameBytes (k) >= neededBytes)
            lowest = k;
    return output.getFullPathName() + ": an MP3 of " + juce::String (kbps) + " kbit/s constant at " + juce::String (rate)
         + " Hz " + (channels == 1 ? "mono" : "stereo") + " keeps no gapless length (LAME's info frame does not fit its frames): "
         + "choose --mp3-bitrate " + juce::String (lowest) + " or more, or vQ";
}

void LossyOutput::lowerCeiling (juce::AudioParameterFloat& ceiling, FileReport& report) const
{
    const auto lowered = ceiling.getNormalisableRange().snapToLegalValue (ceilingDb - ceilingMarginDb (codec)
                                                                          - (float) request.extraCeilingMarginDb);
    ceiling.setValueNotifyingHost (ceiling.convertTo0to1 (lowered));
    report.limiterCeilingDb = ceiling.get();
}

bool LossyOutput::open (const juce::AudioFormatReader& input, const juce::File& target,
                        juce::AudioParameterFloat* ceiling, FileReport& report)
{
    if (ceiling != nullptr)
        lowerCeiling (*ceiling, report);
    file = target;
    if (juce::FileOutputStream probe (file); probe.failedToOpen())
    {
        report.error = request.output.getFullPathName() + ": cannot write here";
        return false;
    }
    juce::String error;
    writer = SndfileWriter::create (file, codec, input.sampleRate, (int) input.numChannels, 0, request.encoding,
                                    AudioTags::pick (input.metadataValues), error);
    if (writer == nullptr)
    {
        // The writer names the temporary file; the user knows the output's name.
        report.error = error.replace (file.getFullPathName(), request.output.getFullPathName());
        return false;
    }
    report.outputFormat = writer->description();
    return true;
}

bool LossyOutput::write (const juce::AudioBuffer<float>& buffer, int start, int count, FileReport& report)
{
    for (int c = 0; c < buffer.getNumChannels() && c < 2; ++c)
        channelPointers[c] = buffer.getReadPointer (c, start);
    if (writer->write (reinterpret_cast<const int**> (channelPointers), count))
        return true;
    report.error = request.output.getFullPathName() + ": write failed (disk full?)";
    return false;
}

bool LossyOutput::finishAndMeasure (SignalMeasurement& output, juce::int64 expectedLength, FileReport& report)
{
    writer.reset(); // the encoder flushes and finishes the file
    const auto name = AudioFileFormats::codecName (codec);
    juce::String error;
    auto decoded = AudioFileFormats::openCompressed (file, AudioContainer::containerOf (file), error);
    if (decoded == nullptr)
    {
        report.error = request.output.getFullPathName() + ": the written " + name + " file does not decode";
        return false;
    }
    const auto block = juce::jlimit (1, 1 << 16, request.blockSize);
    juce::AudioBuffer<float> buffer ((int) decoded->numChannels, block);
    for (juce::int64 done = 0; done < decoded->lengthInSamples;)
    {
        const auto count = (int) std::min<juce::int64> (block, decoded->lengthInSamples - done);
        if (! decoded->read (&buffer, 0, count, done, true, buffer.getNumChannels() > 1))
        {
            report.error = request.output.getFullPathName() + ": the written " + name + " file does not decode past sample "
                         + juce::String (done);
            return false;
        }
        output.process (buffer, 0, count);
        done += count;
    }
    // LAME leaves its delay and padding in a constant-rate file whose frames are too small
    // for the info frame that states them; such a file would start late.
    if (decoded->lengthInSamples != expectedLength)
    {
        report.error = request.output.getFullPathName() + ": the " + name + " file decodes to "
                     + juce::String (decoded->lengthInSamples) + " samples, not " + juce::String (expectedLength)
                     + " (at this rate and bit rate LAME keeps no gapless length): choose a higher --mp3-bitrate or vQ";
        return false;
    }
    report.outputMeasuredFrom = "the decoded " + name;
    report.ceilingDb = ceilingDb; // the one asked for, not the lowered one
    return true;
}

juce::String LossyOutput::readError (const juce::AudioFormatReader& reader, const juce::File& input, juce::int64 position)
{
    if (const auto* compressed = dynamic_cast<const CompressedReader*> (&reader);
        compressed != nullptr && compressed->decodeError.isNotEmpty())
        return compressed->decodeError;
    return input.getFullPathName() + ": read error at sample " + juce::String (position);
}
