#pragma once

#include "dsp/SoftLimiter.h"
#include "render/LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// What a rendered file's level would be had its output trim been G dB higher. The trim
// sits before the limiter, so everything rises by G except where the limiter has to hold
// the ceiling. Fed the first pass's output, this runs it through the chain's own limiter
// at a few candidate gains and measures each result. (The first pass's own limiting is
// already in that output; in the peaks the second limiter then takes what is left, which
// the tests show lands within the aims.)
class TrimForecast
{
public:
    // `gainsDb` are the candidates, each 0 or more (a lower trim needs no forecast).
    void prepare (double sampleRate, int numChannels, double ceilingDb, int limiterSpeed, std::vector<double> gainsDb);
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Integrated loudness (LUFS), or whole-file RMS (dBFS) with `rmsStyle`, per candidate.
    std::vector<double> levelsDb (bool rmsStyle) const;

    // The smallest gain whose forecast reaches `aimDb`, interpolated between the candidates
    // (the first one when it is reached as is); the last candidate when none reaches it.
    static double gainFor (const std::vector<double>& gainsDb, const std::vector<double>& levelsDb, double aimDb);

    // Reads `file` (a finished pass, measured at `firstLevelDb`) and returns the gain, at most
    // `largestGainDb`, whose forecast lands on `aimDb`.
    static double gainFor (const juce::File& file, double ceilingDb, int limiterSpeed, double firstLevelDb, double aimDb,
                           double largestGainDb, bool rmsStyle);

private:
    struct Candidate
    {
        float gain = 1.0f;
        SoftLimiter limiter;
        LoudnessMeter loudness;
        double squares = 0.0;
    };

    int channels = 1;
    std::vector<Candidate> candidates;
    juce::AudioBuffer<float> scratch;
    juce::int64 samples = 0;
};
