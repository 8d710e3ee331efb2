#include "render/OfflineRenderer.h"

#include "processor/PluginProcessor.h"

namespace
{
constexpr int kMaxChannels = 2;
constexpr int kDefaultBits = 24;

// A transport that plays from sample 0 and advances by every rendered block.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        return info;
    }

    juce::int64 position = 0;
    double sampleRate = 48000.0;
};

bool configureLayout (MarloProcessor& processor, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> OfflineRenderer::openInput (const juce::File& file, juce::String& error)
{
    if (file.isDirectory())
    {
        error = file.getFullPathName() + ": is a directory, not an audio file";
        return {};
    }
    if (! file.existsAsFile())
    {
        error = file.getFullPathName() + ": no such file";
        return {};
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = file.getFullPathName() + ": unreadable or unsupported audio format (WAV, AIFF and FLAC are supported)";
        return {};
    }
    if (reader->numChannels < 1 || reader->numChannels > kMaxChannels)
    {
        error = file.getFullPathName() + ": has " + juce::String (reader->numChannels)
              + " channels; only mono and stereo files are supported";
        return {};
    }
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 768000.0))
    {
        error = file.getFullPathName() + ": unsupported sample rate " + juce::String (reader->sampleRate) + " Hz";
        return {};
    }
    return reader;
}

std::unique_ptr<juce::AudioFormatWriter> OfflineRenderer::createWriter (const juce::File& output,
                                                                        std::unique_ptr<juce::OutputStream>& stream,
                                                                        double sampleRate, int channels,
                                                                        int bitsPerSample, juce::String& error)
{
    const auto ext = output.getFileExtension().toLowerCase();
    std::unique_ptr<juce::AudioFormat> format;
    if (ext == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else
    {
        error = output.getFullPathName() + ": unsupported output format (use .wav, .aiff or .flac)";
        return {};
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = output.getFullPathName() + ": cannot write " + juce::String (bitsPerSample) + "-bit "
              + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz";
        return {};
    }
    stream.release(); // the writer owns the stream now
    return writer;
}

RenderOutcome OfflineRenderer::render (const RenderRequest& request)
{
    RenderOutcome outcome;
    auto reader = openInput (request.input, outcome.error);
    if (reader == nullptr)
        return outcome;

    const auto channels = (int) reader->numChannels;
    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    const auto block = juce::jlimit (1, 1 << 16, request.blockSize);

    MarloProcessor processor;
    if (! configureLayout (processor, channels))
    {
        outcome.error = "cannot configure the processor for " + juce::String (channels) + " channels";
        return outcome;
    }
    for (const auto& assignment : request.assignments)
        assignment.applyTo (processor);

    RenderPlayHead playHead;
    playHead.sampleRate = rate;
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, block);
    const auto latency = processor.getLatencySamples();

    // The temporary file is removed unless the render completes.
    juce::TemporaryFile temp (request.output);
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
    {
        outcome.error = request.output.getFullPathName() + ": cannot write here";
        return outcome;
    }
    auto writer = createWriter (request.output, stream, rate, channels, kDefaultBits, outcome.error);
    if (writer == nullptr)
        return outcome;

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    juce::int64 inputRead = 0;
    juce::int64 outputSkipped = 0;
    juce::int64 written = 0;

    while (written < length)
    {
        buffer.clear();
        const auto toRead = (int) std::min<juce::int64> (block, length - inputRead);
        if (toRead > 0 && ! reader->read (&buffer, 0, toRead, inputRead, true, channels > 1))
        {
            outcome.error = request.input.getFullPathName() + ": read error at sample " + juce::String (inputRead);
            return outcome;
        }
        inputRead += std::max (0, toRead);

        processor.processBlock (buffer, midi);
        playHead.position += block;

        const auto skip = (int) std::min<juce::int64> (block, latency - outputSkipped);
        outputSkipped += skip;
        const auto count = (int) std::min<juce::int64> (block - skip, length - written);
        if (count > 0)
        {
            if (! writer->writeFromAudioSampleBuffer (buffer, skip, count))
            {
                outcome.error = request.output.getFullPathName() + ": write failed (disk full?)";
                return outcome;
            }
            written += count;
        }
    }

    writer.reset(); // flushes and closes the file
    if (! temp.overwriteTargetFileWithTemporary())
    {
        outcome.error = request.output.getFullPathName() + ": cannot move the finished file into place";
        return outcome;
    }

    outcome.ok = true;
    outcome.samples = length;
    outcome.sampleRate = rate;
    outcome.channels = channels;
    outcome.latencySamples = latency;
    return outcome;
}
