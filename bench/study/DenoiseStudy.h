#pragma once

#include "StudySupport.h"

#include "support/NoiseUnderSpeech.h"

// The noise table of bench/levelling_study.sh: Marlo's denoiser against the ideal Wiener
// gain and ffmpeg's afftdn, measured as tests/support/NoiseUnderSpeech.h measures.
namespace DenoiseStudy
{
using NoiseUnderSpeech::Figures;
using NoiseUnderSpeech::Take;

// The voice's first 90 s after 3 s of room tone, the noise `snrDb` under its speech.
Take makeTake (const Study::Signal& voice, NoiseUnderSpeech::Noise noise, double snrDb);

// Marlo by phase inversion (the take and voice minus noise through independent runs): the
// method a processor that cannot share its gains is measured with.
Figures marloByInversion (const Take& take, float depth);

// ffmpeg's afftdn by phase inversion, its noise sampled from the room tone Marlo learns
// from; `options` follow "afftdn=". Empty figures when ffmpeg fails.
Figures afftdn (const Take& take, const juce::String& options, const juce::File& workFolder);
} // namespace DenoiseStudy
