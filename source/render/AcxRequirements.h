#pragma once

// ACX's submission requirements for the files of an audiobook, beside the level limits of
// DeliveryTargets (RMS, peak, noise floor), which the live meter check shares.
namespace AcxRequirements
{
inline constexpr double headMinSeconds = 0.5, headMaxSeconds = 1.0; // room tone before the first word
inline constexpr double tailMinSeconds = 1.0, tailMaxSeconds = 5.0; // and after the last
inline constexpr double longestMinutes = 120.0;
inline constexpr int lowestMp3Kbps = 192; // constant bit rate
inline constexpr int sampleRate = 44100;

// Where the room-tone edit puts a head or tail that is out of its range: inside it, a
// quarter of a second from the head's ends and two seconds from the tail's, so that
// neither a meter's onset nor a listener's judgement of where a word starts moves it out.
inline constexpr double headAimSeconds = 0.75, tailAimSeconds = 3.0;
} // namespace AcxRequirements
