#include "render/ModuleMeters.h"

#include <atomic>

namespace
{
template <typename T>
float loadValue (const T& value)
{
    if constexpr (requires { value.load (std::memory_order_relaxed); })
        return (float) value.load (std::memory_order_relaxed);
    else
        return (float) value;
}

// Each reader is a template so that a member the processor lacks is a failed
// requirement, not a compile error.
template <typename P>
ModuleReadings readFrom (const P& p)
{
    ModuleReadings r;
    auto take = [&r] (size_t index, auto&& read) { r.reductionDb[index] = read(); r.available = true; };
    if constexpr (requires { loadValue (p.grCompDb); })
        take (0, [&] { return loadValue (p.grCompDb); });
    if constexpr (requires { loadValue (p.grPauseDb); })
        take (1, [&] { return loadValue (p.grPauseDb); });
    if constexpr (requires { loadValue (p.grDenoiseDb); })
        take (2, [&] { return loadValue (p.grDenoiseDb); });
    if constexpr (requires { loadValue (p.grDeessDb); })
        take (3, [&] { return loadValue (p.grDeessDb); });
    if constexpr (requires { loadValue (p.grLimiterDb); })
        take (4, [&] { return loadValue (p.grLimiterDb); });
    if constexpr (requires { loadValue (p.clicksRemoved); })
    {
        r.clicksRemoved = (int) loadValue (p.clicksRemoved);
        r.available = true;
    }
    return r;
}
} // namespace

ModuleReadings readModuleMeters (const MarloProcessor& processor) { return readFrom (processor); }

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
