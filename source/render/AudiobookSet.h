#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The chapters of one run judged as one book: ACX asks for every file mono or every file
// stereo, and for consistent sound from chapter to chapter. Each check names the chapters
// that stand out from the rest.
struct AudiobookSet
{
    // A listener hears a step in loudness from one chapter to the next from about 1 dB (the
    // just-noticeable difference for speech); whole-file RMS also moves with how much of a
    // chapter is pause (10 % more pause is 0.5 dB), so 1 dB from the book's median holds a
    // well-levelled book and names a chapter that was levelled differently.
    static constexpr double kRmsSpreadDb = 1.0;
    // Room tone is only heard in pauses, where a change of 3 dB (twice or half the noise
    // power) between chapters is the smallest a listener notices as another room or setting.
    // Below -75 dBFS it is not heard at all: with the speech at -20 dB RMS played at 65 dB SPL,
    // it lies at 10 dB SPL, under the threshold of hearing in a quiet room. Floors are
    // compared from there up, so a chapter whose floor sits 10 dB under the others because
    // its pauses were processed deeper is no outlier, and one that is heard louder is.
    static constexpr double kNoiseFloorSpreadDb = 3.0;
    static constexpr double kInaudibleFloorDb = -75.0;

    struct Chapter
    {
        juce::String name;
        int channels = 1;
        double sampleRate = 44100.0;
        double rmsDb = 0.0, noiseFloorDb = 0.0;
    };

    struct Outlier
    {
        juce::String name;
        juce::String value; // "stereo", "48000 Hz", "-17.0 dB"
        double fromMedianDb = 0.0;
    };

    struct Check
    {
        const char* id; // the JSON key
        juce::String name;
        juce::String rule;
        juce::String value; // what the book holds: "mono", "median -20.1 dB"
        bool pass = true;
        std::vector<Outlier> outliers;
        double medianDb = 0.0, lowestDb = 0.0, highestDb = 0.0; // for the level checks
    };

    int chapters = 0;
    int notRendered = 0; // inputs of the run that failed: the book is missing them
    std::vector<Check> checks;

    bool passes() const;
    static AudiobookSet judge (const std::vector<Chapter>& chapters, int notRendered);

    juce::var toJson() const;
    juce::String toSummary() const;
};
