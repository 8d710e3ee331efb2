#include "render/OfflineRenderer.h"

#include "processor/PluginProcessor.h"
#include "render/LevelPlot.h"
#include "render/OutputQuantiser.h"
#include "render/SignalMeasurement.h"

namespace
{
constexpr int kMaxChannels = 2;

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

SignalSummary summarise (const SignalMeasurement& m)
{
    return { m.integratedLufs(), m.loudnessRangeLu(), m.truePeakDb(), m.samplePeakDb(), m.rmsDb(), m.noiseFloorDb() };
}

juce::String formatName (int bits)
{
    if (bits == 32)
        return "32-bit float";
    return bits == 16 ? "16-bit TPDF-dithered" : juce::String (bits) + "-bit";
}

bool readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
{
    buffer.clear();
    return count <= 0 || reader.read (&buffer, 0, count, position, true, buffer.getNumChannels() > 1);
}

// The parts of a render that outlive its loop: the measurements and the timer.
struct Measured
{
    SignalMeasurement input, output;
    juce::uint32 startMs = juce::Time::getMillisecondCounter();
};

void finishReport (FileReport& report, const Measured& m, const RenderRequest& request, float targetDb, float ceilingDb,
                   juce::int64 length)
{
    report.in = summarise (m.input);
    if (! request.analyzeOnly)
        report.out = summarise (m.output);
    const auto& judged = request.analyzeOnly ? m.input : m.output;
    report.verdicts = DeliveryCheck::judge (judged.delivery(), report.aimedLevelMode);
    report.durationSeconds = (double) length / report.sampleRate;
    report.wallSeconds = std::max (1, (int) (juce::Time::getMillisecondCounter() - m.startMs)) / 1000.0;

    if (request.plot != juce::File())
    {
        LevelPlot plot { request.plotWidth, request.plotHeight, report.durationSeconds, targetDb, ceilingDb };
        juce::String error;
        if (! plot.write (request.plot, m.input.trace(), request.analyzeOnly ? nullptr : &m.output.trace(), error))
        {
            report.ok = false;
            report.error = error;
            return;
        }
    }
    report.ok = true;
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
    if (reader->lengthInSamples <= 0)
    {
        error = file.getFullPathName() + ": holds no audio";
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
        error = output.getFullPathName() + ": cannot write " + formatName (bitsPerSample) + " "
              + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz";
        return {};
    }
    stream.release(); // the writer owns the stream now
    return writer;
}

int OfflineRenderer::outputBits (const juce::AudioFormatReader& reader, int requestedBits, const juce::File& output)
{
    if (requestedBits != 0)
        return requestedBits;
    auto bits = reader.usesFloatingPointData ? 32 : ((int) reader.bitsPerSample <= 16 ? 16 : 24);
    if (output.hasFileExtension ("flac"))
        bits = std::min (bits, 24);
    return bits;
}

FileReport OfflineRenderer::render (const RenderRequest& request)
{
    FileReport report;
    report.input = request.input;
    report.output = request.output;
    report.analyzeOnly = request.analyzeOnly;

    auto reader = openInput (request.input, report.error);
    if (reader == nullptr)
        return report;

    const auto channels = (int) reader->numChannels;
    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    const auto block = juce::jlimit (1, 1 << 16, request.blockSize);
    report.sampleRate = rate;
    report.channels = channels;

    MarloProcessor processor;
    if (! configureLayout (processor, channels))
    {
        report.error = "cannot configure the processor for " + juce::String (channels) + " channels";
        return report;
    }
    if (! request.setup.applyParameters (processor, report.error))
        return report;
    report.aimedLevelMode = processor.pLevelMode != nullptr ? processor.pLevelMode->getIndex() : 0;
    const auto targetDb = processor.pTargetRms != nullptr ? processor.pTargetRms->get() : -16.0f;
    const auto ceilingDb = processor.pCeiling != nullptr ? processor.pCeiling->get() : -1.0f;

    Measured measured;
    measured.input.prepare (rate, channels, length);
    measured.output.prepare (rate, channels, length);
    juce::AudioBuffer<float> buffer (channels, block);

    if (request.analyzeOnly)
    {
        for (juce::int64 done = 0; done < length;)
        {
            const auto count = (int) std::min<juce::int64> (block, length - done);
            if (! readBlock (*reader, buffer, done, count))
            {
                report.error = request.input.getFullPathName() + ": read error at sample " + juce::String (done);
                return report;
            }
            measured.input.process (buffer, 0, count);
            done += count;
            if (request.progress)
                request.progress (done, length);
        }
        finishReport (report, measured, request, targetDb, ceilingDb, length);
        return report;
    }

    RenderPlayHead playHead;
    playHead.sampleRate = rate;
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, block);
    const auto latency = processor.getLatencySamples();
    report.latencySamples = latency;
    if (! request.setup.applyNoise (processor, *reader, report.learnedNoiseFloorDb, report.error))
        return report;

    const auto bits = outputBits (*reader, request.bits, request.output);
    report.outputFormat = formatName (bits);
    OutputQuantiser quantiser;
    quantiser.prepare (bits, channels, block);

    // The temporary file is removed unless the render completes.
    juce::TemporaryFile temp (request.output);
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
    {
        report.error = request.output.getFullPathName() + ": cannot write here";
        return report;
    }
    auto writer = createWriter (request.output, stream, rate, channels, bits, report.error);
    if (writer == nullptr)
        return report;

    juce::MidiBuffer midi;
    juce::int64 inputRead = 0;
    juce::int64 outputSkipped = 0;
    juce::int64 written = 0;

    while (written < length)
    {
        if (request.cancel != nullptr && request.cancel->load (std::memory_order_relaxed))
        {
            report.error = request.input.getFullPathName() + ": interrupted";
            return report;
        }
        const auto toRead = (int) std::min<juce::int64> (block, length - inputRead);
        if (! readBlock (*reader, buffer, inputRead, toRead))
        {
            report.error = request.input.getFullPathName() + ": read error at sample " + juce::String (inputRead);
            return report;
        }
        if (toRead > 0)
            measured.input.process (buffer, 0, toRead);
        inputRead += std::max (0, toRead);

        processor.processBlock (buffer, midi);
        playHead.position += block;
        report.modules.add (readModuleMeters (processor), block);

        const auto skip = (int) std::min<juce::int64> (block, latency - outputSkipped);
        outputSkipped += skip;
        const auto count = (int) std::min<juce::int64> (block - skip, length - written);
        if (count > 0)
        {
            bool ok = false;
            if (bits == 32)
                ok = writer->writeFromAudioSampleBuffer (buffer, skip, count);
            else
            {
                quantiser.process (buffer, skip, count);
                ok = writer->write (quantiser.channelData(), count);
            }
            if (! ok)
            {
                report.error = request.output.getFullPathName() + ": write failed (disk full?)";
                return report;
            }
            measured.output.process (buffer, skip, count);
            written += count;
            if (request.progress)
                request.progress (written, length);
        }
    }

    writer.reset(); // flushes and closes the file
    finishReport (report, measured, request, targetDb, ceilingDb, length);
    if (! report.ok)
        return report;
    if (! temp.overwriteTargetFileWithTemporary())
    {
        report.ok = false;
        report.error = request.output.getFullPathName() + ": cannot move the finished file into place";
    }
    return report;
}
