#pragma once

// Where a fade towards 0 may land on 0: below 2^-25 a mix applied to a gain of at most 1
// moves no sample by even half a step of its float. A float one-pole would otherwise never
// get there (it stalls a little above 0), so a unit fading out would never come to rest.
inline constexpr float kNegligibleMix = 0x1p-25f;
