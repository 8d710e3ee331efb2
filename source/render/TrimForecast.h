#pragma once

#include "dsp/SoftLimiter.h"
#include "render/LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// What a rendered file's level would be had its output trim been G dB higher: the
// trim sits before the limiter, so everything rises by G except where the limiter has
// to hold the ceiling. Fed the first pass's output, it plays a simple model of that
// limiter for a few candidate gains and measures each result: the gain falls to what
// the ceiling requires at once and recovers as the limiter's does, along its fast
// coefficient but no faster than its slow release follower allows.
class TrimForecast
{
public:
    // `gainsDb` are the candidates, each 0 or more (a lower trim needs no forecast).
    void prepare (double sampleRate, int numChannels, double ceilingDb, double gainMs, double releaseMs,
                  std::vector<double> gainsDb);
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Integrated loudness (LUFS), or whole-file RMS (dBFS) with `rmsStyle`, per candidate.
    std::vector<double> levelsDb (bool rmsStyle) const;

    // The smallest gain whose forecast reaches `aimDb`, interpolated between the candidates
    // (the first one is reached as is); the last candidate when none does.
    static double gainFor (const std::vector<double>& gainsDb, const std::vector<double>& levelsDb, double aimDb);

    // Reads `file` (a finished pass) and returns the gain whose forecast lands on `aimDb`.
    static double gainFor (const juce::File& file, double ceilingDb, int limiterSpeed, double firstLevelDb, double aimDb,
                           double largestGainDb, bool rmsStyle);

private:
    struct Candidate
    {
        double gain = 1.0;
        double limiterGain = 1.0, releaseState = 1.0;
        LoudnessMeter loudness;
        SoftLimiter<float> limiter;
        double squares = 0.0;
    };

    int channels = 1;
    double ceiling = 1.0, gainCoeff = 0.999, releaseCoeff = 0.999;
    std::vector<Candidate> candidates;
    juce::AudioBuffer<float> scratch;
    std::vector<float> headroom; // ceiling / the sample's largest magnitude
    juce::int64 samples = 0;
};
