#include "dsp/LinearPrediction.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// Solves the dense system m x = b by Gaussian elimination with partial pivoting.
std::vector<double> solveDense (std::vector<std::vector<double>> m, std::vector<double> b)
{
    const auto n = b.size();
    for (size_t c = 0; c < n; ++c)
    {
        auto pivot = c;
        for (auto r = c + 1; r < n; ++r)
            if (std::abs (m[r][c]) > std::abs (m[pivot][c]))
                pivot = r;
        std::swap (m[c], m[pivot]);
        std::swap (b[c], b[pivot]);
        for (auto r = c + 1; r < n; ++r)
        {
            const auto f = m[r][c] / m[c][c];
            for (auto k = c; k < n; ++k)
                m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x (n);
    for (auto r = n; r-- > 0;)
    {
        auto s = b[r];
        for (auto k = r + 1; k < n; ++k)
            s -= m[r][k] * x[k];
        x[r] = s / m[r][r];
    }
    return x;
}
} // namespace

TEST (LinearPrediction, FitsTheModelOfItsLags)
{
    // An AR(1) process x[n] = rho x[n-1] + u[n] has lags rho^k: its error filter is 1 - rho z^-1.
    for (const double rho : { 0.9, -0.5, 0.0 })
    {
        std::vector<double> lags (9), a (9);
        for (int k = 0; k <= 8; ++k)
            lags[(size_t) k] = std::pow (rho, k);
        EXPECT_EQ (LinearPrediction::fitModel (lags.data(), 8, a.data()), 8);
        EXPECT_DOUBLE_EQ (a[0], 1.0);
        EXPECT_NEAR (a[1], -rho, 1.0e-12);
        for (int k = 2; k <= 8; ++k)
            EXPECT_NEAR (a[(size_t) k], 0.0, 1.0e-12) << k;
    }

    // A sine's lags cos (w k) are singular beyond order 2: any filter the recursion reaches
    // predicts the sine (to the rounding of the lags).
    const auto w = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
    std::vector<double> lags (7), a (7);
    for (int k = 0; k <= 6; ++k)
        lags[(size_t) k] = std::cos (w * k) * (k == 0 ? 1.0 + 1.0e-9 : 1.0);
    EXPECT_GE (LinearPrediction::fitModel (lags.data(), 6, a.data()), 2);
    for (int n = 6; n < 200; ++n)
    {
        double error = 0.0;
        for (int k = 0; k <= 6; ++k)
            error += a[(size_t) k] * std::sin (w * (n - k));
        ASSERT_NEAR (error, 0.0, 1.0e-3) << n;
    }

    // Silence fits the identity.
    std::vector<double> zeros (5, 0.0), identity (5, 7.0);
    EXPECT_EQ (LinearPrediction::fitModel (zeros.data(), 4, identity.data()), 0);
    EXPECT_EQ (identity, (std::vector<double> { 1.0, 0.0, 0.0, 0.0, 0.0 }));
}

TEST (GapInterpolator, MatchesTheDenseLeastSquaresSolution)
{
    // The gap's samples minimise the energy of e[n] = sum a[k] x[n - k] over every n it enters;
    // the oracle builds that least-squares problem as a dense matrix and solves it directly.
    const std::vector<double> a { 1.0, -1.6, 0.95, -0.3, 0.12, 0.05 };
    const int order = (int) a.size() - 1;
    for (const int gap : { 1, 2, 7, 40, 112 })
    {
        SCOPED_TRACE (gap);
        const auto around = TestSignals::whiteNoise (0.5, 2 * order + gap, 11u + (uint32_t) gap);
        std::vector<std::vector<double>> normal ((size_t) gap, std::vector<double> ((size_t) gap, 0.0));
        std::vector<double> rhs ((size_t) gap, 0.0);
        for (int n = order; n < 2 * order + gap; ++n) // every error sample with a gap sample in it
        {
            double known = 0.0;
            std::vector<double> row ((size_t) gap, 0.0);
            for (int k = 0; k <= order; ++k)
            {
                const auto index = n - k;
                if (index >= order && index < order + gap)
                    row[(size_t) (index - order)] = a[(size_t) k];
                else
                    known += a[(size_t) k] * around[(size_t) index];
            }
            for (int i = 0; i < gap; ++i)
            {
                rhs[(size_t) i] -= row[(size_t) i] * known;
                for (int j = 0; j < gap; ++j)
                    normal[(size_t) i][(size_t) j] += row[(size_t) i] * row[(size_t) j];
            }
        }
        const auto expected = solveDense (normal, rhs);

        GapInterpolator interpolator;
        interpolator.prepare (112, 32);
        std::vector<float> filled ((size_t) gap, 0.0f);
        ASSERT_TRUE (interpolator.fill (a.data(), order, around.data(), gap, filled.data()));
        for (int j = 0; j < gap; ++j)
            EXPECT_NEAR (filled[(size_t) j], expected[(size_t) j], 1.0e-5 * (1.0 + std::abs (expected[(size_t) j]))) << j;
    }
}

TEST (GapInterpolator, RestoresASineThroughAGap)
{
    // A sine obeys its order-2 predictor exactly, so the gap comes back as the sine.
    const auto w = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
    const std::vector<double> a { 1.0, -2.0 * std::cos (w), 1.0 };
    const int gap = 60;
    const auto sine = TestSignals::sine (48000.0, 1000.0, 0.5, 4 + gap, 0.3);
    GapInterpolator interpolator;
    interpolator.prepare (112, 32);
    std::vector<float> filled ((size_t) gap);
    ASSERT_TRUE (interpolator.fill (a.data(), 2, sine.data(), gap, filled.data()));
    for (int j = 0; j < gap; ++j)
        EXPECT_NEAR (filled[(size_t) j], sine[(size_t) (2 + j)], 1.0e-4) << j;

    // Out of the prepared range, or not finite: nothing is written.
    EXPECT_FALSE (interpolator.fill (a.data(), 2, sine.data(), 113, filled.data()));
    auto poisoned = sine;
    poisoned[0] = std::numeric_limits<float>::quiet_NaN();
    filled.assign ((size_t) gap, 7.0f);
    EXPECT_FALSE (interpolator.fill (a.data(), 2, poisoned.data(), gap, filled.data()));
    EXPECT_EQ (filled[0], 7.0f);
}
