#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// std::max (peak, |x[i]|) over i, four at a time where the processor can: _mm_max_ps (x, peak)
// keeps the peak when x is NaN, as std::max does, and a largest value does not depend on the
// order it is taken in, so the meters read what a plain loop reads.
inline float largestMagnitude (const float* x, int n, float peak) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const auto signMask = _mm_set1_ps (-0.0f);
    auto peakV = _mm_set1_ps (peak);
    for (; i + 4 <= n; i += 4)
        peakV = _mm_max_ps (_mm_andnot_ps (signMask, _mm_loadu_ps (x + i)), peakV);
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peakV);
    for (const auto lane : lanes)
        peak = std::max (peak, lane);
#endif
    for (; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
