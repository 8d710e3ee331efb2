#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The figures of each pass of an "--exact-loudness" render.
struct ExactLoudnessPass
{
    double outputTrimDb = 0.0;
    double levelTargetDb = 0.0; // "targetRms"; moved only for what the trim cannot give
    double measuredDb = 0.0;    // integrated loudness (LUFS) or RMS (dBFS), as the level mode measures
    double integratedLufs = 0.0, rmsDb = 0.0, truePeakDb = 0.0;
    double limiterMeanDb = 0.0, limiterMaxDb = 0.0; // the limiter's gain reduction
};

struct ExactLoudnessResult
{
    bool rmsStyle = false;       // ACX: whole-file RMS; the other modes: integrated loudness
    double aimedDb = 0.0;        // the level mode's target ("targetRms")
    double ceilingDb = 0.0;      // the true-peak ceiling the limiter holds
    double redoBeyondDb = 0.0;   // a first pass further off than this is rendered again
    double landWithinDb = 0.0;   // how close the second pass must come
    double forecastGainDb = 0.0; // the change the second pass was forecast to need (before the parameters' ranges and steps)
    std::vector<ExactLoudnessPass> passes;
    bool requested = false;         // --exact-loudness; otherwise a default render that needed a correction
    int keptPass = 1;               // the pass written (1-based)
    bool landed = false;            // the kept pass is within landWithinDb (redoBeyondDb after one pass), its peaks under the ceiling
    bool limiterPushedHard = false; // the correction cost more than kHardLimitingDb of extra limiting
    juce::String note;              // why it did not land, or what held the correction back

    static constexpr double kHardLimitingDb = 3.0;

    juce::var toJson() const;
    juce::String toSummary() const; // lines for the human summary
};
