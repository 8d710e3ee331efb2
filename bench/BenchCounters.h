#pragma once

#include <benchmark/benchmark.h>

namespace bench
{
// The one speed counter every unit and chain bench reports: CPU nanoseconds per
// stereo sample frame (elapsed seconds / (frames / 1e9)); the console prints it with
// a trailing "s", Google Benchmark's mark of an inverted rate.
inline void setNsPerStereoSample (benchmark::State& state, double framesPerIteration)
{
    state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) state.iterations() * framesPerIteration * 1.0e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace bench
