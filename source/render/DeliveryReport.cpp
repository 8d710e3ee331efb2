/*
 * Turns the result of one file into a JSON record or a short text, and joins the records of a
 * batch into one JSON document. Both forms settle skipped files first, then failed ones, and only
 * then write measurements, since those are meaningful only for a finished file. A skipped file may
 * carry the record of an earlier run, which is passed on and also searched for its verdicts. The
 * property names written here are therefore read back here too, and must stay in step.
 */
#include "render/DeliveryReport.h"

#include "processor/LevelModes.h"

#include <algorithm>
#include <cmath>

namespace
{
// JSON has no infinity: a level that never rose above the gates is null.
juce::var number (double value, int decimals = 2)
{
    // An empty var is written as null; NaN takes this way too.
    if (! std::isfinite (value))
        return {};
    const auto scale = std::pow (10.0, decimals);
    // Rounds by scaling: -16.237 becomes -1623.7, then -1624, then -16.24.
    return std::round (value * scale) / scale;
}

juce::var signalJson (const SignalSummary& s)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("integratedLufs", number (s.integratedLufs));
    o->setProperty ("loudnessRangeLu", number (s.loudnessRangeLu));
    o->setProperty ("truePeakDbtp", number (s.truePeakDb));
    o->setProperty ("samplePeakDbfs", number (s.samplePeakDb));
    o->setProperty ("rmsDbfs", number (s.rmsDb));
    o->setProperty ("noiseFloorDbfs", number (s.noiseFloorDb));
    // The returned var takes a counted reference to the new object, so nothing has to delete it;
    // the nested objects below are handed over the same way.
    return o;
}

juce::String level (double value, const char* unit)
{
    return std::isfinite (value) ? juce::String (value, 1) + " " + unit : juce::String ("-inf ") + unit;
}
} // namespace

// The source text is tested first because ceilingDb is only set together with it; without it, the
// comparison would use the default of 0. The peak is compared unrounded.
bool FileReport::decodedPeakOverCeiling() const
{
    return outputMeasuredFrom.isNotEmpty() && out.truePeakDb > ceilingDb;
}

bool FileReport::missesAimedTarget() const
{
    if (skipped)
    {
        // A skipped file has no fresh verdicts, so the earlier record's are used, under the names
        // toJson() gives them. Without a record the lookup yields no array and the file does not
        // count as a miss.
        if (auto* earlierVerdicts = earlier["delivery"].getArray())
            return std::any_of (earlierVerdicts->begin(), earlierVerdicts->end(), [] (const auto& v) { return (bool) v["aimed"] && ! (bool) v["pass"]; });
        return false;
    }
    return std::any_of (verdicts.begin(), verdicts.end(), [] (const auto& v) { return v.aimed && ! v.pass; });
}

juce::var FileReport::toJson() const
{
    if (skipped)
        return skippedJson();
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", input.getFullPathName());
    o->setProperty ("ok", ok);
    // A failed file's record ends after its input, status and error, so readers must check "ok"
    // before looking for levels or verdicts.
    if (! ok)
    {
        o->setProperty ("error", error);
        return o;
    }
    if (! analyzeOnly)
        o->setProperty ("output", output.getFullPathName());
    // The size stays at -1 until the output is in place, which keeps an unset size and time out of
    // the record.
    if (outputBytes >= 0)
    {
        o->setProperty ("outputBytes", outputBytes);
        o->setProperty ("outputModified", outputModified);
    }
    o->setProperty ("analyzeOnly", analyzeOnly);
    o->setProperty ("durationSeconds", number (durationSeconds, 3));
    o->setProperty ("sampleRate", sampleRate);
    if (resampledFromHz > 0.0)
    {
        o->setProperty ("resampledFromHz", resampledFromHz);
        o->setProperty ("resampledWith", resampledWith);
    }
    o->setProperty ("channels", channels);
    if (! analyzeOnly)
    {
        o->setProperty ("latencySamples", latencySamples);
        o->setProperty ("outputFormat", outputFormat);
        // These four belong together: the ceilings are only reported when the output levels were
        // measured on something other than the samples written.
        if (outputMeasuredFrom.isNotEmpty())
        {
            o->setProperty ("outputMeasuredFrom", outputMeasuredFrom);
            o->setProperty ("ceilingDbtp", number (ceilingDb));
            o->setProperty ("limiterCeilingDbtp", number (limiterCeilingDb));
            o->setProperty ("decodedTruePeakOverCeiling", decodedPeakOverCeiling());
        }
    }
    o->setProperty ("inputLevels", signalJson (in));
    if (! analyzeOnly)
        o->setProperty ("outputLevels", signalJson (out));

    // The clamp keeps the index inside the four mode names: a mode of 5 would be reported under
    // the name at index 3.
    o->setProperty ("levelMode", LevelModes::names[(size_t) juce::jlimit (0, 3, aimedLevelMode)]);
    juce::Array<juce::var> targets;
    for (const auto& v : verdicts)
    {
        auto* t = new juce::DynamicObject();
        t->setProperty ("target", v.target);
        t->setProperty ("pass", v.pass);
        t->setProperty ("aimed", v.aimed);
        if (v.reason.isNotEmpty())
            t->setProperty ("reason", v.reason);
        targets.add (t);
    }
    o->setProperty ("delivery", targets);
    if (learnedNoiseFloorDb)
        o->setProperty ("learnedNoiseFloorDb", number (*learnedNoiseFloorDb));
    // Three outcomes stay distinct: no search leaves the key out, a found stretch gives its range,
    // and a search without result gives null with the reason.
    if (autoNoise.searched)
    {
        if (const auto& tone = autoNoise.learnedFrom)
        {
            auto* range = new juce::DynamicObject();
            range->setProperty ("start", number (tone->startSeconds, 3));
            range->setProperty ("end", number (tone->endSeconds, 3));
            range->setProperty ("floor", number (tone->levelDb));
            o->setProperty ("noiseLearnedFrom", range);
        }
        else
        {
            o->setProperty ("noiseLearnedFrom", juce::var());
            o->setProperty ("noiseNotLearned", autoNoise.notLearnedBecause);
        }
    }
    if (! warnings.isEmpty())
    {
        juce::Array<juce::var> lines;
        for (const auto& w : warnings)
            lines.add (w);
        o->setProperty ("warnings", lines);
    }
    if (exactLoudness)
        o->setProperty ("exactLoudness", exactLoudness->toJson());
    if (acx)
        o->setProperty ("acx", acx->toJson());

    if (! analyzeOnly)
    {
        // A render without module figures still gets both keys, as null, so it can be told from an
        // analysis, which has neither.
        if (modules.available())
        {
            auto* m = new juce::DynamicObject();
            for (size_t i = 0; i < ModuleStatistics::kNames.size(); ++i)
            {
                auto* r = new juce::DynamicObject();
                r->setProperty ("meanDb", number (modules.meanDb (i)));
                r->setProperty ("maxDb", number (modules.maxDb (i)));
                m->setProperty (ModuleStatistics::kNames[i], r);
            }
            o->setProperty ("gainReduction", m);
            o->setProperty ("clicksRemoved", modules.clicksRemoved());
        }
        else
        {
            o->setProperty ("gainReduction", juce::var());
            o->setProperty ("clicksRemoved", juce::var());
        }
    }
    o->setProperty ("wallSeconds", number (wallSeconds, 3));
    o->setProperty ("speedTimesRealTime", number (speed(), 1));
    return o;
}

juce::var FileReport::skippedJson() const
{
    // The figures are those of the run that wrote the file, as it reported them.
    if (auto* record = earlier.getDynamicObject())
    {
        // The record is cloned so that the "skipped" mark goes into the copy and `earlier` stays
        // as it was read.
        auto copy = record->clone();
        copy->setProperty ("skipped", true);
        return copy.get();
    }
    // With no earlier record there are no levels or verdicts to give, so only the file's identity
    // is reported.
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", input.getFullPathName());
    o->setProperty ("ok", true);
    o->setProperty ("output", output.getFullPathName());
    o->setProperty ("outputBytes", outputBytes);
    o->setProperty ("outputModified", outputModified);
    o->setProperty ("skipped", true);
    return o;
}

juce::String FileReport::toSummary() const
{
    if (skipped)
        return input.getFileName() + " -> " + output.getFullPathName() + "\n  skipped     the output exists (--skip-existing)\n";
    if (! ok)
        return input.getFileName() + ": FAILED: " + error + "\n";

    juce::String s;
    s << input.getFileName();
    if (! analyzeOnly)
        s << " -> " << output.getFullPathName();
    s << "\n";
    s << "  " << juce::String (durationSeconds, 2) << " s, " << juce::String (sampleRate, 0) << " Hz, "
      << (channels == 1 ? "mono" : "stereo");
    if (! analyzeOnly)
        s << ", " << outputFormat << ", latency " << latencySamples << " samples (compensated)";
    s << "\n";
    if (resampledFromHz > 0.0)
        s << "  resampled from " << juce::String (resampledFromHz, 0) << " Hz by " << resampledWith << "\n";

    // The padding lines up the columns: "-1.0 dBTP" has 9 characters and gets 5 spaces before
    // "out". An analysis prints the input column alone, as its output figures are unset.
    auto row = [&] (const char* name, double a, double b, const char* unit) {
        s << "  " << juce::String (name).paddedRight (' ', 12) << "in " << level (a, unit).paddedRight (' ', 14);
        if (! analyzeOnly)
            s << "out " << level (b, unit);
        s << "\n";
    };
    row ("loudness", in.integratedLufs, out.integratedLufs, "LUFS");
    row ("range", in.loudnessRangeLu, out.loudnessRangeLu, "LU");
    row ("true peak", in.truePeakDb, out.truePeakDb, "dBTP");
    row ("sample peak", in.samplePeakDb, out.samplePeakDb, "dBFS");
    row ("RMS", in.rmsDb, out.rmsDb, "dBFS");
    row ("noise floor", in.noiseFloorDb, out.noiseFloorDb, "dBFS");
    if (! analyzeOnly && outputMeasuredFrom.isNotEmpty())
    {
        s << "  output levels measured on " << outputMeasuredFrom << " file; limiter ceiling "
          << level (limiterCeilingDb, "dBTP") << " to leave the encoder room\n";
        // beside() adds decimals until the peak reads differently from the ceiling; level() would
        // print -0.98 as -1.0 and the warning would seem to contradict itself.
        if (decodedPeakOverCeiling())
            s << "  WARNING: " << outputMeasuredFrom << "'s true peak " << DeliveryCheck::beside (out.truePeakDb, ceilingDb) << " dBTP"
              << " is over the " << level (ceilingDb, "dBTP") << " ceiling (the encoder added peaks)\n";
    }
    if (learnedNoiseFloorDb)
        s << "  learned noise floor " << juce::String (*learnedNoiseFloorDb, 1) << " dB\n";
    if (autoNoise.searched)
    {
        if (const auto& tone = autoNoise.learnedFrom)
            s << "  room tone   " << juce::String (tone->startSeconds, 2) << "-" << juce::String (tone->endSeconds, 2)
              << " s, " << juce::String (tone->levelDb, 1) << " dBFS (learned from)\n";
        else
            s << "  room tone   " << autoNoise.notLearnedBecause << "; rendered without a learned noise profile\n";
    }
    for (const auto& w : warnings)
        s << "  WARNING: " << w << "\n";
    if (exactLoudness)
        s << exactLoudness->toSummary();

    // Brackets mark the target the render aimed at, as in "[PODCAST pass]".
    s << "  delivery   ";
    for (const auto& v : verdicts)
        s << " " << (v.aimed ? "[" : "") << v.target << " " << (v.pass ? "pass" : "FAIL") << (v.aimed ? "]" : "");
    s << "\n";
    // Only a miss of the aimed target is explained here; the JSON record holds the reason for
    // every failed one.
    for (const auto& v : verdicts)
        if (v.aimed && ! v.pass)
            s << "  " << v.target << ": " << v.reason << "\n";
    if (acx)
        s << acx->toSummary();

    if (! analyzeOnly)
    {
        if (modules.available())
        {
            s << "  reduction  ";
            for (size_t i = 0; i < ModuleStatistics::kNames.size(); ++i)
                s << " " << ModuleStatistics::kNames[i] << " " << juce::String (modules.meanDb (i), 1) << "/"
                  << juce::String (modules.maxDb (i), 1);
            s << " dB (mean/max), clicks removed " << modules.clicksRemoved() << "\n";
        }
        else
            s << "  reduction   not published by this build of the chain\n";
    }
    // Speed is audio length over elapsed time: 600 s rendered in 12 s prints as 50.0x. An elapsed
    // time of zero gives 0 instead of a division by zero.
    s << "  speed       " << juce::String (speed(), 1) << "x real time (" << juce::String (wallSeconds, 2) << " s)\n";
    return s;
}

juce::String batchReportJson (const std::vector<FileReport>& reports, const juce::var& header, const juce::var& set)
{
    juce::Array<juce::var> files;
    int failed = 0, skipped = 0;
    for (const auto& r : reports)
    {
        files.add (r.toJson());
        // Failed and skipped are counted from separate flags, so neither count is derived from the
        // other.
        failed += r.ok ? 0 : 1;
        skipped += r.skipped ? 1 : 0;
    }
    auto* o = new juce::DynamicObject();
    // The header's properties go in first; setting a name again replaces its value, so a header
    // cannot override the files or the counts. A header that is not an object adds nothing.
    if (auto* made = header.getDynamicObject())
        for (const auto& [key, value] : made->getProperties())
            o->setProperty (key, value);
    o->setProperty ("files", files);
    o->setProperty ("failed", failed);
    o->setProperty ("skipped", skipped);
    // A void set leaves the key out altogether, where writing it would give null.
    if (! set.isVoid())
        o->setProperty ("set", set);
    return juce::JSON::toString (juce::var (o)) + "\n";
}
