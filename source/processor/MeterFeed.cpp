/*
 * Passes meter readings from the audio thread to their readers through one relaxed atomic per
 * value. A snapshot loads them one at a time, so it can combine values from two neighbouring
 * publishes. Publishing leaves the limiter's reduction alone, as that has its own store.
 */
#include "processor/MeterFeed.h"

MeterSnapshot MeterFeed::snapshot() const noexcept
{
    MeterSnapshot s;
    s.inputDb = inputDb.load (relaxed);
    s.outputDb = outputDb.load (relaxed);
    s.truePeakDb = truePeakDb.load (relaxed);
    s.noiseFloorDb = noiseFloorDb.load (relaxed);
    s.deliveryPass = deliveryPass.load (relaxed);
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
    // Clears on the change from no display to at least one; a second display joining while the
    // first still runs loses no waiting points.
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
    deliveryPass.store (s.deliveryPass, relaxed);
    compressorDb.store (s.compressorDb, relaxed);
    pauseDb.store (s.pauseDb, relaxed);
    denoiseDb.store (s.denoiseDb, relaxed);
    deessDb.store (s.deessDb, relaxed);
    clicksRemoved.store (s.clicksRemoved, relaxed);
    signalHoldSeconds.store (s.signalHoldSeconds, relaxed);
}

// The held peak and the signal hold are also read back as the next cell's starting state, so this
// ends both holds too.
void MeterFeed::reset() noexcept
{
    history.clear();
    for (auto* level : { &inputDb, &outputDb, &truePeakDb, &noiseFloorDb })
        level->store (-100.0f, relaxed);
    for (auto* reduction : { &compressorDb, &pauseDb, &denoiseDb, &deessDb, &limiterDb, &signalHoldSeconds })
        reduction->store (0.0f, relaxed);
    deliveryPass.store (false, relaxed);
}
