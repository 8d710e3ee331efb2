#pragma once

#include <vector>

// Short all-pole (autoregressive) models of audio: fitting one to lag products, and
// filling a gap with the samples such a model finds most likely. The prediction error
// filter of order p is e[n] = sum over k = 0 .. p of a[k] x[n - k], with a[0] = 1.
namespace LinearPrediction
{
constexpr int kMaxFitOrder = 64;

// Levinson-Durbin on lags[0 .. order]; writes a[0 .. order]. Where the lags stop being
// positive definite, or at kMaxFitOrder, the recursion stops and the higher coefficients
// are 0. Returns the order reached.
int fitModel (const double* lags, int order, double* a) noexcept;
} // namespace LinearPrediction

// Least-squares autoregressive interpolation: the gap's samples that minimise the energy
// of the prediction error over every error sample they enter, given `order` known samples
// on either side. The normal equations are symmetric Toeplitz (their entries are the
// autocorrelation of the error filter), solved by Levinson's recursion in O(gap^2).
class GapInterpolator
{
public:
    void prepare (int maxGap, int maxOrder);

    // around: order samples before the gap, gap samples, order samples after. Writes the
    // gap's estimate into out; false (out untouched) when the gap or the order is out of the
    // prepared range or the result is not finite. With observedWeight 0 the gap's own samples
    // are not read (they are missing); above 0 they count as the signal plus white noise of
    // (error power / observedWeight): the estimate keeps of them what the model's spectrum
    // holds far above that noise.
    bool fill (const double* a, int order, const float* around, int gap, float* out, double observedWeight = 0.0) noexcept;

private:
    bool solveToeplitz (int n) noexcept;

    int maxGap = 0, maxOrder = 0;
    // knownError: the error filter over the known samples with the gap set to 0; toeplitz:
    // first column of the normal matrix; rhs, solution, durbin: Levinson's vectors.
    std::vector<double> knownError, toeplitz, rhs, solution, durbin;
};
