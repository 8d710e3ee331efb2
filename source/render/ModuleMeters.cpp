#include "render/ModuleMeters.h"

ModuleReadings readModuleMeters (const MarloProcessor& p)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    ModuleReadings r;
    r.reductionDb = { p.grCompDb.load (relaxed), p.grPauseDb.load (relaxed), p.grDenoiseDb.load (relaxed),
                      p.grDeessDb.load (relaxed), p.grLimiterDb.load (relaxed) };
    r.clicksRemoved = p.clicksRemoved.load (relaxed);
    return r;
}

void ModuleStatistics::add (const ModuleReadings& readings, int numSamples)
{
    if (! readings.available || numSamples <= 0)
        return;
    anyAvailable = true;
    for (size_t m = 0; m < sumDb.size(); ++m)
    {
        sumDb[m] += (double) readings.reductionDb[m] * numSamples;
        maxReductionDb[m] = std::max (maxReductionDb[m], readings.reductionDb[m]);
    }
    samples += numSamples;
    clicks = readings.clicksRemoved; // the de-clicker counts since its last reset
}
