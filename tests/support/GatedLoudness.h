#pragma once

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

// BS.1770-4 loudness of a mono 48 kHz signal over any window of whole 100 ms steps, gated as
// integrated loudness is (absolute -70 LUFS, relative -10 LU over 400 ms blocks), from the
// standard's published 48 kHz filter coefficients: an oracle for the levelling over
// stretches shorter than a file, independent of Marlo's own meters.
class SteppedLoudness
{
public:
    explicit SteppedLoudness (const std::vector<float>& x, int rate = 48000);
    int stepSamples() const { return step; }
    int steps() const { return (int) power.size(); }
    // Gated loudness of steps [fromStep, toStep); -inf when nothing passes the gates.
    double gatedLufs (int fromStep, int toStep) const;
    // Ungated loudness of the 400 ms block ending at step `endStep` (momentary).
    double momentaryLufs (int endStep) const;

private:
    int step;
    std::vector<double> power; // mean square of the K-weighted samples of each step
};

inline SteppedLoudness::SteppedLoudness (const std::vector<float>& x, int rate) : step (rate / 10)
{
    // BS.1770-4 Table 1 and 2: the pre-filter and the RLB high-pass at 48 kHz.
    const double b1[] = { 1.53512485958697, -2.69169618940638, 1.19839281085285 }, a1[] = { -1.69065929318241, 0.73248077421585 };
    const double b2[] = { 1.0, -2.0, 1.0 }, a2[] = { -1.99004745483398, 0.99007225036621 };
    double s1[2] = {}, s2[2] = {};
    double sum = 0.0;
    int count = 0;
    for (const auto v : x)
    {
        const auto in = (double) v;
        const auto y1 = b1[0] * in + s1[0];
        s1[0] = b1[1] * in - a1[0] * y1 + s1[1];
        s1[1] = b1[2] * in - a1[1] * y1;
        const auto y2 = b2[0] * y1 + s2[0];
        s2[0] = b2[1] * y1 - a2[0] * y2 + s2[1];
        s2[1] = b2[2] * y1 - a2[1] * y2;
        sum += y2 * y2;
        if (++count == step)
        {
            power.push_back (sum / step);
            sum = 0.0;
            count = 0;
        }
    }
}

inline double SteppedLoudness::momentaryLufs (int endStep) const
{
    if (endStep < 4 || endStep > steps())
        return -HUGE_VAL;
    const auto p = (power[(size_t) endStep - 1] + power[(size_t) endStep - 2] + power[(size_t) endStep - 3] + power[(size_t) endStep - 4]) / 4.0;
    return p > 0.0 ? -0.691 + 10.0 * std::log10 (p) : -HUGE_VAL;
}

inline double SteppedLoudness::gatedLufs (int fromStep, int toStep) const
{
    std::vector<double> blocks;
    for (int e = fromStep + 4; e <= std::min (toStep, steps()); ++e)
        if (const auto m = momentaryLufs (e); m > -70.0)
            blocks.push_back (std::pow (10.0, (m + 0.691) / 10.0));
    if (blocks.empty())
        return -HUGE_VAL;
    const auto mean = std::accumulate (blocks.begin(), blocks.end(), 0.0) / (double) blocks.size();
    const auto relative = -0.691 + 10.0 * std::log10 (mean) - 10.0;
    double sum = 0.0;
    int n = 0;
    for (const auto b : blocks)
        if (-0.691 + 10.0 * std::log10 (b) > relative)
        {
            sum += b;
            ++n;
        }
    return n > 0 ? -0.691 + 10.0 * std::log10 (sum / n) : -HUGE_VAL;
}

// Integrated loudness, loudness range and true peak (4x) of x[from .. to) of a mono signal, by libebur128.
struct MonoLoudness
{
    double integratedLufs = 0.0, rangeLu = 0.0, truePeakDbtp = -200.0;
};

inline MonoLoudness monoLoudness (const std::vector<float>& x, int rate, size_t from, size_t to)
{
    auto* state = ebur128_init (1, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float (state, x.data() + from, to - from);
    MonoLoudness l;
    double peak = 0.0;
    ebur128_loudness_global (state, &l.integratedLufs);
    ebur128_loudness_range (state, &l.rangeLu);
    ebur128_true_peak (state, 0, &peak);
    l.truePeakDbtp = 20.0 * std::log10 (std::max (peak, 1.0e-10));
    ebur128_destroy (&state);
    return l;
}
