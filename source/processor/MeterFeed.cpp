/*
 * Moves one set of meter readings between threads through separate relaxed atomics, with no lock.
 * The publishing side stores a snapshot field by field, and a reader loads the fields back into a
 * fresh one, so a read that overlaps a publish can mix old and new values. The delivery verdicts
 * avoid this by travelling packed in a single integer.
 */
#include "processor/MeterFeed.h"

// Bits 0..2 the rows, 3 the pass, 4 judged, 5..6 the level mode.
int MeterFeed::packDelivery (const MeterSnapshot& s) noexcept
{
    int packed = 0;
    for (size_t row = 0; row < s.deliveryRows.size(); ++row)
        packed |= s.deliveryRows[row] ? 1 << row : 0;
    packed |= s.deliveryPass ? 1 << 3 : 0;
    packed |= s.deliveryJudged ? 1 << 4 : 0;
    // The mask keeps the mode within its two bits. Mode 1 with the three rows, pass and judged set
    // packs to 7 + 8 + 16 + 32 = 63.
    packed |= (s.deliveryMode & 3) << 5;
    return packed;
}

void MeterFeed::unpackDelivery (int packed, MeterSnapshot& s) noexcept
{
    for (size_t row = 0; row < s.deliveryRows.size(); ++row)
        s.deliveryRows[row] = (packed & (1 << row)) != 0;
    s.deliveryPass = (packed & (1 << 3)) != 0;
    s.deliveryJudged = (packed & (1 << 4)) != 0;
    s.deliveryMode = (packed >> 5) & 3;
}

MeterSnapshot MeterFeed::snapshot() const noexcept
{
    MeterSnapshot s;
    s.inputDb = inputDb.load (relaxed);
    s.outputDb = outputDb.load (relaxed);
    s.truePeakDb = truePeakDb.load (relaxed);
    s.noiseFloorDb = noiseFloorDb.load (relaxed);
    // One load supplies the whole verdict, so its rows, pass and mode come from the same publish.
    unpackDelivery (delivery.load (relaxed), s);
    s.compressorDb = compressorDb.load (relaxed);
    s.pauseDb = pauseDb.load (relaxed);
    s.denoiseDb = denoiseDb.load (relaxed);
    s.deessDb = deessDb.load (relaxed);
    s.limiterDb = limiterDb.load (relaxed);
    s.clicksRemoved = clicksRemoved.load (relaxed);
    s.signalHoldSeconds = signalHoldSeconds.load (relaxed);
    return s;
}

bool MeterFeed::displayWantedForCell() noexcept
{
    const auto wanted = displays.load (relaxed) > 0;
    // Clears only when the count has risen from zero since the last call; a second, overlapping
    // display keeps the waiting points.
    if (wanted && ! displayWasWanted)
        history.clear();
    displayWasWanted = wanted;
    return wanted;
}

void MeterFeed::publish (const MeterSnapshot& s) noexcept
{
    inputDb.store (s.inputDb, relaxed);
    outputDb.store (s.outputDb, relaxed);
    truePeakDb.store (s.truePeakDb, relaxed);
    noiseFloorDb.store (s.noiseFloorDb, relaxed);
    delivery.store (packDelivery (s), relaxed);
    compressorDb.store (s.compressorDb, relaxed);
    pauseDb.store (s.pauseDb, relaxed);
    denoiseDb.store (s.denoiseDb, relaxed);
    deessDb.store (s.deessDb, relaxed);
    clicksRemoved.store (s.clicksRemoved, relaxed);
    signalHoldSeconds.store (s.signalHoldSeconds, relaxed);
}

void MeterFeed::reset() noexcept
{
    history.clear();
    for (auto* level : { &inputDb, &outputDb, &truePeakDb, &noiseFloorDb })
        level->store (-100.0f, relaxed);
    for (auto* reduction : { &compressorDb, &pauseDb, &denoiseDb, &deessDb, &limiterDb, &signalHoldSeconds })
        reduction->store (0.0f, relaxed);
    // A default snapshot packs to 32: mode 1, nothing judged or passed.
    delivery.store (packDelivery (MeterSnapshot {}), relaxed);
}
