/*
 * Derives a speech threshold in dB from the floor and loud levels, which sustained sound in the
 * last second can only lower.
 */
#include "dsp/SpeechThreshold.h"

#include <algorithm>

float SpeechThreshold::fromLevels (float floorDb, float loudDb) noexcept
{
    const auto fromFloor = std::clamp (floorDb + kAboveFloorDb, kLowestDb, kHighestDb);
    // Negated so that a NaN loud level also takes the floor rule.
    if (! (loudDb > floorDb + kSteadySpreadDb))
        return fromFloor;
    // Floor -50 and loud -35 give min (-32, max (-44, -55)) = -44.
    return std::min (fromFloor, std::max (floorDb + kMinAboveFloorDb, loudDb - kBelowLoudDb));
}

float SpeechThreshold::fromLevels (float floorDb, float loudDb, const Recent& recent) noexcept
{
    const auto overall = fromLevels (floorDb, loudDb);
    const auto lowerFloor = std::min (floorDb, recent.floorDb);
    if (! (recent.medianDb > lowerFloor + kSustainedAboveFloorDb))
        return overall;
    return std::min (overall, fromLevels (lowerFloor, recent.loudDb));
}
