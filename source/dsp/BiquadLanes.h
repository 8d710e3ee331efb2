#pragma once

#if defined(__SSE2__)
 #include <emmintrin.h>

// One second-order section for two channels at once, in the two lanes of an SSE2
// register: transposed direct form II in double precision, each lane doing the scalar
// step's operations in its order (no fused multiply-add), so both lanes' results are bit
// for bit those of Biquad::processSample.
struct BiquadLanes
{
    __m128d b0, b1, b2, a1, a2;
    __m128d s1, s2; // lane 0: the first channel's state, lane 1: the second's

    static BiquadLanes from (double cb0, double cb1, double cb2, double ca1, double ca2, //
                             double firstS1, double firstS2, double secondS1, double secondS2) noexcept
    {
        return { _mm_set1_pd (cb0), _mm_set1_pd (cb1), _mm_set1_pd (cb2), _mm_set1_pd (ca1), _mm_set1_pd (ca2),
                 _mm_set_pd (secondS1, firstS1), _mm_set_pd (secondS2, firstS2) };
    }

    __m128d run (__m128d x) noexcept
    {
        const auto y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
        s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
        s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return y;
    }

    // The states back into the channels' scalar copies.
    void store (double& firstS1, double& firstS2, double& secondS1, double& secondS2) const noexcept
    {
        _mm_storel_pd (&firstS1, s1);
        _mm_storeh_pd (&secondS1, s1);
        _mm_storel_pd (&firstS2, s2);
        _mm_storeh_pd (&secondS2, s2);
    }

    // Lane 0 plus lane 1, in that order.
    static double sumOfLanes (__m128d v) noexcept { return _mm_cvtsd_f64 (v) + _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
};
#endif
