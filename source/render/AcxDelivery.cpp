/*
 * Produces an MP3 measured against ACX's limits, or measures an input without writing audio.
 * applyTo first settles the options or refuses them; render then runs the chain into a lossless
 * file beside the output, and Mp3Delivery reads that back, edits its ends, encodes it and measures
 * the decoded result before moving it into place. Both passes share one FileReport, which ends up
 * with the final figures or the reason for stopping. judgeBook works on the JSON records of
 * several files and judges them as a set.
 */
#include "render/AcxDelivery.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "render/AcxRequirements.h"
#include "render/ExactLoudness.h"
#include "render/LossyOutput.h"
#include "render/RoomToneEdit.h"
#include "render/SndfileWriter.h"
#include "render/TemporaryOutput.h"

#include <limits>

namespace
{
constexpr double kInaudibleRoomDb = -100.0; // under 16-bit dither: no room tone once the file is played

AcxMeasurements measurementsOf (const SignalMeasurement& levels, const SpeechEdges::Result& edges, double rate,
                                const Mp3Stream& mp3)
{
    AcxMeasurements m;
    m.sampleRate = rate;
    m.length = edges.length;
    m.edges = edges;
    m.rmsDb = levels.rmsDb();
    m.truePeakDb = levels.truePeakDb();
    m.noiseFloorDb = levels.noiseFloorDb();
    m.mp3 = mp3;
    return m;
}

// Reads `reader` from the start and measures it: the delivery figures and the speech's edges.
bool measure (juce::AudioFormatReader& reader, SignalMeasurement& levels, SpeechEdges::Result& edgesFound,
              const std::atomic<bool>* cancel)
{
    // Measures at most the first two channels of a file, and the buffer below is sized to match.
    const auto channels = (int) juce::jlimit (1u, 2u, reader.numChannels);
    levels.prepare (reader.sampleRate, channels, reader.lengthInSamples, false);
    SpeechEdges edges;
    edges.prepare (reader.sampleRate, channels);
    juce::AudioBuffer<float> buffer (channels, 1 << 14);
    for (juce::int64 done = 0; done < reader.lengthInSamples;)
    {
        // Cancelling and a failed read both return false, and edgesFound is then left as it was.
        if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return false;
        // The last block is cut to what remains: 40000 samples are read as 16384, 16384 and 7232.
        const auto count = (int) std::min<juce::int64> (buffer.getNumSamples(), reader.lengthInSamples - done);
        if (! reader.read (&buffer, 0, count, done, true, channels > 1))
            return false;
        levels.process (buffer, 0, count);
        edges.process (buffer, 0, count);
        done += count;
    }
    edgesFound = edges.result();
    return true;
}

// The second pass: the lossless render read back, its ends edited, encoded and measured.
class Mp3Delivery
{
public:
    // Both are held by reference, so they must outlive this object, and the steps write straight
    // into the caller's report.
    Mp3Delivery (const RenderRequest& r, FileReport& rep) : request (r), report (rep) {}

    bool run (const juce::File& lossless)
    {
        // The order matters: openRender sets the reader and the rate, findEdges the plan, encode
        // the temporary MP3 that the last two steps use. The first failure ends the chain with its
        // reason in the report, so the output is replaced only after the MP3 has decoded to the
        // planned length.
        return openRender (lossless) && findEdges() && encode() && measureWritten() && moveIntoPlace();
    }

    // These are just reported; the limiting itself happened in the first pass.
    float ceilingDb = -3.0f, limiterCeilingDb = -3.5f;

private:
    bool fail (const juce::String& why)
    {
        report.ok = false;
        report.error = request.output.getFullPathName() + ": " + why;
        return false;
    }

    bool openRender (const juce::File& lossless)
    {
        juce::String error;
        rendered = OfflineRenderer::openInput (lossless, error);
        if (rendered == nullptr)
            return fail ("cannot read back the render");
        rate = rendered->sampleRate;
        return true;
    }

    bool findEdges()
    {
        SignalMeasurement levels;
        SpeechEdges::Result edges;
        if (! measure (*rendered, levels, edges, request.cancel))
            return fail ("cannot read back the render");
        // Learning's one-second stretches first; the shorter ones only when a file has none.
        for (const auto shortFallback : { false, true })
            if (! roomTone)
            {
                // The second round runs only if the first found nothing, and its reason then
                // replaces the earlier one.
                const auto search = RoomToneFinder::search (*rendered, RoomToneEdit::loopLimits (shortFallback));
                roomTone = search.found;
                whyNoRoomTone = search.whyNone;
            }

        // The plan has to know whether there is room tone to loop, because without it an end that
        // is too short cannot be made up.
        plan = RoomToneEdit::plan (edges, rate, roomTone.has_value());
        return true;
    }

    bool encode()
    {
        mp3 = std::make_unique<TemporaryOutput> (request.output);
        if (! mp3->isOpen())
            return fail ("cannot write here");
        juce::String error;
        auto writer = SndfileWriter::create (mp3->file(), OutputCodec::mp3, rate, (int) rendered->numChannels, 0,
                                             request.encoding, AudioTags::pick (rendered->metadataValues), error);
        if (writer == nullptr)
        {
            // Set directly instead of through fail, which would put the output's path in front of
            // a message that may already name the file. The temporary path is swapped for the one
            // the user asked for.
            report.ok = false;
            report.error = error.replace (mp3->file().getFullPathName(), request.output.getFullPathName());
            return false;
        }
        report.outputFormat = writer->description();
        const float* pointers[2] = {};
        const auto sink = [&] (const juce::AudioBuffer<float>& buffer, int start, int count) {
            for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
                pointers[c] = buffer.getReadPointer (c, start);
            // The cast only fits the signature of write; the pointers still lead to float samples.
            // For mono the second one stays null.
            return writer->write (reinterpret_cast<const int**> (pointers), count);
        };
        // When apply gives no reason, a failed write is taken as the cause.
        if (! RoomToneEdit::apply (plan, *rendered, roomTone, sink, error, request.cancel))
            return fail (error.isNotEmpty() ? error : juce::String ("write failed (disk full?)"));
        // This has to happen before measureWritten opens the same file.
        writer.reset(); // LAME finishes the stream and writes its info frame
        return true;
    }

    bool measureWritten()
    {
        juce::String error;
        auto decoded = AudioFileFormats::openCompressed (mp3->file(), Container::mpeg, error);
        SignalMeasurement levels;
        SpeechEdges::Result edges;
        if (decoded == nullptr || ! measure (*decoded, levels, edges, request.cancel))
            return fail ("the written MP3 file does not decode");
        // LAME keeps the length in its info frame; without it the file would start late.
        if (decoded->lengthInSamples != plan.outputLength())
            return fail ("the MP3 file decodes to " + juce::String (decoded->lengthInSamples) + " samples, not "
                         + juce::String (plan.outputLength()));

        // Replaces the first pass's figures, so the report describes the MP3 and not the lossless
        // render.
        report.out = levels.summary();
        report.verdicts = DeliveryCheck::judge (levels.delivery(), report.aimedLevelMode);
        report.outputMeasuredFrom = "the decoded MP3";
        report.ceilingDb = ceilingDb;
        report.limiterCeilingDb = limiterCeilingDb;
        report.durationSeconds = (double) decoded->lengthInSamples / rate;
        // Room tone this far down is no room to a listener: the noise profile and the pause
        // reducer together took it there, and they are what to turn down.
        if (! roomTone && levels.noiseFloorDb() < kInaudibleRoomDb)
            whyNoRoomTone = "its pauses lie at " + juce::String (juce::roundToInt (levels.noiseFloorDb()))
                          + " dBFS, digital silence to a listener: the noise profile and the pause reducer took the room "
                            "there; --set gateRange=6 or a lower denoiseDepth keeps it";
        // The frame scan reads the encoded file itself, since bit rates can no longer be seen in
        // decoded audio.
        report.acx = AcxChecklist::judge (measurementsOf (levels, edges, rate, Mp3FrameScan::scan (mp3->file())),
                                          "the written MP3, decoded", plan, roomTone, roomTone ? juce::String() : whyNoRoomTone);
        return true;
    }

    bool moveIntoPlace()
    {
        // The callback gets the completed report while the MP3 is still at its temporary path, not
        // yet at request.output.
        if (request.beforeOutputPlaced)
            request.beforeOutputPlaced (report, mp3->file());
        if (! mp3->moveIntoPlace())
            return fail ("cannot move the finished file into place");
        return true;
    }

    const RenderRequest& request;
    FileReport& report;
    std::unique_ptr<juce::AudioFormatReader> rendered;
    double rate = 44100.0;
    std::optional<RoomTone> roomTone;
    juce::String whyNoRoomTone;
    RoomToneEditPlan plan;
    std::unique_ptr<TemporaryOutput> mp3;
};

FileReport failure (const RenderRequest& request, const juce::String& error)
{
    FileReport r;
    r.input = request.input;
    r.output = request.output;
    r.error = error;
    return r;
}
} // namespace

namespace AcxDelivery
{
// Returns an empty string on success and otherwise a message for the user. The mode is set before
// the output options are checked, so the options may be partly changed when a message comes back.
juce::String applyTo (RenderOptions& o)
{
    if (! o.deliverAcx)
        return {};
    if (o.setup.mode.isNotEmpty() && ! o.setup.mode.equalsIgnoreCase ("acx"))
        return "--deliver acx levels for ACX: leave out --mode " + o.setup.mode.toLowerCase();
    // An explicit levelMode of 0 is accepted; 1 or more is refused.
    for (const auto& a : o.setup.assignments)
        if (a.id == ParamId::levelMode && (int) a.plainValue != 0)
            return "--deliver acx measures the level as ACX does: leave out --set levelMode";
    o.setup.mode = "acx";
    // An analysis writes no audio, so the output's name, depth, rate and encoding do not matter to
    // it.
    if (o.analyzeOnly)
        return {};
    if (o.output != juce::File() && ! o.output.hasFileExtension ("mp3"))
        return "--deliver acx writes MP3: name the output .mp3, not " + o.output.getFileName();
    if (o.bits != 0)
        return "--deliver acx writes MP3, which --bits does not apply to";
    if (o.outputRate != 0 && o.outputRate != AcxRequirements::sampleRate)
        return "--deliver acx writes 44.1 kHz, as ACX asks: leave out --rate";
    // A negative quality means no variable rate was asked for, and 0 kbit/s means none was named.
    // So 128 is refused, 256 is kept, and 0 is filled in below with the lowest rate allowed.
    if (o.encoding.mp3VbrQuality >= 0 || (o.encoding.mp3Kbps > 0 && o.encoding.mp3Kbps < AcxRequirements::lowestMp3Kbps))
        return "--deliver acx writes MP3 at a constant 192 kbit/s or more, as ACX asks: --mp3-bitrate 192, 224, 256 or 320";
    o.outputRate = AcxRequirements::sampleRate;
    if (o.encoding.mp3Kbps == 0)
        o.encoding.mp3Kbps = AcxRequirements::lowestMp3Kbps;
    return {};
}

// Appends to the full name, so book.mp3 gives book.mp3.wav in the same folder and does not collide
// with a book.wav there.
juce::File losslessRenderFor (const juce::File& output) { return output.getSiblingFile (output.getFileName() + ".wav"); }

FileReport render (const RenderRequest& request, bool exactLoudness)
{
    // Used only to find the ceiling that the request's setup leads to; a setup that cannot be
    // applied ends here, before any output is opened.
    MarloProcessor settings;
    juce::String error;
    if (! request.setup.applyParameters (settings, error))
        return failure (request, error);

    // The chain renders into a hidden float file at the MP3's rate; its limiter leaves the
    // encoder the room it needs, as for any MP3 output.
    auto& ceiling = settings.params.output.ceilingDbtp;
    const auto ceilingDb = ceiling.get();
    // Lowers the ceiling by the encoder's margin and snaps it to a value the parameter can hold.
    // With a margin of 0.5 dB, -3 becomes -3.5.
    const auto limiterCeilingDb = ceiling.getNormalisableRange().snapToLegalValue (ceilingDb - LossyOutput::ceilingMarginDb (OutputCodec::mp3));
    TemporaryOutput lossless (losslessRenderFor (request.output));
    if (! lossless.isOpen())
        return failure (request, request.output.getFullPathName() + ": cannot write here");
    // A copy, because the second pass still needs the request's own output, callback and encoding.
    auto first = request;
    first.output = lossless.file();
    first.outputIsTemporary = true;
    first.beforeOutputPlaced = nullptr; // the MP3 is what is recorded, when it is moved into place
    first.bits = 32;
    // Added after the request's own assignments, which may already contain a ceiling.
    first.setup.assignments.push_back ({ ParamId::ceiling, limiterCeilingDb });

    auto report = exactLoudness ? ExactLoudness::render (first) : OfflineRenderer::render (first);
    // Done before the success check, so that a failed report also names the file the user asked
    // for instead of the hidden one.
    report.output = request.output;
    report.error = report.error.replace (first.output.getFullPathName(), request.output.getFullPathName());
    if (! report.ok)
        return report;

    Mp3Delivery encode (request, report);
    encode.ceilingDb = ceilingDb;
    encode.limiterCeilingDb = limiterCeilingDb;
    // The result can be ignored because a failed step has already marked the report.
    encode.run (lossless.file());
    return report;
}

FileReport analyze (const RenderRequest& request)
{
    // This pass fills the usual report; the input is then read again for the figures and speech
    // edges the checklist needs.
    auto report = OfflineRenderer::render (request);
    if (! report.ok)
        return report;
    juce::String error;
    auto reader = OfflineRenderer::openInput (request.input, error);
    SignalMeasurement levels;
    SpeechEdges::Result edges;
    // An empty error means that the file opened but reading it did not finish.
    if (reader == nullptr || ! measure (*reader, levels, edges, request.cancel))
        return failure (request, error.isNotEmpty() ? error : request.input.getFullPathName() + ": read error");
    report.acx = AcxChecklist::judge (measurementsOf (levels, edges, reader->sampleRate, Mp3FrameScan::scan (request.input)),
                                      "the input as read", std::nullopt, std::nullopt);
    return report;
}

AudiobookSet judgeBook (const juce::Array<juce::var>& records)
{
    // A figure the report could not state (digital silence has no level) is minus infinity.
    const auto dbOf = [] (const juce::var& v) { return v.isVoid() ? -std::numeric_limits<double>::infinity() : (double) v; };
    std::vector<AudiobookSet::Chapter> chapters;
    int notRendered = 0;
    for (const auto& r : records)
    {
        // An analysed file is judged by its input's levels and name, a rendered one by its
        // output's.
        const bool analyzed = r["analyzeOnly"];
        const auto& levels = r[analyzed ? "inputLevels" : "outputLevels"];
        if (! (bool) r["ok"] || ! levels.isObject())
        {
            // A record that failed or has no levels is counted, so the set's verdict can take
            // account of the gap.
            ++notRendered;
            continue;
        }
        chapters.push_back ({ juce::File (r[analyzed ? "input" : "output"].toString()).getFileName(), (int) r["channels"],
                              (double) r["sampleRate"], dbOf (levels["rmsDbfs"]), dbOf (levels["noiseFloorDbfs"]) });
    }
    return AudiobookSet::judge (chapters, notRendered);
}
} // namespace AcxDelivery
