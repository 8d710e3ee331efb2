#pragma once

#include "dsp/Biquad.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <optional>
#include <vector>

// A stretch of an input that holds room tone only.
struct RoomTone
{
    double startSeconds = 0.0, endSeconds = 0.0;
    double levelDb = 0.0; // RMS over the stretch, dBFS
};

// What "--learn-noise auto" did for one input.
struct AutoNoiseOutcome
{
    bool searched = false;
    std::optional<RoomTone> learnedFrom; // the range the profile was learned from
    juce::String notLearnedBecause;      // when no range was usable
};

// Finds the longest stretch of an input whose level stays near the file's noise
// floor with a steady spectrum: room tone, not speech, breaths or clicks.
//
// The signal is cut into 50 ms frames. A frame is usable when it is not digital
// silence, holds no click (peak far above its RMS) and its level in three bands
// stays within a few dB of their recent course. The floor is the quietest 500 ms
// of usable frames. The whole file is searched, in one pass and fixed memory:
// for every level on a 0.5 dB ladder it keeps the longest run of usable frames
// at or below that level, so the runs under "floor + margin" are known at the end
// whatever the floor turns out to be.
class RoomToneFinder
{
public:
    static constexpr double kFrameSeconds = 0.05;
    static constexpr double kMinimumSeconds = 1.0; // shorter stretches are not used
    static constexpr double kLongestSeconds = 3.0; // a longer stretch gives its middle 3 s
    static constexpr double kEdgeSeconds = 0.1;    // kept away from the sound on either side
    static constexpr double kMarginDb = 5.0;       // how far above the floor a frame may be
    static constexpr double kSilenceDb = -90.0;    // frames at or below: digital silence (or dither)

    struct Result
    {
        std::optional<RoomTone> found;
        juce::String whyNone; // one clause, when nothing was found
    };

    // What counts as digital silence and how short a stretch may be. Learning needs the
    // defaults; a processed output's room tone lies far lower after denoising and the pause
    // reducer, and a stretch to loop from may be shorter.
    struct Limits
    {
        double silenceDb = kSilenceDb;
        double minimumSeconds = kMinimumSeconds;
    };

    void prepare (double sampleRate, int numChannels) { prepare (sampleRate, numChannels, Limits {}); }
    void prepare (double sampleRate, int numChannels, Limits limits);
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    Result result() const;

    // Reads the whole of `reader` block by block and searches it.
    static Result search (juce::AudioFormatReader& reader) { return search (reader, Limits {}); }
    static Result search (juce::AudioFormatReader& reader, Limits limits);

private:
    static constexpr int kBands = 3;
    static constexpr int kFloorFrames = 10; // 500 ms
    static constexpr double kLadderStepDb = 0.5;
    static constexpr int kLadderSteps = 201; // 100 dB above the silence level
    static constexpr double kBandDeviationDb = 6.0;
    static constexpr double kClickCrestDb = 18.0;

    struct Run
    {
        juce::int64 start = 0, frames = 0;
        double energy = 0.0; // mean squares summed over its frames
    };
    struct Rung
    {
        Run current, longest;
    };

    void finishFrame() noexcept;
    void extendRuns (int firstRung, double energy) noexcept;

    double rate = 48000.0;
    int channels = 1;
    Limits limits;
    int frameLength = 2400;

    // The frame being filled: broadband and band squares summed over channels, the peak.
    std::array<BiquadCoefficients, 4> sections {}; // low pass, high pass, mid (high pass then low pass)
    std::array<std::array<Biquad::State, 4>, 2> states {};
    double frameSquares = 0.0;
    std::array<double, kBands> bandSquares {};
    float framePeak = 0.0f;
    int frameFill = 0;

    // The frames so far: count, the bands' recent course (dB, smoothed), the floor search.
    juce::int64 framesDone = 0;
    std::array<double, kBands> bandCourseDb {};
    bool courseStarted = false;
    std::array<double, kFloorFrames> floorRing {};
    int usableInARow = 0;
    double quietestWindowEnergy = -1.0; // < 0 until a whole window of usable frames
    juce::int64 silentFrames = 0, silentInARow = 0, longestSilence = 0;

    std::vector<Rung> ladder; // rung k: frames at or below limits.silenceDb + k x kLadderStepDb
};
