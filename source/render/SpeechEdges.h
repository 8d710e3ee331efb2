#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Where a file's speech starts and ends, and what lies before and after it: the room tone
// at the head and the tail, as audiobook deliveries count it.
//
// Speech is what the levelling takes for speech: louder than the threshold the processor
// derives from the noise floor and the loud end of the signal (SpeechThreshold), here
// from the whole file's 50 ms blocks (the 15th and 95th percentiles, as the level
// analyser takes them over its last seconds). Onset and offset are found on 10 ms frames:
// the first and last runs of at least 30 ms above the threshold, so a lone click does not
// count as a word. One pass, fixed memory: the threshold is only known at the end, so for
// every level on a 0.5 dB ladder the first onset and the last offset above it are kept,
// as RoomToneFinder keeps its runs.
class SpeechEdges
{
public:
    static constexpr double kFrameSeconds = 0.01;
    static constexpr int kMinimumRunFrames = 3;
    // Frames at or below this are digital silence: zeros, or what float arithmetic leaves of
    // them. Processed room tone lies far above it even after denoising and the pause reducer
    // (measured down to -101 dBFS), and so does 16-bit dither (about -96 dBFS).
    static constexpr double kDigitalSilenceDb = -110.0;

    struct Result
    {
        bool speechFound = false;
        juce::int64 length = 0;                     // samples
        juce::int64 onset = 0, offset = 0;          // the first speech sample and the one after the last
        juce::int64 headToneStart = 0;              // after the head's last digital silence: its room tone is [headToneStart, onset)
        juce::int64 tailToneEnd = 0;                // the tail's first digital silence: its room tone is [offset, tailToneEnd)
        juce::int64 headSilent = 0, tailSilent = 0; // samples of digital silence in the head and the tail
        double thresholdDb = 0.0, floorDb = 0.0, loudDb = 0.0;

        double headSeconds (double samplesPerSecond) const { return (double) onset / samplesPerSecond; }
        double tailSeconds (double samplesPerSecond) const { return (double) (length - offset) / samplesPerSecond; }
    };

    void prepare (double sampleRate, int numChannels);
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    Result result() const;

private:
    static constexpr double kLowestDb = -100.0, kRungDb = 0.5;
    static constexpr int kRungs = 201;               // -100 .. 0 dBFS
    static constexpr int kHistogramBins = 400;       // 0.25 dB from -100 dBFS
    static constexpr double kCountedAboveDb = -95.0; // as the level analyser, blocks below do not count

    struct Rung
    {
        int run = 0;                       // frames in a row above the rung
        juce::int64 onsetFrame = -1;       // the first run's first frame
        juce::int64 silentBeforeOnset = 0; // silent frames before it
        juce::int64 lastSilentBeforeOnset = -1;
        juce::int64 offsetFrame = -1; // the frame after the last run
        juce::int64 silentBeforeOffset = 0;
        juce::int64 firstSilentAfterOffset = -1;
    };

    void finishFrame() noexcept;
    void finishBlock() noexcept;
    double percentileDb (double fraction) const;

    double rate = 48000.0;
    int channels = 1;
    int frameLength = 480, framesPerBlock = 5;

    double frameSquares = 0.0, blockSquares = 0.0;
    int frameFill = 0, blockFrames = 0;
    juce::int64 frames = 0, silentFrames = 0, lastSilentFrame = -1, samples = 0;
    std::array<juce::int64, kHistogramBins> histogram {};
    juce::int64 countedBlocks = 0;
    std::vector<Rung> ladder;
};
