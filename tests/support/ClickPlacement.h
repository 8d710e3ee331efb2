#pragma once

#include <cmath>
#include <vector>

// Where added mouth clicks go in a recorded voice, and their band limit: shared by the
// de-clicker's recorded-voice test and its benchmark (bench/declick).
namespace ClickPlacement
{
// RBJ cookbook high- or low-pass, Q = 1/sqrt(2).
struct Section
{
    double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    static Section pass (double rate, double hz, bool high)
    {
        const auto w = 2.0 * 3.14159265358979323846 * hz / rate, alpha = std::sin (w) / std::sqrt (2.0);
        const auto c = std::cos (w), a0 = 1.0 + alpha;
        const auto b = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        return { b / a0, (high ? -2.0 : 2.0) * b / a0, b / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }
    double process (double x)
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Mean square of the voice within 10 ms of p.
inline double localPower (const std::vector<float>& voice, double rate, int p)
{
    const int reach = (int) (0.01 * rate);
    double energy = 0.0;
    for (int i = p - reach; i < p + reach; ++i)
        energy += (double) voice[(size_t) i] * voice[(size_t) i];
    return energy / (2 * reach);
}

// Up to `count` positions p, tried every `step` samples from `first` while p < `end`, where the
// voice's local power passes `isWanted`, at least `minGap` samples apart, spread evenly over the
// candidates.
template <typename Wanted>
std::vector<int> positionsWhere (const std::vector<float>& voice, double rate, int count, int step, int first, int end, int minGap,
                                 Wanted isWanted)
{
    std::vector<int> candidates;
    for (int p = first; p < end; p += step)
        if (isWanted (localPower (voice, rate, p)) && (candidates.empty() || p - candidates.back() >= minGap))
            candidates.push_back (p);
    if ((int) candidates.size() <= count)
        return candidates;
    std::vector<int> positions;
    for (int i = 0; i < count; ++i)
        positions.push_back (candidates[(size_t) i * candidates.size() / (size_t) count]);
    return positions;
}

// ... at least 50 ms apart and a second from either end.
template <typename Wanted>
std::vector<int> positionsWhere (const std::vector<float>& voice, double rate, int count, int step, Wanted isWanted)
{
    const auto margin = (int) rate;
    return positionsWhere (voice, rate, count, step, margin, (int) voice.size() - margin, (int) (0.05 * rate), isWanted);
}
} // namespace ClickPlacement
