#include "dsp/MeterHistory.h"

#include <algorithm>
#include <cmath>

namespace
{
// a is after b in the free-running count order.
bool isAfter (uint32_t a, uint32_t b) noexcept { return (int32_t) (a - b) > 0; }
} // namespace

void MeterHistory::prepare (double sampleRate) noexcept
{
    samplesPerPoint = std::max (64, (int) std::lround (0.01 * sampleRate));
    clear();
}

void MeterHistory::clear() noexcept
{
    resetRunningPoint();
    // Release pairs with the reader's acquire: a reader that sees this mark
    // also sees a write count at least as far.
    flushBefore.store (writeCount.load (std::memory_order_relaxed), std::memory_order_release);
}

void MeterHistory::resetRunningPoint() noexcept
{
    count = 0;
    inPeakMax = outPeakMax = grMax = 0.0f;
    sumInSq = sumOutSq = 0.0;
}

void MeterHistory::finishPoint() noexcept
{
    const auto w = writeCount.load (std::memory_order_relaxed);
    if (w - readCount.load (std::memory_order_acquire) < (uint32_t) kCapacity - 1) // else full: dropped
    {
        points[slot (w)] = { inPeakMax, (float) std::sqrt (sumInSq / count), outPeakMax,
                             (float) std::sqrt (sumOutSq / count), grMax };
        writeCount.store (w + 1, std::memory_order_release);
    }
    resetRunningPoint();
}

int MeterHistory::readPoints (MeterPoint* destination, int maxPoints) noexcept
{
    auto r = readCount.load (std::memory_order_relaxed);
    const auto flush = flushBefore.load (std::memory_order_acquire);
    if (isAfter (flush, r))
        r = flush; // points written before the writer's last reset are stale

    const auto w = writeCount.load (std::memory_order_acquire);
    int copied = 0;
    while (r != w && copied < maxPoints)
        destination[copied++] = points[slot (r++)];
    readCount.store (r, std::memory_order_release);
    return copied;
}
