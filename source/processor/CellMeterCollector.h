#pragma once

#include "processor/MeterFeed.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class MasterBypass;

// The meters of one control-grid cell: the chain hands over each piece's readings, and at
// the cell's end one reading of every meter (and, while a display shows them, the cell's
// history points) goes into the MeterFeed, so every reading covers the same stretch of
// the stream whatever the host's blocks.
class CellMeterCollector
{
public:
    static constexpr int cellSamples = 512;

    explicit CellMeterCollector (MeterFeed& feedToPublishTo) : feed (feedToPublishTo) {}

    // What the cell's readings are judged by, taken at its start.
    struct CellSettings
    {
        bool rmsStyle = false; // levels as RMS (the audiobook mode) rather than short-term loudness
        int levelMode = 1;     // the delivery the live check judges against
    };
    // One piece's readings: peaks linear, reductions as positive dB.
    struct PieceReadings
    {
        float inputPeak = 0.0f;     // the largest absolute input sample
        float truePeak = 0.0f;      // of what left the output stage
        float limiterDb = 0.0f;     // the output stage's reduction
        float crossfadePeak = 0.0f; // of the samples the master crossfade mixed
        float compressorDb = 0.0f, pauseDb = 0.0f, deessDb = 0.0f;
    };
    // What the chain reads at the cell's end.
    struct CellEnd
    {
        bool masterOn = true, compressorOn = true, outputActive = true;
        float masterMix = 1.0f; // the master crossfade, 1 = processed
        bool transportPlaying = false, positionValid = false;
        float inputDb = -100.0f, outputDb = -100.0f, noiseFloorDb = -100.0f; // in the cell's level style
        float denoiseDb = 0.0f;
        int clicksRemoved = 0;
    };

    void prepare (double sampleRate) noexcept { cellSeconds = (float) (cellSamples / sampleRate); }
    // Drops the current cell's sums.
    void reset() noexcept { cell = {}; }

    // Starts a cell; asks the feed whether a display shows this cell's meters.
    void beginCell (const CellSettings& settings) noexcept;
    // Whether the current cell measures what only a display shows (levels, true peak, history).
    bool isDisplayed() const noexcept { return cell.displayed; }
    const CellSettings& getCellSettings() const noexcept { return cell.settings; }

    // A piece that starts `offsetInCell` samples into the cell: `output` is what left the
    // chain, lined up with the input peaks `bypass` keeps.
    void addPiece (const juce::AudioBuffer<float>& output, int offsetInCell, const MasterBypass& bypass,
                   const PieceReadings& readings) noexcept;

    // At the cell's end: every meter value into the feed.
    void publish (const CellEnd& end) noexcept;

private:
    bool historyRuns (const CellEnd& end) const noexcept;
    void readDisplayedMeters (const CellEnd& end, MeterSnapshot& s) const noexcept;

    struct Sums
    {
        PieceReadings largest; // each reading's largest value over the cell
        bool displayed = false;
        CellSettings settings;
    };
    struct HistorySample
    {
        float inPeak = 0.0f, outPeak = 0.0f;
    };

    MeterFeed& feed;
    float cellSeconds = (float) (cellSamples / 48000.0);
    Sums cell;
    std::array<HistorySample, (size_t) cellSamples> history {};
};
