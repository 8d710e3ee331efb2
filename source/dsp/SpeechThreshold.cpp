/*
 * Turns two dB levels into one speech threshold.
 */
#include "dsp/SpeechThreshold.h"

#include <algorithm>

float SpeechThreshold::fromLevels (float floorDb, float loudDb) noexcept
{
    const auto fromFloor = std::clamp (floorDb + kAboveFloorDb, kLowestDb, kHighestDb);
    if (! (loudDb > floorDb + kSteadySpreadDb))
        return fromFloor;
    // Floor -60, loud -35: min (-42, max (-54, -55)) gives -54.
    return std::min (fromFloor, std::max (floorDb + kMinAboveFloorDb, loudDb - kBelowLoudDb));
}
