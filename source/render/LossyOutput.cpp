#include "render/LossyOutput.h"

#include "render/OfflineRenderer.h"
#include "render/SndfileReader.h"

LossyOutput::LossyOutput (const RenderRequest& r, const float& ceiling)
    : request (r)
    , ceilingDb (ceiling)
    , codec (r.analyzeOnly ? OutputCodec::pcm : AudioFileFormats::codecFor (r.output))
{
}

bool LossyOutput::open (const juce::AudioFormatReader& input, const juce::File& target, FileReport& report)
{
    file = target;
    if (juce::FileOutputStream probe (file); probe.failedToOpen())
    {
        report.error = request.output.getFullPathName() + ": cannot write here";
        return false;
    }
    juce::String error;
    writer = SndfileWriter::create (file, codec, input.sampleRate, (int) input.numChannels, request.encoding,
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

bool LossyOutput::finishAndMeasure (SignalMeasurement& output, FileReport& report)
{
    writer.reset(); // the encoder flushes and finishes the file
    const auto name = AudioFileFormats::codecName (codec);
    juce::String error;
    auto decoded = AudioFileFormats::openCompressed (file, error);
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
    report.outputMeasuredFrom = "the decoded " + name;
    report.ceilingDb = ceilingDb;
    return true;
}

juce::String LossyOutput::readError (const juce::AudioFormatReader& reader, const juce::File& input, juce::int64 position)
{
    if (const auto* compressed = dynamic_cast<const CompressedReader*> (&reader);
        compressed != nullptr && compressed->decodeError.isNotEmpty())
        return compressed->decodeError;
    return input.getFullPathName() + ": read error at sample " + juce::String (position);
}
