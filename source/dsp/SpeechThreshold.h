#pragma once

// The level above which the levelling takes the signal for speech, from the noise floor and
// the loud end of the last few seconds (both in dB, in the measure the level is read in).
//
// The floor is a low percentile of the recent non-silent blocks: between words that is the
// room tone, and speech is expected 18 dB above it. When the recent blocks hold no pause
// (continuous narration, or pauses of digital silence, which the floor skips) the floor lies
// inside the speech and floor + 18 dB can pass a quiet voice: the speech would be taken
// for a pause. So the threshold comes down to kBelowLoudDb under the loud blocks, but never
// closer than kMinAboveFloorDb over the floor, so that room tone stays a pause; it never
// rises above the floor rule's. When the recent blocks are one steady sound (a long pause)
// the loud end says nothing about speech and the floor rule stands alone.
namespace SpeechThreshold
{
inline constexpr float kAboveFloorDb = 18.0f;
inline constexpr float kLowestDb = -58.0f, kHighestDb = -24.0f;
inline constexpr float kBelowLoudDb = 20.0f;
inline constexpr float kMinAboveFloorDb = 6.0f;
inline constexpr float kSteadySpreadDb = 8.0f; // loud end this close to the floor: no speech among the blocks

float fromLevels (float floorDb, float loudDb) noexcept;

// The last second of blocks: their floor, median and loud end.
struct Recent
{
    float floorDb = -100.0f, medianDb = -100.0f, loudDb = -100.0f;
};

// After a voice drops in level the 6 s blocks still hold the louder speech, whose loud end
// (and, without pauses, whose floor) keeps the threshold above the new speech for seconds.
// When the last second was sound all along (its median more than kSustainedAboveFloorDb
// over the lower floor), the rule is also applied to it alone and the lower threshold
// holds. A pause with a cough or a creak in it is mostly room tone (its median at its
// floor) and keeps the 6 s threshold.
inline constexpr float kSustainedAboveFloorDb = 4.0f;
float fromLevels (float floorDb, float loudDb, const Recent& recent) noexcept;
} // namespace SpeechThreshold
