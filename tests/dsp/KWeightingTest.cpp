/*
 * Compares the two K-weighting filter stages at 48 kHz with the published BS.1770 coefficients,
 * allowing only for rounding.
 */
#include "dsp/KWeighting.h"

#include <gtest/gtest.h>

TEST (KWeighting, At48kMatchesPublishedCoefficients)
{
    const auto shelf = KWeighting::shelf (48000.0);
    const auto highPass = KWeighting::highPass (48000.0);
    constexpr double tol = 1.0e-9;
    EXPECT_NEAR (shelf.b0, 1.53512485958697, tol);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, tol);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, tol);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, tol);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, tol);
    // The high-pass is normalised to unity gain at Nyquist: b0 = (1 - a1 + a2) / 4 of the published a.
    EXPECT_NEAR (highPass.b0, (1.0 + 1.99004745483398 + 0.99007225036621) / 4.0, tol);
    // The numerator is b0 times (1, -2, 1), a double zero at DC, so b1 and b2 follow from b0.
    EXPECT_NEAR (highPass.b1, -2.0 * highPass.b0, tol);
    EXPECT_NEAR (highPass.b2, highPass.b0, tol);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, tol);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, tol);
}
