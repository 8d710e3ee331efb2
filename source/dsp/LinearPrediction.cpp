#include "dsp/LinearPrediction.h"
#include "dsp/AlsoForAvx.h"

#include <algorithm>
#include <cmath>

// Compiled for AVX as well, taken where the processor has it; the compiler's vector loops
// keep every sum's order, so both give the same coefficients.
MARLO_ALSO_FOR_AVX int LinearPrediction::fitModel (const double* lags, int order, double* a) noexcept
{
    a[0] = 1.0;
    for (int i = 1; i <= order; ++i)
        a[i] = 0.0;
    order = std::min (order, kMaxFitOrder);
    auto error = lags[0];
    if (! (error > 0.0))
        return 0;

    int reached = 0;
    for (int i = 1; i <= order; ++i)
    {
        // Four sums side by side break the chain of dependent additions.
        double sums[4] = { lags[i], 0.0, 0.0, 0.0 };
        int j = 1;
        for (; j + 3 < i; j += 4)
            for (int m = 0; m < 4; ++m)
                sums[m] += a[j + m] * lags[i - j - m];
        for (; j < i; ++j)
            sums[0] += a[j] * lags[i - j];
        const auto acc = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        const auto k = -acc / error;
        if (! (std::abs (k) < 1.0))
            break;
        // Every a[j] takes the old a[i - j]: from a copy, in one vector loop.
        double before[kMaxFitOrder + 1];
        std::copy (a, a + i, before);
        for (int j = 1; j < i; ++j)
            a[j] = before[j] + k * before[i - j];
        a[i] = k;
        error *= 1.0 - k * k;
        reached = i;
        if (! (error > 0.0))
            break;
    }
    return reached;
}

void GapInterpolator::prepare (int newMaxGap, int newMaxOrder)
{
    maxGap = std::max (1, newMaxGap);
    maxOrder = std::max (0, newMaxOrder);
    knownError.assign ((size_t) (maxGap + maxOrder), 0.0);
    toeplitz.assign ((size_t) maxGap + 1, 0.0);
    rhs.assign ((size_t) maxGap, 0.0);
    solution.assign ((size_t) maxGap, 0.0);
    durbin.assign ((size_t) maxGap, 0.0);
}

bool GapInterpolator::fill (const double* a, int order, const float* around, int gap, float* out, double observedWeight) noexcept
{
    if (gap < 1 || gap > maxGap || order < 0 || order > maxOrder || ! (observedWeight >= 0.0))
        return false;

    // Every error sample that a gap sample enters: from the gap's first sample to `order`
    // samples past its last, with the gap's own samples taken as 0.
    for (int n = 0; n < gap + order; ++n)
    {
        double sum = 0.0;
        for (int k = 0; k <= order; ++k)
        {
            const auto index = order + n - k;
            if (index < order || index >= order + gap)
                sum += a[k] * (double) around[index];
        }
        knownError[(size_t) n] = sum;
    }
    for (int m = 0; m < gap; ++m)
    {
        double sum = 0.0;
        for (int k = 0; k + m <= order; ++k)
            sum += a[k] * a[k + m];
        toeplitz[(size_t) m] = sum;
    }
    for (int j = 0; j < gap; ++j)
    {
        double sum = 0.0;
        for (int k = 0; k <= order; ++k)
            sum += a[k] * knownError[(size_t) (j + k)];
        rhs[(size_t) j] = observedWeight * (double) around[order + j] - sum;
    }
    toeplitz[0] += observedWeight;

    if (! solveToeplitz (gap))
        return false;
    for (int j = 0; j < gap; ++j)
        if (! std::isfinite (solution[(size_t) j]))
            return false;
    for (int j = 0; j < gap; ++j)
        out[j] = (float) solution[(size_t) j];
    return true;
}

// Levinson's recursion for T x = b with T symmetric Toeplitz and positive definite (Golub
// and Van Loan, algorithm 4.7.2), on T scaled to a unit diagonal. The normal matrix is
// banded: its entries beyond the model order are 0, so the inner sums stop there.
bool GapInterpolator::solveToeplitz (int n) noexcept
{
    const auto t0 = toeplitz[0];
    if (! (t0 > 0.0))
        return false;
    const auto band = std::min (n - 1, maxOrder);
    auto r = [&] (int i) { return i <= band ? toeplitz[(size_t) i] / t0 : 0.0; };
    auto& x = solution;
    auto& y = durbin;

    x[0] = rhs[0] / t0;
    if (n == 1)
        return true;
    y[0] = -r (1);
    auto alpha = -r (1), beta = 1.0;
    for (int k = 1; k < n; ++k)
    {
        beta *= 1.0 - alpha * alpha;
        if (! (beta > 0.0))
            return false;
        auto acc = rhs[(size_t) k] / t0;
        for (int i = 1; i <= std::min (k, band); ++i)
            acc -= r (i) * x[(size_t) (k - i)];
        const auto mu = acc / beta;
        for (int i = 0; i < k; ++i)
            x[(size_t) i] += mu * y[(size_t) (k - 1 - i)];
        x[(size_t) k] = mu;

        if (k == n - 1)
            break;
        acc = -r (k + 1);
        for (int i = 1; i <= std::min (k, band); ++i)
            acc -= r (i) * y[(size_t) (k - i)];
        alpha = acc / beta;
        for (int i = 0, j = k - 1; i <= j; ++i, --j)
        {
            const auto yi = y[(size_t) i], yj = y[(size_t) j];
            y[(size_t) i] = yi + alpha * yj;
            if (i != j)
                y[(size_t) j] = yj + alpha * yi;
        }
        y[(size_t) k] = alpha;
    }
    return true;
}
