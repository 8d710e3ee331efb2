#include "render/OfflineRenderer.h"

#include "processor/PluginProcessor.h"
#include "render/AudioContainer.h"
#include "render/LevelPlot.h"
#include "render/LossyOutput.h"
#include "render/MeasurementPair.h"
#include "render/OutputQuantiser.h"
#include "render/ResamplingReader.h"
#include "render/SignalMeasurement.h"
#include "render/SndfileReader.h"
#include "render/SndfileWriter.h"
#include "render/TemporaryOutput.h"

#include <cstring>
#include <optional>

namespace
{
constexpr int kMaxChannels = 2;
// The processor runs at the file's own rate only above 8 kHz (below, it would run at
// 48 kHz and every filter and time constant would be wrong); 768 kHz is the highest
// rate audio interfaces use.
constexpr double kLowestRateExcluded = 8000.0, kHighestRate = 768000.0;
constexpr int kFileBufferBytes = 1 << 18; // read ahead from an uncompressed input

// Whether an uncompressed file holds `frames` frames from the start of its data chunk on.
bool holdsFrames (const juce::File& file, Container container, juce::int64 frames, int channels, int bits)
{
    const auto start = AudioContainer::pcmDataStart (file, container);
    const auto bytesPerFrame = (juce::int64) channels * std::max (1, (bits + 7) / 8);
    return start.has_value() && frames <= (file.getSize() - *start) / bytesPerFrame;
}

// A header may claim more audio than the file holds; the reader would pad the claim with
// silence, for hours if the header says so.
bool claimsMoreThanTheFileHolds (const juce::AudioFormatReader& reader, const juce::File& file, Container container)
{
    return ! holdsFrames (file, container, reader.lengthInSamples, (int) reader.numChannels, (int) reader.bitsPerSample);
}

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

    // processWholeFile() moves this on after each block, and prepareChain() sets the rate.
    juce::int64 position = 0;
    double sampleRate = 48000.0;
};

juce::String channelCountError (const juce::File& file, int channels)
{
    return file.getFullPathName() + ": has " + juce::String (channels) + " channels; only mono and stereo files are supported";
}

bool configureLayout (MarloProcessor& processor, int channels)
{
    // Input and output get the same set, so the chain neither mixes down nor widens. The result is
    // false when the processor refuses the layout.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

juce::String formatName (int bits)
{
    if (bits == 32)
        return "32-bit float";
    return bits == 16 ? "16-bit TPDF-dithered" : juce::String (bits) + "-bit";
}

bool readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
{
    // Clearing first gives silence for a count of 0 and a silent tail behind a short last block,
    // which is what the chain is fed after the input ends.
    buffer.clear();
    return count <= 0 || reader.read (&buffer, 0, count, position, true, buffer.getNumChannels() > 1);
}

// The parts of a render that outlive its loop: the measurements and the timer.
struct Measured
{
    SignalMeasurement input, output;
    MeasurementPair pair { input, output }; // both at once where the output is what the chain gave
    // Taken while FileRender is being constructed, so the wall time includes opening the input and
    // preparing the chain.
    juce::uint32 startMs = juce::Time::getMillisecondCounter();
};

void finishReport (FileReport& report, const Measured& m, const RenderRequest& request, float targetDb, float ceilingDb,
                   juce::int64 length)
{
    report.in = m.input.summary();
    if (! request.analyzeOnly)
        report.out = m.output.summary();
    const auto& judged = request.analyzeOnly ? m.input : m.output;
    report.verdicts = DeliveryCheck::judge (judged.delivery(), report.aimedLevelMode);
    report.durationSeconds = (double) length / report.sampleRate;
    report.wallSeconds = std::max (1, (int) (juce::Time::getMillisecondCounter() - m.startMs)) / 1000.0;

    if (request.plot != juce::File())
    {
        LevelPlot plot { request.plotWidth, request.plotHeight, report.durationSeconds, targetDb, ceilingDb, report.aimedLevelMode == 0 };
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
    if (const auto why = AudioFileFormats::whyUnopenable (file); why.isNotEmpty())
    {
        error = file.getFullPathName() + ": cannot be opened: " + why;
        return {};
    }
    if (const auto channels = AudioContainer::largestWavChannelCount (file); channels.has_value() && *channels > kMaxChannels)
    {
        error = channelCountError (file, *channels);
        return {};
    }
    // What the file holds picks the reader, not its name. The framework reads WAV and AIFF;
    // libsndfile and libmpg123 read the compressed streams.
    const auto container = AudioContainer::containerOf (file);
    if (AudioContainer::stopsInsideItsHeader (file, container))
    {
        error = file.getFullPathName() + ": the file stops inside its header (truncated?)";
        return {};
    }
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (container == Container::wav || container == Container::aiff)
    {
        std::unique_ptr<juce::AudioFormat> format;
        if (container == Container::wav)
            format = std::make_unique<juce::WavAudioFormat>();
        else
            format = std::make_unique<juce::AiffAudioFormat>();
        // Read ahead in large pieces: the reader asks for one block at a time, a system call each.
        if (auto stream = file.createInputStream(); stream != nullptr)
            reader.reset (format->createReaderFor (new juce::BufferedInputStream (stream.release(), kFileBufferBytes, true), true));
    }
    else
        reader = AudioFileFormats::openCompressed (file, container, error);
    if (reader == nullptr)
    {
        if (error.isEmpty())
            error = AudioFileFormats::unreadableError (file, container);
        return {};
    }
    if (reader->numChannels < 1 || reader->numChannels > kMaxChannels)
    {
        error = channelCountError (file, (int) reader->numChannels);
        return {};
    }
    // The framework's AIFF reader loops for ever on a frame larger than its 5760-byte
    // buffer (a header saying 57104 bits per sample); files only ever use these depths.
    if (! (reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24
           || reader->bitsPerSample == 32))
    {
        error = file.getFullPathName() + ": unsupported sample depth of " + juce::String (reader->bitsPerSample)
              + " bits (8, 16, 24 and 32 are supported)";
        return {};
    }
    if (! (reader->sampleRate > kLowestRateExcluded && reader->sampleRate <= kHighestRate))
    {
        error = file.getFullPathName() + ": unsupported sample rate " + juce::String (reader->sampleRate)
              + " Hz (rates above 8 kHz up to 768 kHz are supported)";
        return {};
    }
    if (reader->lengthInSamples <= 0)
    {
        error = file.getFullPathName() + ": holds no audio";
        return {};
    }
    if ((container == Container::wav || container == Container::aiff) && claimsMoreThanTheFileHolds (*reader, file, container))
    {
        error = file.getFullPathName() + ": its header declares " + juce::String (reader->lengthInSamples)
              + " samples, more than the file holds (truncated?)";
        return {};
    }
    // Only the tags are kept of what the readers found, read by one parser per container.
    for (const auto* key : AudioTags::kAll)
        reader->metadataValues.remove (key);
    reader->metadataValues.addArray (AudioContainer::read (file, container));
    return reader;
}

std::unique_ptr<juce::AudioFormatWriter> OfflineRenderer::createWriter (const juce::File& output, const juce::File& target,
                                                                        double sampleRate, int channels,
                                                                        int bitsPerSample, juce::String& error,
                                                                        const juce::StringPairArray& tags)
{
    const auto ext = output.getFileExtension().toLowerCase();
    if (ext == ".flac")
    {
        if (bitsPerSample != 16 && bitsPerSample != 24)
        {
            error = output.getFullPathName() + ": cannot write " + formatName (bitsPerSample) + " FLAC (FLAC takes 16 or 24)";
            return {};
        }
        auto writer = SndfileWriter::create (target, OutputCodec::flac, sampleRate, channels, bitsPerSample, {}, tags, error);
        error = error.replace (target.getFullPathName(), output.getFullPathName());
        return writer;
    }
    std::unique_ptr<juce::AudioFormat> format;
    if (ext == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
    {
        error = output.getFullPathName() + ": unsupported output format (use .wav, .aiff, .flac, .mp3, .ogg or .opus)";
        return {};
    }

    auto stream = std::make_unique<juce::FileOutputStream> (target);
    if (stream->failedToOpen())
    {
        error = output.getFullPathName() + ": cannot write here";
        return {};
    }
    // WAV and AIFF get their tags after the audio (AudioContainer::appendToPcmFile): the
    // framework's WAV writer knows no genre, its AIFF writer no tags at all.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = output.getFullPathName() + ": cannot write " + formatName (bitsPerSample) + " "
              + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz"
              + (bitsPerSample == 32 && ext != ".wav" ? " (AIFF takes 16 or 24; write .wav for float)" : "");
        return {};
    }
    stream.release(); // the writer owns the stream now
    return writer;
}

double OfflineRenderer::renderRate (const juce::AudioFormatReader& reader, const RenderRequest& request)
{
    if (request.analyzeOnly)
        return reader.sampleRate;
    if (request.outputRate > 0)
        return request.outputRate;
    return SndfileWriter::defaultRate (AudioFileFormats::codecFor (request.output), reader.sampleRate);
}

int OfflineRenderer::outputBits (const juce::AudioFormatReader& reader, int requestedBits, const juce::File& output)
{
    if (requestedBits != 0)
        return requestedBits;
    const auto* compressed = dynamic_cast<const CompressedReader*> (&reader);
    const auto losslessBits = compressed != nullptr ? compressed->losslessBits : 0;
    auto bits = losslessBits > 0             ? (losslessBits <= 16 ? 16 : 24)
              : reader.usesFloatingPointData ? 32
                                             : ((int) reader.bitsPerSample <= 16 ? 16 : 24);
    if (output.hasFileExtension ("flac;aif;aiff")) // neither holds float samples
        bits = std::min (bits, 24);
    return bits;
}

namespace
{
// One file's render, step by step; each step returns false with report.error set.
class FileRender
{
public:
    explicit FileRender (const RenderRequest& r) : request (r)
    {
        report.input = request.input;
        report.output = request.output;
        report.analyzeOnly = request.analyzeOnly;
    }

    FileReport run()
    {
        if (! openInput() || ! setUpProcessor())
            return report;
        if (request.analyzeOnly)
        {
            if (measureInputOnly())
                finishReport (report, measured, request, targetDb, ceilingDb, length);
            return report;
        }
        // What can fail without reading the audio fails before the noise is learned or saved.
        if (! checkOutputSettings() || ! prepareChain() || ! openOutput() || ! applyNoise() || ! processWholeFile())
            return report;

        writer.reset(); // flushes and closes the file
        if (! lossy.isWanted() && ! outputHoldsEveryFrame())
            return report;
        if (! lossy.isWanted() && ! appendTags())
            return report;
        if (lossy.isWanted() && ! lossy.finishAndMeasure (measured.output, length, report))
            return report;
        finishReport (report, measured, request, targetDb, ceilingDb, length);
        if (report.ok && temp != nullptr && request.beforeOutputPlaced)
            request.beforeOutputPlaced (report, temp->file());
        if (report.ok && temp != nullptr && ! temp->moveIntoPlace())
        {
            report.ok = false;
            report.error = request.output.getFullPathName() + ": cannot move the finished file into place";
        }
        return report;
    }

private:
    // Returns false so that a step can set its error and stop in one statement.
    bool fail (const juce::String& error)
    {
        report.error = error;
        return false;
    }

    bool openInput()
    {
        reader = OfflineRenderer::openInput (request.input, report.error);
        if (reader == nullptr)
            return false;
        // The chain runs at the output's rate, on the input resampled to it: the limiter then
        // holds its ceiling on the samples the file gets.
        if (const auto rate = OfflineRenderer::renderRate (*reader, request); rate != reader->sampleRate)
        {
            report.resampledFromHz = reader->sampleRate;
            report.resampledWith = ResamplingReader::kQuality;
            reader = std::make_unique<ResamplingReader> (std::move (reader), request.input, rate);
        }
        channels = (int) reader->numChannels;
        length = reader->lengthInSamples;
        report.sampleRate = reader->sampleRate;
        report.channels = channels;
        buffer.setSize (channels, block);
        const auto plotted = request.plot != juce::File(); // the trace is only drawn
        measured.input.prepare (reader->sampleRate, channels, length, plotted);
        measured.output.prepare (reader->sampleRate, channels, length, plotted);
        return true;
    }

    bool setUpProcessor()
    {
        // The layout has to be set before prepareToPlay(), which prepares the chain for the bus
        // layout then in force.
        if (! configureLayout (processor, channels))
            return fail ("cannot configure the processor for " + juce::String (channels) + " channels");
        if (! request.setup.applyParameters (processor, report.error))
            return false;
        // Read back after the parameters are applied, so the report and plot show the values the
        // processor holds, not the ones requested.
        report.aimedLevelMode = processor.params.level.mode.getIndex();
        targetDb = processor.params.level.targetDb.get();
        ceilingDb = processor.params.output.ceilingDbtp.get();
        return true;
    }

    bool readInput (juce::int64 position, int count)
    {
        if (! readBlock (*reader, buffer, position, count))
            return fail (LossyOutput::readError (*reader, request.input, position));
        if (count > 0 && paired)
            measured.pair.addInput (buffer, 0, count);
        else if (count > 0)
            measured.input.process (buffer, 0, count);
        return true;
    }

    void reportProgress (juce::int64 done) const
    {
        if (request.progress)
            request.progress (done, length);
    }

    bool measureInputOnly()
    {
        for (juce::int64 done = 0; done < length;)
        {
            // 100000 samples in blocks of 4096 make 24 full blocks and a last one of 1696.
            const auto count = (int) std::min<juce::int64> (block, length - done);
            if (! readInput (done, count))
                return false;
            done += count;
            reportProgress (done);
        }
        return true;
    }

    bool checkOutputSettings()
    {
        report.error = LossyOutput::gaplessProblem (request.output, reader->sampleRate, channels, request.encoding);
        return report.error.isEmpty();
    }

    bool prepareChain()
    {
        playHead.sampleRate = reader->sampleRate;
        processor.setPlayHead (&playHead);
        processor.setNonRealtime (true);
        processor.prepareToPlay (reader->sampleRate, block);
        report.latencySamples = processor.getLatencySamples();
        return true;
    }

    // Learning re-applies the command line's settings; the codec's lower ceiling comes after.
    bool applyNoise()
    {
        if (! request.setup.applyNoise (processor, *reader, request.input, report.learnedNoiseFloorDb, report.autoNoise,
                                        report.warnings, report.error))
            return false;
        if (lossy.isWanted())
            lossy.lowerCeiling (processor.params.output.ceilingDbtp, report);
        return true;
    }

    // The output goes to a temporary file next to the target, removed unless the render completes.
    bool openOutput()
    {
        written = request.output;
        if (! request.outputIsTemporary)
        {
            temp = std::make_unique<TemporaryOutput> (request.output);
            if (! temp->isOpen())
                return fail (request.output.getFullPathName() + ": cannot write here");
            written = temp->file();
        }
        if (lossy.isWanted())
            return lossy.open (*reader, written, nullptr, report);
        bits = OfflineRenderer::outputBits (*reader, request.bits, request.output);
        report.outputFormat = formatName (bits);
        quantiser.prepare (bits, channels, block);

        writer = OfflineRenderer::createWriter (request.output, written, reader->sampleRate, channels, bits, report.error,
                                                AudioTags::pick (reader->metadataValues));
        return writer != nullptr;
    }

    // The framework's writers close without saying whether their last bytes reached the disk,
    // so a disk that fills at the end would leave a short file: it must hold every frame.
    bool outputHoldsEveryFrame()
    {
        const auto container = AudioContainer::containerOf (written);
        bool whole = true;
        if (container == Container::wav || container == Container::aiff)
            whole = holdsFrames (written, container, length, channels, bits);
        else if (container == Container::flac)
        {
            juce::String unreadable;
            const auto check = SndfileReader::open (written, unreadable);
            whole = check != nullptr && check->lengthInSamples == length;
        }
        return whole || fail (request.output.getFullPathName() + ": write failed (disk full?)");
    }

    bool appendTags()
    {
        if (AudioContainer::appendToPcmFile (written, AudioTags::pick (reader->metadataValues)))
            return true;
        return fail (request.output.getFullPathName() + ": cannot write the tags");
    }

    // Feeds the whole input (then silence) through the chain and writes the output
    // from the first sample after the latency, so it lines up with the input.
    bool processWholeFile()
    {
        const juce::int64 latency = report.latencySamples;
        // A lossy output is measured as decoded, after the render; otherwise input and output
        // are measured side by side, the input waiting for the output's same frames.
        paired = ! lossy.isWanted();
        if (paired)
            measured.pair.prepare (channels, (int) std::min<juce::int64> (latency + block, 1 << 24));
        juce::MidiBuffer midi;
        juce::int64 inputRead = 0, outputSkipped = 0, framesWritten = 0;
        while (framesWritten < length)
        {
            if (request.cancel != nullptr && request.cancel->load (std::memory_order_relaxed))
                return fail (request.input.getFullPathName() + ": interrupted");

            const auto toRead = (int) std::min<juce::int64> (block, length - inputRead);
            if (! readInput (inputRead, toRead))
                return false;
            inputRead += std::max (0, toRead);

            processor.processBlock (buffer, midi);
            playHead.position += block;
            report.modules.add (readModuleMeters (processor), block);

            const auto skip = (int) std::min<juce::int64> (block, latency - outputSkipped);
            outputSkipped += skip;
            const auto count = (int) std::min<juce::int64> (block - skip, length - framesWritten);
            if (count > 0)
            {
                if (! writeOutput (skip, count))
                    return false;
                framesWritten += count;
                reportProgress (framesWritten);
            }
        }
        return true;
    }

    bool writeOutput (int start, int count)
    {
        if (lossy.isWanted())
            return lossy.write (buffer, start, count, report);
        bool ok = false;
        if (bits == 32)
            ok = writer->writeFromAudioSampleBuffer (buffer, start, count);
        else
        {
            quantiser.process (buffer, start, count);
            ok = writer->write (quantiser.channelData(), count);
        }
        if (! ok)
            return fail (request.output.getFullPathName() + ": write failed (disk full?)");
        if (paired)
            measured.pair.addOutput (buffer, start, count); // what the file holds
        else
            measured.output.process (buffer, start, count);
        return true;
    }

    const RenderRequest& request;
    FileReport report;
    const int block = juce::jlimit (1, 1 << 16, request.blockSize);
    std::unique_ptr<juce::AudioFormatReader> reader;
    int channels = 1;
    juce::int64 length = 0;
    MarloProcessor processor;
    RenderPlayHead playHead;
    float targetDb = -16.0f, ceilingDb = -1.0f;
    Measured measured;
    juce::AudioBuffer<float> buffer;
    int bits = 24;
    bool paired = false; // input and output measured side by side
    OutputQuantiser quantiser;
    std::unique_ptr<TemporaryOutput> temp;
    juce::File written;                              // the temporary while there is one, else the output itself
    std::unique_ptr<juce::AudioFormatWriter> writer; // declared after `temp`: closed before the file is removed
    LossyOutput lossy { request, ceilingDb };        // declared after `temp`, as `writer` is
};
} // namespace

// Each call builds its own processor, buffers and report, so nothing carries over from one file to
// the next.
FileReport OfflineRenderer::render (const RenderRequest& request) { return FileRender (request).run(); }
