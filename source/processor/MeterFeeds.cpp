#include "processor/LevelModes.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFloorDb = -100.0f;
constexpr float kActivityThreshold = 0.0001f; // input peak above which a block counts as active
constexpr float kPeakFallDbPerSecond = 6.0f;
constexpr float kSignalPresentDb = -45.0f;
constexpr float kSignalHoldSeconds = 3.0f;

// Audiobook (ACX) delivery: RMS window, true-peak limit and noise-floor limit. The peak
// limit is ACX's -3 dBTP with the half step that the report's 0.1 dB rounding allows.
constexpr float kAcxMinRmsDb = (float) DeliveryTargets::acxMinRmsDb, kAcxMaxRmsDb = (float) DeliveryTargets::acxMaxRmsDb;
constexpr float kAcxMaxPeakDb = -2.95f, kAcxMaxFloorDb = (float) DeliveryTargets::acxMaxFloorDb;
// Loudness deliveries: peak margin over the ceiling, loudness tolerance around the target.
constexpr float kPeakMarginDb = 0.1f, kLoudnessToleranceDb = DeliveryTargets::liveWindowLu;

float amplitudeToDb (float amplitude) noexcept
{
    return amplitude > 0.0f ? std::max (kFloorDb, 20.0f * std::log10 (amplitude)) : kFloorDb;
}

// A louder peak replaces the hold at once; otherwise the hold falls at 6 dB/s, never below the current peak.
float heldPeakDb (float holdDb, float peakDb, float seconds) noexcept
{
    return peakDb >= holdDb ? peakDb : std::max (holdDb - kPeakFallDbPerSecond * seconds, peakDb);
}
} // namespace

bool MarloProcessor::isRmsStyle() const noexcept
{
    return params.level.mode.getIndex() == ACX;
}

bool MarloProcessor::historyRuns() const noexcept
{
    const auto active = cell.inputPeak > kActivityThreshold;
    return lastPositionValid ? (lastTransportPlaying || active) : active;
}

// Per piece: the reductions' largest values over the cell and, while a reader wants them,
// the cell's history samples, kept until the cell ends.
void MarloProcessor::collectCellMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    cell.compressorDb = std::max (cell.compressorDb, compressor.getGainReductionDb());
    cell.pauseDb = std::max (cell.pauseDb, pauseReducer.getGainReductionDb());
    cell.deessDb = std::max (cell.deessDb, deEsser.getGainReductionDb());
    if (! cell.historyWanted)
        return;

    const auto n = buffer.getNumSamples();
    const auto m = buffer.getNumChannels();
    for (int i = 0; i < n; ++i)
    {
        float outPeak = 0.0f;
        for (int c = 0; c < m; ++c)
            outPeak = std::max (outPeak, std::abs (buffer.getReadPointer (c)[i]));
        cellHistory[(size_t) (gridPhase + i)] = { masterBypass.delayedInputPeak (i, n), outPeak };
    }
}

void MarloProcessor::recordMeterHistory (float compGrDb) noexcept
{
    for (const auto& h : cellHistory)
        meters.addHistorySample (h.inPeak, h.outPeak, compGrDb);
}

// At the end of a cell, so that every reading covers the same stretch of the stream.
void MarloProcessor::publishMeters (bool masterOn) noexcept
{
    const auto blockSeconds = (float) (kControlGridSamples / sr);
    const auto rmsStyle = cell.rmsStyle;
    const auto outputActive = outputStage.getSettings().enabled;

    // Each reduction reads its module only while masterOn (and the module is enabled); with the
    // master off every reduction reads 0 and a click event stays pending.
    const auto compGr = masterOn && compressor.getSettings().enabled ? cell.compressorDb : 0.0f;
    const auto pauseGr = masterOn ? cell.pauseDb : 0.0f;
    meters.publishLimiterReduction (masterOn && outputActive ? cell.limiterDb : 0.0f);

    if (cell.historyWanted && historyRuns())
        recordMeterHistory (compGr);

    auto blockTruePeak = cell.clipperPeak;
    const auto masterMix = masterBypass.getMix();
    if (masterMix < 0.9999f)
        blockTruePeak = masterOn ? std::max (cell.crossfadePeak, masterMix * blockTruePeak) : cell.crossfadePeak;

    MeterSnapshot s;
    const auto outputDb = outputAnalyzer.getLevelDb (rmsStyle);
    const auto floorDb = outputAnalyzer.getNoiseFloorDb();
    s.inputDb = inputAnalyzer.getLevelDb (rmsStyle);
    s.outputDb = outputDb;
    s.noiseFloorDb = floorDb;

    const auto peakDb = heldPeakDb (meters.heldPeakDb(), amplitudeToDb (blockTruePeak), blockSeconds);
    s.truePeakDb = peakDb;

    auto holdSeconds = meters.signalHoldLeft();
    if (outputDb > kSignalPresentDb)
        holdSeconds = kSignalHoldSeconds;
    else if (holdSeconds > 0.0f)
        holdSeconds = std::max (0.0f, holdSeconds - blockSeconds);
    s.signalHoldSeconds = holdSeconds;

    bool pass = false;
    if (holdSeconds > 0.0f && masterOn)
    {
        if (rmsStyle)
            pass = outputDb >= kAcxMinRmsDb && outputDb <= kAcxMaxRmsDb && peakDb <= kAcxMaxPeakDb && floorDb <= kAcxMaxFloorDb;
        else
            pass = peakDb <= cell.ceilingDb + kPeakMarginDb
                && std::abs (outputDb - cell.targetDb) <= kLoudnessToleranceDb;
    }
    s.deliveryPass = pass;

    s.compressorDb = compGr;
    s.pauseDb = pauseGr;
    s.denoiseDb = masterOn ? noiseLearning.denoiseReductionDb() : 0.0f;
    s.deessDb = masterOn ? cell.deessDb : 0.0f;
    s.clicksRemoved = declicker.getClickCount();
    meters.publish (s);
    if (masterOn && declicker.takeClickEvent())
        meters.flashClick();
}
