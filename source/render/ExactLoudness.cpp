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

juce::String signedDb (double value)
{
    return (value > 0.05 ? "+" : "") + juce::String (std::abs (value) < 0.05 ? 0.0 : value, 1);
}

double limiterReduction (const ModuleStatistics& modules, bool maximum)
{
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
    p.measuredDb = aim.rmsStyle ? p.rmsDb : p.integratedLufs;
    p.limiterMeanDb = limiterReduction (report.modules, false);
    p.limiterMaxDb = limiterReduction (report.modules, true);
    return p;
}

// Pass `pass` (0 or 1) of two reports its progress as part of both.
std::function<void (juce::int64, juce::int64)> progressOfPass (const std::function<void (juce::int64, juce::int64)>& progress,
                                                               int pass)
{
    if (! progress)
        return {};
    return [progress, pass] (juce::int64 done, juce::int64 total) { progress (done + pass * total, 2 * total); };
}

// The second pass: the first one's settings with the corrected trim, learning from the
// room tone the first one found (so the search is not repeated).
ProcessorSetup secondPassSetup (const ProcessorSetup& setup, float trimDb, float levelTargetDb, const AutoNoiseOutcome& autoNoise)
{
    auto s = setup;
    s.assignments.push_back ({ ParamId::outputTrim, trimDb });
    s.assignments.push_back ({ ParamId::targetRms, levelTargetDb });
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
    s << "  exact       aimed " << juce::String (aimedDb, 1) << unit;
    for (size_t i = 0; i < passes.size(); ++i)
        s << (i == 0 ? ": " : ", ") << "pass " << (int) i + 1 << " "
          << (std::isfinite (passes[i].measuredDb) ? juce::String (passes[i].measuredDb, 1) : juce::String ("-inf"))
          << " (trim " << signedDb (passes[i].outputTrimDb) << " dB)";
    s << (landed ? ", on target" : ", OFF target") << "\n";
    if (note.isNotEmpty())
        s << "              " << note << "\n";
    return s;
}

namespace ExactLoudness
{
Aim aimFor (int levelMode, double targetDb, double ceilingDb)
{
    Aim a;
    a.rmsStyle = levelMode == 0;
    a.targetDb = targetDb;
    a.ceilingDb = ceilingDb;
    a.redoBeyondDb = a.rmsStyle ? 0.5 : 0.1;
    a.landWithinDb = a.rmsStyle ? 0.5 : 0.2;
    return a;
}

juce::String cannotCorrect (MarloProcessor& settings)
{
    if (! settings.params.masterActive.get())
        return "--exact-loudness needs masterActive on: with the chain bypassed nothing sets the level";
    if (! settings.params.output.on.get())
        return "--exact-loudness needs the output stage on (outputOn): its trim sets the level and its limiter holds the ceiling";
    return {};
}

FileReport render (const RenderRequest& request)
{
    MarloProcessor settings;
    juce::String error;
    if (request.analyzeOnly || ! request.setup.applyParameters (settings, error))
        return OfflineRenderer::render (request); // which says what is wrong, if anything
    if (const auto why = cannotCorrect (settings); why.isNotEmpty())
    {
        FileReport failed;
        failed.input = request.input;
        failed.output = request.output;
        failed.error = request.input.getFullPathName() + ": " + why;
        return failed;
    }
    const auto& params = settings.params;
    const auto aim = aimFor (params.level.mode.getIndex(), params.level.targetDb.get(), params.output.ceilingDbtp.get());
    const auto firstTrimDb = (double) params.output.trimDb.get();

    // The first pass goes to hidden files beside the targets and is moved into place only
    // if it is the one kept, so an interrupted second pass leaves nothing under the real names.
    TemporaryOutput firstOutput (request.output);
    std::unique_ptr<TemporaryOutput> firstPlot;
    auto first = request;
    first.output = firstOutput.file();
    first.outputIsTemporary = true;
    first.beforeOutputPlaced = nullptr; // the pass kept is recorded when it is moved into place, below
    if (request.plot != juce::File())
    {
        firstPlot = std::make_unique<TemporaryOutput> (request.plot);
        first.plot = firstPlot->file();
    }
    first.progress = progressOfPass (request.progress, 0);
    auto report = OfflineRenderer::render (first);
    report.output = request.output;
    report.error = report.error.replace (first.output.getFullPathName(), request.output.getFullPathName());
    if (! report.ok)
        return report;

    ExactLoudnessResult result;
    result.rmsStyle = aim.rmsStyle;
    result.aimedDb = aim.targetDb;
    result.ceilingDb = aim.ceilingDb;
    result.redoBeyondDb = aim.redoBeyondDb;
    result.landWithinDb = aim.landWithinDb;
    result.passes.push_back (passFrom (report, aim, firstTrimDb, aim.targetDb));
    const auto firstDb = result.passes[0].measuredDb;

    // The correction goes into the output trim. What the trim cannot give (it stops at
    // +-6 dB) goes into the levelling target, which moves the level ahead of the output
    // stage as much: the levelling aims at it and the compressor's threshold follows it.
    const auto firstTargetDb = aim.targetDb;
    const auto targetMovable = params.level.on.get();
    auto roomDb = [&] (bool up) {
        const auto& trimRange = params.output.trimDb.range;
        auto room = (up ? trimRange.end : trimRange.start) - firstTrimDb;
        if (targetMovable)
            room += (up ? params.level.targetDb.range.end : params.level.targetDb.range.start) - firstTargetDb;
        return room;
    };
    auto secondTrimDb = (float) firstTrimDb, secondTargetDb = (float) firstTargetDb;
    if (! std::isfinite (firstDb))
        result.note = "nothing to correct: the output stays below the loudness gates";
    else if (std::abs (firstDb - aim.targetDb) <= aim.redoBeyondDb)
        result.landed = true;
    else
    {
        // Raising the level also raises the peaks the limiter must hold: forecast what it takes.
        auto gainDb = std::max (aim.targetDb - firstDb, roomDb (false));
        if (gainDb > 0.0)
        {
            const auto speed = params.output.limiterSpeed.getIndex();
            const auto startMs = juce::Time::getMillisecondCounter();
            gainDb = TrimForecast::gainFor (first.output, aim.ceilingDb, speed, firstDb, aim.targetDb, roomDb (true),
                                            aim.rmsStyle);
            report.wallSeconds += (juce::Time::getMillisecondCounter() - startMs) / 1000.0;
        }
        result.forecastGainDb = gainDb;
        ParameterAssignment { ParamId::outputTrim, (float) (firstTrimDb + gainDb) }.applyTo (settings);
        secondTrimDb = params.output.trimDb.get();
        if (targetMovable && std::abs (firstTrimDb + gainDb - secondTrimDb) > 0.06) // more than the trim's step can miss
        {
            ParameterAssignment { ParamId::targetRms, (float) (firstTargetDb + firstTrimDb + gainDb - secondTrimDb) }.applyTo (settings);
            secondTargetDb = params.level.targetDb.get();
        }
        if (std::abs (secondTrimDb - firstTrimDb) < 0.05 && std::abs (secondTargetDb - firstTargetDb) < 0.05)
            result.note = "the output trim (" + signedDb (firstTrimDb) + " dB) and the level target are at the ends of "
                                                                         "their ranges: no second pass";
    }

    if (secondTrimDb == (float) firstTrimDb && secondTargetDb == (float) firstTargetDb)
    {
        report.exactLoudness = result;
        // The output last: an output under its real name is a finished file, plot and all.
        auto moved = firstPlot == nullptr || firstPlot->moveIntoPlace();
        if (moved && request.beforeOutputPlaced)
            request.beforeOutputPlaced (report, firstOutput.file());
        moved = moved && firstOutput.moveIntoPlace();
        if (! moved)
        {
            report.ok = false;
            report.error = request.output.getFullPathName() + ": cannot move the finished file into place";
        }
        return report;
    }

    // The second pass's report with what the first one knew and the correction's outcome.
    auto withCorrection = [&] (FileReport secondReport) {
        auto corrected = result;
        secondReport.autoNoise = report.autoNoise;
        secondReport.wallSeconds += report.wallSeconds;
        corrected.passes.push_back (passFrom (secondReport, aim, secondTrimDb, secondTargetDb));
        const auto& last = corrected.passes[1];
        const auto missDb = last.measuredDb - aim.targetDb;
        const auto extraLimitingDb = last.limiterMaxDb - corrected.passes[0].limiterMaxDb;
        corrected.landed = std::abs (missDb) <= aim.landWithinDb;
        corrected.limiterPushedHard = extraLimitingDb > ExactLoudnessResult::kHardLimitingDb;

        juce::StringArray notes;
        if (std::abs (secondTargetDb - firstTargetDb) > 0.05)
            notes.add ("the trim stops at " + signedDb (secondTrimDb) + " dB, so the level target moved by "
                       + signedDb (secondTargetDb - firstTargetDb) + " dB for the rest");
        if (std::abs (firstTrimDb + corrected.forecastGainDb - secondTrimDb - (secondTargetDb - firstTargetDb)) > 0.11) // beyond both steps
            notes.add ("the correction needed " + signedDb (corrected.forecastGainDb) + " dB, more than the trim and the level target can give");
        if (corrected.limiterPushedHard)
            notes.add ("the correction pushed the limiter hard: its largest reduction grew by "
                       + juce::String (extraLimitingDb, 1) + " dB to " + juce::String (last.limiterMaxDb, 1) + " dB");
        if (! corrected.landed)
            notes.add ("the second pass is " + juce::String (std::abs (missDb), 2) + " dB " + (missDb < 0 ? "under" : "over")
                       + " the target");
        corrected.note = notes.joinIntoString ("; ");
        secondReport.exactLoudness = corrected;
        return secondReport;
    };

    auto second = request;
    second.setup = secondPassSetup (request.setup, secondTrimDb, secondTargetDb, report.autoNoise);
    second.progress = progressOfPass (request.progress, 1);
    if (request.beforeOutputPlaced)
        second.beforeOutputPlaced = [&] (const FileReport& finished, const juce::File& written) {
            request.beforeOutputPlaced (withCorrection (finished), written);
        };
    const auto secondReport = OfflineRenderer::render (second);
    return secondReport.ok ? withCorrection (secondReport) : secondReport;
}
} // namespace ExactLoudness
