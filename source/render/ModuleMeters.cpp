/*
 * Turns the processor's meter snapshot into one reading, then folds readings into sums weighted by
 * block length and running maxima.
 */
#include "render/ModuleMeters.h"

ModuleReadings readModuleMeters (const MarloProcessor& p)
{
    const auto m = p.meters.snapshot();
    ModuleReadings r;
    r.reductionDb = { m.compressorDb, m.pauseDb, m.denoiseDb, m.deessDb, m.limiterDb };
    r.clicksRemoved = m.clicksRemoved;
    return r;
}

void ModuleStatistics::add (const ModuleReadings& readings, int numSamples)
{
    if (! readings.available || numSamples <= 0)
        return;
    anyAvailable = true;
    for (size_t m = 0; m < sumDb.size(); ++m)
    {
        // 2 dB over 512 samples adds 1024; meanDb() later divides by all samples.
        sumDb[m] += (double) readings.reductionDb[m] * numSamples;
        maxReductionDb[m] = std::max (maxReductionDb[m], readings.reductionDb[m]);
    }
    samples += numSamples;
    clicks = readings.clicksRemoved; // the de-clicker counts since its last reset
}
