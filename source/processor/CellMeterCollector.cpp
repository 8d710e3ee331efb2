/*
 * Gathers the meter readings of one cell of audio and hands them to the feed when the cell ends.
 * The order is beginCell, then addPiece for the pieces of the cell, then publish, with the largest
 * readings and the history samples kept in between. Values that must last longer than a cell, the
 * held peak and the signal hold, are read back from the feed and published again with the new
 * snapshot.
 */
#include "processor/CellMeterCollector.h"

#include "processor/LevelModes.h"
#include "processor/MasterBypass.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFloorDb = -100.0f;
// An amplitude of 0.0001 is -80 dB.
constexpr float kActivityThreshold = 0.0001f; // input peak above which a block counts as active
constexpr float kPeakFallDbPerSecond = 6.0f;
constexpr float kSignalPresentDb = -45.0f;
constexpr float kSignalHoldSeconds = 3.0f;

// Zero never reaches the logarithm, which would give minus infinity; it reads as the floor of -100
// dB. An amplitude of 0.5 gives about -6.02.
float amplitudeToDb (float amplitude) noexcept
{
    return amplitude > 0.0f ? std::max (kFloorDb, 20.0f * std::log10 (amplitude)) : kFloorDb;
}

// A louder peak replaces the hold at once; otherwise the hold falls at 6 dB/s, never below the current peak.
float heldPeakDb (float holdDb, float peakDb, float seconds) noexcept
{
    // With a hold of -10 and a peak of -30, a tenth of a second brings the hold to -10.6; with a
    // peak of -10.3 it stops there.
    return peakDb >= holdDb ? peakDb : std::max (holdDb - kPeakFallDbPerSecond * seconds, peakDb);
}
} // namespace

void CellMeterCollector::beginCell (const CellSettings& settings) noexcept
{
    cell = {};
    // Asked once and kept for the whole cell, so that addPiece and publish agree even if a display
    // opens or closes midway. Otherwise publish could send history that was never filled.
    cell.displayed = feed.displayWantedForCell();
    cell.settings = settings;
}

// The readings' largest values over the cell and, while a display shows them, the cell's
// history samples, kept until the cell ends.
void CellMeterCollector::addPiece (const juce::AudioBuffer<float>& output, int offsetInCell, const MasterBypass& bypass,
                                   const PieceReadings& readings) noexcept
{
    auto& largest = cell.largest;
    largest.inputPeak = std::max (largest.inputPeak, readings.inputPeak);
    largest.truePeak = std::max (largest.truePeak, readings.truePeak);
    largest.limiterDb = std::max (largest.limiterDb, readings.limiterDb);
    largest.crossfadePeak = std::max (largest.crossfadePeak, readings.crossfadePeak);
    largest.compressorDb = std::max (largest.compressorDb, readings.compressorDb);
    largest.pauseDb = std::max (largest.pauseDb, readings.pauseDb);
    largest.deessDb = std::max (largest.deessDb, readings.deessDb);
    if (! cell.displayed)
        return;

    const auto n = output.getNumSamples();
    const auto m = output.getNumChannels();
    for (int i = 0; i < n; ++i)
    {
        float outPeak = 0.0f;
        for (int c = 0; c < m; ++c)
            outPeak = std::max (outPeak, std::abs (output.getReadPointer (c)[i]));
        // The caller must keep offsetInCell + n within the history. publish sends the whole array,
        // so the pieces have to cover the cell without gaps.
        history[(size_t) (offsetInCell + i)] = { bypass.delayedInputPeak (i, n), outPeak };
    }
}

bool CellMeterCollector::historyRuns (const CellEnd& end) const noexcept
{
    const auto active = cell.largest.inputPeak > kActivityThreshold;
    // Without a valid position the playing flag is not consulted, and only the input's level can
    // move the history.
    return end.positionValid ? (end.transportPlaying || active) : active;
}

void CellMeterCollector::publish (const CellEnd& end) noexcept
{
    const auto masterOn = end.masterOn;
    const auto& largest = cell.largest;

    // Each reduction reads its module only while masterOn (and the module is enabled); with the
    // master off every reduction reads 0.
    const auto compGr = masterOn && end.compressorOn ? largest.compressorDb : 0.0f;
    feed.publishLimiterReduction (masterOn && end.outputActive ? largest.limiterDb : 0.0f);

    if (cell.displayed && historyRuns (end))
        for (const auto& h : history)
            feed.addHistorySample (h.inPeak, h.outPeak, compGr);

    // Without a display the levels, the true peak and the live check keep their floor values.
    MeterSnapshot s;
    if (cell.displayed)
        readDisplayedMeters (end, s);

    s.compressorDb = compGr;
    s.pauseDb = masterOn ? largest.pauseDb : 0.0f;
    s.denoiseDb = masterOn ? end.denoiseDb : 0.0f;
    s.deessDb = masterOn ? largest.deessDb : 0.0f;
    s.clicksRemoved = end.clicksRemoved;
    feed.publish (s);
}

void CellMeterCollector::readDisplayedMeters (const CellEnd& end, MeterSnapshot& s) const noexcept
{
    const auto blockSeconds = cellSeconds;
    const auto masterOn = end.masterOn;
    const auto& largest = cell.largest;

    auto blockTruePeak = largest.truePeak;
    const auto masterMix = end.masterMix;
    // While the master fades, the processed peak counts only by its share of the mix: with a mix
    // of 0.5, a true peak of 0.8 counts as 0.4, and a crossfade peak of 0.6 wins. With the master
    // off, the crossfade peak stands alone.
    if (masterMix < 0.9999f)
        blockTruePeak = masterOn ? std::max (largest.crossfadePeak, masterMix * blockTruePeak) : largest.crossfadePeak;

    const auto outputDb = end.outputDb;
    const auto floorDb = end.noiseFloorDb;
    s.inputDb = end.inputDb;
    s.outputDb = outputDb;
    s.noiseFloorDb = floorDb;

    const auto peakDb = heldPeakDb (feed.heldPeakDb(), amplitudeToDb (blockTruePeak), blockSeconds);
    s.truePeakDb = peakDb;

    // An output above -45 dB refills the hold to 3 s, and quieter cells use it up by their own
    // length. The live check therefore goes on through short pauses in speech and stops after 3 s
    // of quiet.
    auto holdSeconds = feed.signalHoldLeft();
    if (outputDb > kSignalPresentDb)
        holdSeconds = kSignalHoldSeconds;
    else if (holdSeconds > 0.0f)
        holdSeconds = std::max (0.0f, holdSeconds - blockSeconds);
    s.signalHoldSeconds = holdSeconds;

    // The check gets the held peak, not this cell's own, so a brief overshoot still counts until
    // the hold has fallen.
    const auto verdict = DeliveryTargets::judgeLive (cell.settings.levelMode, outputDb, peakDb, floorDb,
                                                     holdSeconds > 0.0f && masterOn);
    s.deliveryPass = verdict.pass;
    s.deliveryJudged = verdict.judged;
    s.deliveryMode = verdict.levelMode;
    s.deliveryRows = verdict.rowPass;
}
