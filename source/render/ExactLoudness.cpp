#include "render/ExactLoudness.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "render/TemporaryOutput.h"
#include "render/TrimForecast.h"

#include <cmath>

namespace
{
juce::var rounded (double value, int decimals = 2)
{
    if (! std::isfinite (value))
        return {};
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

// Anything closer to zero than 0.05 prints as "0.0", which avoids "-0.0"; 2.34 prints as "+2.3"
// and -1.5 as "-1.5".
juce::String signedDb (double value)
{
    return (value > 0.05 ? "+" : "") + juce::String (std::abs (value) < 0.05 ? 0.0 : value, 1);
}

double limiterReduction (const ModuleStatistics& modules, bool maximum)
{
    // The limiter is found by its name, so renaming that entry of kNames would silently turn its
    // reduction into 0 here and the hard limiting note would no longer appear.
    for (size_t i = 0; i < ModuleStatistics::kNames.size(); ++i)
        if (juce::String (ModuleStatistics::kNames[i]) == "limiter")
            return maximum ? (double) modules.maxDb (i) : modules.meanDb (i);
    return 0.0;
}

ExactLoudnessPass passFrom (const FileReport& report, const ExactLoudness::Aim& aim, double trimDb, double levelTargetDb)
{
    ExactLoudnessPass p;
    p.outputTrimDb = trimDb;
    p.levelTargetDb = levelTargetDb;
    p.integratedLufs = report.out.integratedLufs;
    p.rmsDb = report.out.rmsDb;
    p.truePeakDb = report.out.truePeakDb;
    // measuredDb is the figure compared with the target: RMS for the RMS-style aim, integrated
    // loudness for the rest. Both are kept in the pass for the report.
    p.measuredDb = aim.rmsStyle ? p.rmsDb : p.integratedLufs;
    p.limiterMeanDb = limiterReduction (report.modules, false);
    p.limiterMaxDb = limiterReduction (report.modules, true);
    return p;
}

// Pass `pass` (0 or 1) of two reports its progress as part of both.
std::function<void (juce::int64, juce::int64)> progressOfPass (const std::function<void (juce::int64, juce::int64)>& progress,
                                                               int pass)
{
    // An empty callback stays empty; a wrapper around it would throw when called.
    if (! progress)
        return {};
    // With a total of 1000, 250 done in pass 1 is reported as 1250 of 2000.
    return [progress, pass] (juce::int64 done, juce::int64 total) { progress (done + pass * total, 2 * total); };
}

// The second pass: the first one's settings with the corrected trim, learning from the
// room tone the first one found (so the search is not repeated).
ProcessorSetup secondPassSetup (const ProcessorSetup& setup, float trimDb, float levelTargetDb, const AutoNoiseOutcome& autoNoise)
{
    auto s = setup;
    s.assignments.push_back ({ ParamId::outputTrim, trimDb });
    s.assignments.push_back ({ ParamId::targetRms, levelTargetDb });
    // The automatic search becomes a fixed range. If the first pass found no room tone, learnNoise
    // ends up false and the second pass also runs without a profile, so the two passes differ only
    // in level.
    if (s.learnNoiseAuto)
    {
        s.learnNoiseAuto = s.learnNoiseAutoRequired = false;
        s.learnNoise = autoNoise.learnedFrom.has_value();
        if (autoNoise.learnedFrom)
        {
            s.learnStartSeconds = autoNoise.learnedFrom->startSeconds;
            s.learnEndSeconds = autoNoise.learnedFrom->endSeconds;
        }
    }
    return s;
}
} // namespace

juce::var ExactLoudnessResult::toJson() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("measure", rmsStyle ? "rmsDbfs" : "integratedLufs");
    o->setProperty ("aimedDb", rounded (aimedDb));
    o->setProperty ("ceilingDbtp", rounded (ceilingDb));
    o->setProperty ("redoBeyondDb", rounded (redoBeyondDb));
    o->setProperty ("landWithinDb", rounded (landWithinDb));
    juce::Array<juce::var> list;
    for (const auto& p : passes)
    {
        auto* j = new juce::DynamicObject();
        j->setProperty ("outputTrimDb", rounded (p.outputTrimDb));
        j->setProperty ("levelTargetDb", rounded (p.levelTargetDb));
        j->setProperty ("measuredDb", rounded (p.measuredDb));
        j->setProperty ("integratedLufs", rounded (p.integratedLufs));
        j->setProperty ("rmsDbfs", rounded (p.rmsDb));
        j->setProperty ("truePeakDbtp", rounded (p.truePeakDb));
        j->setProperty ("limiterMeanDb", rounded (p.limiterMeanDb));
        j->setProperty ("limiterMaxDb", rounded (p.limiterMaxDb));
        list.add (j);
    }
    o->setProperty ("passes", list);
    o->setProperty ("requested", requested);
    o->setProperty ("keptPass", keptPass);
    o->setProperty ("landed", landed);
    o->setProperty ("limiterPushedHard", limiterPushedHard);
    if (note.isNotEmpty())
        o->setProperty ("note", note);
    return o;
}

juce::String ExactLoudnessResult::toSummary() const
{
    const auto unit = rmsStyle ? " dB RMS" : " LUFS";
    juce::String s;
    s << (requested ? "  exact       aimed " : "  corrected   aimed ") << juce::String (aimedDb, 1) << unit;
    for (size_t i = 0; i < passes.size(); ++i)
        s << (i == 0 ? ": " : ", ") << "pass " << (int) i + 1 << " "
          << (std::isfinite (passes[i].measuredDb) ? juce::String (passes[i].measuredDb, 1) : juce::String ("-inf"))
          << " (trim " << signedDb (passes[i].outputTrimDb) << " dB)";
    if (passes.size() > 1)
        s << ", kept pass " << keptPass;
    s << (landed ? ", on target" : ", OFF target") << "\n";
    if (note.isNotEmpty())
        s << "              " << note << "\n";
    return s;
}

namespace ExactLoudness
{
Aim aimFor (int levelMode, double targetDb, double ceilingDb, bool exact)
{
    Aim a;
    a.rmsStyle = levelMode == 0;
    a.targetDb = targetDb;
    a.ceilingDb = ceilingDb;
    a.redoBeyondDb = exact ? 0.1 : kDeliveryWindowDb;
    a.landWithinDb = exact ? 0.2 : kDeliveryWindowDb;
    return a;
}

// Returns an empty string when a correction can work. The settings must already be applied,
// because the checks read the final parameter values.
juce::String cannotCorrect (MarloProcessor& settings)
{
    if (! settings.params.masterActive.get())
        return "--exact-loudness needs masterActive on: with the chain bypassed nothing sets the level";
    if (! settings.params.output.on.get())
        return "--exact-loudness needs the output stage on (outputOn): its trim sets the level and its limiter holds the ceiling";
    return {};
}

namespace
{
// One pass into hidden files beside the targets; moved into place only if it is the one kept,
// so an interrupted later pass leaves nothing under the real names.
struct PassFiles
{
    PassFiles (const RenderRequest& request)
        : output (request.output)
    {
        if (request.plot != juce::File())
            plot = std::make_unique<TemporaryOutput> (request.plot);
    }

    TemporaryOutput output;
    std::unique_ptr<TemporaryOutput> plot;
};

struct Pass
{
    FileReport report;
    std::unique_ptr<PassFiles> files;
    double gainDb = 0.0;        // trim and target moved by this from the first pass
    double extraMarginDb = 0.0; // a lossy codec's limiter ceiling lowered by this beyond its own margin
};

// What a lossy pass held: the decoded true peak over the ceiling, dB (0 when under it).
double decodedOvershootDb (const FileReport& report)
{
    return report.outputMeasuredFrom.isNotEmpty() ? std::max (0.0, report.out.truePeakDb - report.ceilingDb) : 0.0;
}
} // namespace

FileReport render (const RenderRequest& request)
{
    // Without --exact-loudness a PCM file is the plug-in's output, sample for sample; a lossy
    // one is what the encoder made of it, which the render measures and corrects.
    const auto lossy = AudioFileFormats::isLossy (AudioFileFormats::codecFor (request.output));
    MarloProcessor settings;
    juce::String error;
    if (request.analyzeOnly || (! request.exactLoudness && ! lossy) || ! request.setup.applyParameters (settings, error))
        return OfflineRenderer::render (request); // which says what is wrong, if anything
    if (const auto why = cannotCorrect (settings); why.isNotEmpty())
    {
        if (! request.exactLoudness)
            return OfflineRenderer::render (request); // the settings leave the level to the user
        FileReport failed;
        failed.input = request.input;
        failed.output = request.output;
        failed.error = request.input.getFullPathName() + ": " + why;
        return failed;
    }
    const auto& params = settings.params;
    const auto aim = aimFor (params.level.mode.getIndex(), params.level.targetDb.get(), params.output.ceilingDbtp.get(),
                             request.exactLoudness);
    const auto firstTrimDb = (double) params.output.trimDb.get();
    const auto firstTargetDb = (double) params.level.targetDb.get();
    const auto targetMovable = params.level.on.get();

    std::vector<Pass> passes;
    auto runPass = [&] (double gainDb, double trimDb, double levelTargetDb, double extraMarginDb, const AutoNoiseOutcome* autoNoise) {
        Pass pass;
        pass.gainDb = gainDb;
        pass.extraMarginDb = extraMarginDb;
        pass.files = std::make_unique<PassFiles> (request);
        auto r = request;
        r.output = pass.files->output.file();
        r.outputIsTemporary = true;
        r.beforeOutputPlaced = nullptr; // the pass kept is recorded when it is moved into place, below
        if (pass.files->plot != nullptr)
            r.plot = pass.files->plot->file();
        r.extraCeilingMarginDb = extraMarginDb;
        r.progress = progressOfPass (request.progress, std::min ((int) passes.size(), 1));
        if (autoNoise != nullptr)
            r.setup = secondPassSetup (request.setup, (float) trimDb, (float) levelTargetDb, *autoNoise);
        pass.report = OfflineRenderer::render (r);
        pass.report.output = request.output;
        pass.report.error = pass.report.error.replace (r.output.getFullPathName(), request.output.getFullPathName());
        passes.push_back (std::move (pass));
        return passes.back().report.ok;
    };
    if (! runPass (0.0, firstTrimDb, firstTargetDb, 0.0, nullptr))
        return passes.back().report;

    ExactLoudnessResult result;
    result.requested = request.exactLoudness;
    result.rmsStyle = aim.rmsStyle;
    result.aimedDb = aim.targetDb;
    result.ceilingDb = aim.ceilingDb;
    result.redoBeyondDb = aim.redoBeyondDb;
    result.landWithinDb = aim.landWithinDb;
    const auto measured = [&] (const Pass& p) { return aim.rmsStyle ? p.report.out.rmsDb : p.report.out.integratedLufs; };
    result.passes.push_back (passFrom (passes[0].report, aim, firstTrimDb, firstTargetDb));
    const auto firstDb = measured (passes[0]);

    // The correction goes into the output trim. What the trim cannot give (it stops at
    // +-6 dB) goes into the levelling target, which moves the level ahead of the output
    // stage as much: the levelling aims at it and the compressor's threshold follows it.
    auto roomDb = [&] (bool up) {
        const auto& trimRange = params.output.trimDb.range;
        auto room = (up ? trimRange.end : trimRange.start) - firstTrimDb;
        if (targetMovable)
            room += (up ? params.level.targetDb.range.end : params.level.targetDb.range.start) - firstTargetDb;
        return room;
    };
    // A gain (from the first pass) split into the trim and the target, as the parameters take them.
    auto settingsFor = [&] (double gainDb) {
        ParameterAssignment { ParamId::outputTrim, (float) (firstTrimDb + gainDb) }.applyTo (settings);
        ParameterAssignment { ParamId::targetRms, (float) firstTargetDb }.applyTo (settings);
        const auto trimDb = (double) params.output.trimDb.get();
        auto levelTargetDb = firstTargetDb;
        if (targetMovable && std::abs (firstTrimDb + gainDb - trimDb) > 0.06) // more than the trim's step can miss
        {
            ParameterAssignment { ParamId::targetRms, (float) (firstTargetDb + firstTrimDb + gainDb - trimDb) }.applyTo (settings);
            levelTargetDb = params.level.targetDb.get();
        }
        return std::pair { trimDb, levelTargetDb };
    };

    juce::StringArray notes;
    bool targetNoted = false;
    if (! std::isfinite (firstDb))
        notes.add ("nothing to correct: the output stays below the loudness gates");
    else
    {
        // At most three passes: the first; one corrected by the forecast of what the limiter
        // takes; and, when the codec or the forecast still left it off target (or the codec's
        // peaks over the ceiling), one corrected by what the first two measured.
        for (int next = 1; next < kMostPasses; ++next)
        {
            const auto& last = passes.back();
            const auto lastDb = measured (last);
            const auto overDb = decodedOvershootDb (last.report);
            const auto within = next == 1 ? aim.redoBeyondDb : aim.landWithinDb;
            if (std::isfinite (lastDb) && std::abs (lastDb - aim.targetDb) <= within && overDb <= 0.0)
                break;

            auto gainDb = std::clamp (last.gainDb + aim.targetDb - lastDb, roomDb (false), roomDb (true));
            if (next == 1 && gainDb > 0.0)
            {
                // Raising the level also raises the peaks the limiter must hold: forecast what it takes.
                const auto startMs = juce::Time::getMillisecondCounter();
                gainDb = TrimForecast::gainFor (last.files->output.file(), aim.ceilingDb, params.output.limiterSpeed.getIndex(),
                                                firstDb, aim.targetDb, roomDb (true), aim.rmsStyle);
                passes[0].report.wallSeconds += (juce::Time::getMillisecondCounter() - startMs) / 1000.0;
            }
            else if (next == 2)
            {
                // The level the two passes measured against their gains: the slope the limiter and
                // the codec left, which a third pass follows (at least half a dB per dB).
                const auto& a = passes[0];
                const auto slope = std::isfinite (measured (a)) && std::abs (last.gainDb - a.gainDb) > 0.05
                                     ? (lastDb - measured (a)) / (last.gainDb - a.gainDb)
                                     : 1.0;
                gainDb = std::clamp (last.gainDb + (aim.targetDb - lastDb) / std::clamp (slope, 0.5, 1.0), roomDb (false), roomDb (true));
            }
            if (next == 1)
                result.forecastGainDb = gainDb;
            // A codec that put its peaks over the ceiling gets its limiter ceiling lowered by as much.
            const auto extraMarginDb = last.extraMarginDb + (overDb > 0.0 ? overDb + 0.1 : 0.0);
            const auto [trimDb, levelTargetDb] = settingsFor (gainDb);
            if (std::abs (trimDb - result.passes.back().outputTrimDb) < 0.05
                && std::abs (levelTargetDb - result.passes.back().levelTargetDb) < 0.05 && extraMarginDb == last.extraMarginDb)
            {
                notes.add ("the output trim (" + signedDb (trimDb) + " dB) and the level target are at the ends of their ranges: no further pass");
                break;
            }
            const auto autoNoise = passes[0].report.autoNoise;
            if (! runPass (gainDb, trimDb, levelTargetDb, extraMarginDb, &autoNoise))
                return passes.back().report;
            passes.back().report.autoNoise = autoNoise;
            result.passes.push_back (passFrom (passes.back().report, aim, trimDb, levelTargetDb));
            if (std::abs (levelTargetDb - firstTargetDb) > 0.05 && ! targetNoted)
            {
                notes.add ("the trim stops at " + signedDb (trimDb) + " dB, so the level target moved by "
                           + signedDb (levelTargetDb - firstTargetDb) + " dB for the rest");
                targetNoted = true;
            }
        }
    }

    // The pass kept: the one on target with its peaks under the ceiling, the last when none is.
    size_t kept = passes.size() - 1;
    for (size_t i = 0; i < passes.size(); ++i)
        if (std::abs (measured (passes[i]) - aim.targetDb) <= aim.landWithinDb && decodedOvershootDb (passes[i].report) <= 0.0)
        {
            kept = i;
            break;
        }
    auto& keptPass = passes[kept];
    const auto missDb = measured (keptPass) - aim.targetDb;
    const auto overDb = decodedOvershootDb (keptPass.report);
    result.landed = std::isfinite (missDb) && std::abs (missDb) <= (passes.size() == 1 ? aim.redoBeyondDb : aim.landWithinDb) && overDb <= 0.0;
    result.keptPass = (int) kept + 1;
    const auto extraLimitingDb = result.passes[kept].limiterMaxDb - result.passes[0].limiterMaxDb;
    result.limiterPushedHard = extraLimitingDb > ExactLoudnessResult::kHardLimitingDb;
    if (std::abs (result.passes[kept].outputTrimDb + result.passes[kept].levelTargetDb - firstTrimDb - firstTargetDb - result.forecastGainDb) > 0.11
        && passes.size() > 1)
        notes.add ("the correction needed " + signedDb (result.forecastGainDb) + " dB, more than the trim and the level target can give");
    if (result.limiterPushedHard)
        notes.add ("the correction pushed the limiter hard: its largest reduction grew by " + juce::String (extraLimitingDb, 1)
                   + " dB to " + juce::String (result.passes[kept].limiterMaxDb, 1) + " dB");
    if (std::isfinite (missDb) && std::abs (missDb) > aim.landWithinDb)
        notes.add ("the kept pass is " + juce::String (std::abs (missDb), 2) + " dB " + (missDb < 0 ? "under" : "over") + " the target");
    if (overDb > 0.0)
        notes.add ("the decoded file's true peak is " + juce::String (overDb, 2) + " dB over the ceiling");
    result.note = notes.joinIntoString ("; ");

    double wallSeconds = 0.0;
    for (const auto& p : passes)
        wallSeconds += p.report.wallSeconds;
    const auto autoNoise = passes[0].report.autoNoise;
    auto report = std::move (keptPass.report);
    report.wallSeconds = wallSeconds;
    report.autoNoise = autoNoise;
    // A default render reports its correction only when it made one.
    if (request.exactLoudness || passes.size() > 1)
        report.exactLoudness = result;

    // The output last: an output under its real name is a finished file, plot and all.
    auto moved = keptPass.files->plot == nullptr || keptPass.files->plot->moveIntoPlace();
    if (moved && request.beforeOutputPlaced)
        request.beforeOutputPlaced (report, keptPass.files->output.file());
    moved = moved && keptPass.files->output.moveIntoPlace();
    if (! moved)
    {
        report.ok = false;
        report.error = request.output.getFullPathName() + ": cannot move the finished file into place";
    }
    return report;
}
} // namespace ExactLoudness
