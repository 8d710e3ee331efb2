#include "dsp/SpectralDenoiser.h"
#include "support/NoiseUnderSpeech.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kN = SpectralDenoiser::fftSize;

// Runs `signal` through the denoiser on every channel in blocks of `block` samples.
juce::AudioBuffer<float> run (SpectralDenoiser& d, const std::vector<float>& signal, int channels, int block = 512)
{
    auto audio = TestSignals::toBuffer (signal, channels);
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const auto n = std::min (block, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, n);
        d.process (view, channels);
    }
    return audio;
}

// White noise of a given RMS level in dBFS (uniform: RMS = amplitude / sqrt 3).
std::vector<float> noiseAtDbfs (double rmsDb, int samples, uint32_t seed = 777)
{
    return TestSignals::whiteNoise (std::pow (10.0, rmsDb / 20.0) * std::sqrt (3.0), samples, seed);
}

SpectralDenoiser prepared (bool enabled, int channels = 2)
{
    SpectralDenoiser d;
    SpectralDenoiser::Settings settings;
    settings.enabled = enabled;
    d.setSettings (settings);
    d.prepare (kRate, channels);
    return d;
}
} // namespace

// Without a profile the denoiser is a pure delay of exactly one frame, whatever the block size;
// with a profile far below the signal the wet path reconstructs the input with the same delay.
TEST (SpectralDenoiser, DelaysByExactlyOneFrameOnBothPaths)
{
    const auto input = TestSignals::whiteNoise (0.5, 6 * kN);
    struct Case
    {
        const char* name;
        bool withProfile;
        int block;
        float tolerance;
    };
    for (const auto& c : { Case { "dry, 512", false, 512, 0.0f }, Case { "dry, odd blocks", false, 37, 0.0f },
                           Case { "wet, 512", true, 512, 2.0e-5f }, Case { "wet, odd blocks", true, 1000, 2.0e-5f } })
    {
        auto d = prepared (true);
        if (c.withProfile)
            d.installProfile (std::vector<float> ((size_t) kN, 0.0f));
        const auto out = run (d, input, 2, c.block);
        for (int ch = 0; ch < 2; ++ch)
        {
            float worst = 0.0f;
            for (int i = 2 * kN; i < (int) input.size(); ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - input[(size_t) (i - kN)]));
            EXPECT_LE (worst, c.tolerance) << c.name << " channel " << ch;
        }
        // Nothing before the latency but the single-precision transforms' rounding (below -140 dB).
        for (int i = 0; i < kN; ++i)
            ASSERT_NEAR (out.getSample (0, i), 0.0f, 1.0e-7f) << c.name;
    }
}

// Noise far below the profile is held at the floor gain: -(22 depth + 4) dB.
TEST (SpectralDenoiser, NoiseBelowTheProfileSitsAtTheFloorGain)
{
    for (const auto& [depth, floorDb] : { std::pair { 0.0f, -4.0 }, std::pair { 1.0f, -26.0 }, std::pair { 0.5f, -15.0 } })
    {
        auto d = prepared (true, 1);
        d.setSettings ({ true, depth });
        d.installProfile (std::vector<float> ((size_t) kN, 1.0e3f)); // 0 dBFS noise power per bin
        const auto input = noiseAtDbfs (-40.0, 20 * kN);
        const auto out = run (d, input, 1);
        const auto from = 8 * kN, len = 10 * kN;
        const auto gainDb = TestSignals::toDb (TestSignals::rms (out.getReadPointer (0) + from, len)
                                               / TestSignals::rms (input.data() + from - kN, len));
        EXPECT_NEAR (gainDb, floorDb, 0.3) << "depth " << depth;
        EXPECT_NEAR (d.averageReductionDb(), -floorDb, 0.05) << "depth " << depth;
    }
}

TEST (SpectralDenoiser, LearnedWhiteNoiseGivesItsLevelAsFloorAndPreview)
{
    for (const auto levelDb : { -60.0, -40.0 })
    {
        auto d = prepared (false);
        d.startCapture();
        run (d, noiseAtDbfs (levelDb, 3 * 48000), 2);
        EXPECT_EQ (d.capturedFrameCount(), 2 * (3 * 48000 / SpectralDenoiser::hopSize));
        d.stopCapture();
        d.finalizeLearnedProfile();
        ASSERT_TRUE (d.hasProfile());
        EXPECT_NEAR (d.profileFloorDb(), levelDb, 0.3);
        // White noise is flat: the bands scatter by a bin average's randomness around the level.
        double bandSum = 0.0;
        for (auto band : d.profilePreview())
        {
            EXPECT_NEAR (band, levelDb, 2.5);
            bandSum += band;
        }
        EXPECT_NEAR (bandSum / SpectralDenoiser::previewBands, levelDb, 1.0);
        for (int k = 1; k < kN / 2; ++k)
            ASSERT_EQ (d.profilePowers()[(size_t) k], d.profilePowers()[(size_t) (kN - k)]) << k;
        EXPECT_NEAR (d.captureSeconds(), 3.0, 1.0e-6);
        EXPECT_NEAR (d.capturePeakDb(), levelDb + 20.0 * std::log10 (std::sqrt (3.0)), 0.1);
    }
}

// The profile averages the frames between the 15th and 70th percentile of energy:
// loud bursts in the capture do not raise it.
TEST (SpectralDenoiser, LearningIgnoresTheLoudestFrames)
{
    auto d = prepared (false, 1);
    auto signal = noiseAtDbfs (-60.0, 200 * SpectralDenoiser::hopSize);
    for (int burst = 0; burst < 10; ++burst) // each hop-long burst reaches 4 frames: 20 % of them
        for (int i = 0; i < SpectralDenoiser::hopSize; ++i)
            signal[(size_t) ((burst * 20 + 5) * SpectralDenoiser::hopSize + i)] *= 100.0f;
    d.startCapture();
    run (d, signal, 1);
    d.stopCapture();
    d.finalizeLearnedProfile();
    EXPECT_NEAR (d.profileFloorDb(), -60.0, 0.5);
}

TEST (SpectralDenoiser, RejectsProfilesThatWouldPoisonTheAudio)
{
    std::vector<float> good ((size_t) kN, 1.0f);
    EXPECT_TRUE (SpectralDenoiser::isUsableProfile (good));
    for (const auto bad : { std::nanf (""), INFINITY, -1.0f })
    {
        auto v = good;
        v[100] = bad;
        EXPECT_FALSE (SpectralDenoiser::isUsableProfile (v)) << bad;
    }
    EXPECT_FALSE (SpectralDenoiser::isUsableProfile (std::vector<float> (2047, 1.0f)));
    EXPECT_FALSE (SpectralDenoiser::isUsableProfile ({}));
}

// While the learning lock is busy the delay line keeps running: the output is still the
// input delayed by one frame.
TEST (SpectralDenoiser, LockedOutPassThroughKeepsTheDelay)
{
    auto d = prepared (true, 1);
    const auto input = TestSignals::sine (kRate, 440.0, 0.5, 4 * kN);
    auto audio = TestSignals::toBuffer (input, 1);
    d.processLockedOut (audio, 1);
    for (int i = kN; i < (int) input.size(); ++i)
        ASSERT_EQ (audio.getSample (0, i), input[(size_t) (i - kN)]) << i;
    EXPECT_EQ (d.averageReductionDb(), 0.0f);
}

// Noise under the voice, not only in its pauses: recorded voices over a fan and over pink
// room tone, the profile learned from the room tone before them, the default depth (floor
// -12.8 dB). The voice and the noise pass through the gains of their sum (NoiseUnderSpeech),
// so every figure is exact. Oracle: the ideal Wiener gain from the true spectra of the same
// frames; it keeps every bin the voice dominates, so what gating by speech presence takes
// beyond it comes from bins the voice leaves to the noise. Where no speech is the gain is the
// floor, steady: the residual noise is the noise scaled, its spectral kurtosis unchanged
// (ratio 1; isolated tones, musical noise, raise it).
TEST (SpectralDenoiserRecordedVoice, TakesNoiseFromUnderTheSpeechWithoutMusicalNoise)
{
    using NoiseUnderSpeech::Noise;
    struct Case
    {
        const char* voice;
        Noise noise;
        double snrDb, minSnrGainDb;
    };
    for (const auto& c : { Case { "june", Noise::fanAndHum, 38.0, 2.0 }, Case { "june", Noise::pinkRoomTone, 38.0, 2.0 },
                           Case { "carlo", Noise::fanAndHum, 38.0, 1.5 }, Case { "june", Noise::fanAndHum, 20.0, 6.0 } })
    {
        const auto voice = RecordedVoices::load (c.voice, NoiseUnderSpeech::kRate, 25.0);
        ASSERT_FALSE (voice.empty()) << "test voices missing";
        const auto take = NoiseUnderSpeech::makeTake (voice, c.noise, c.snrDb);
        const auto marlo = NoiseUnderSpeech::marlo (take, 0.4f);
        const auto ideal = NoiseUnderSpeech::idealWiener (take, 0.4f);
        const auto name = std::string (c.voice) + " over " + NoiseUnderSpeech::noiseName (c.noise) + " " + std::to_string ((int) c.snrDb) + " dB under";
        std::cout << name << ": SNR during speech +" << marlo.snrGainDb() << " dB (ideal Wiener +" << ideal.snrGainDb()
                  << "), speech " << marlo.speechLevelDb << " dB, pauses -" << marlo.pauseDepthDb << " dB, kurtosis ratio "
                  << marlo.kurtosisRatioPauses << std::endl;
        EXPECT_GE (marlo.snrGainDb(), c.minSnrGainDb) << name;
        EXPECT_GE (marlo.snrGainDb(), ideal.snrGainDb() + 0.25) << name;
        EXPECT_LT (std::abs (marlo.speechLevelDb), 0.5) << name;
        EXPECT_GT (marlo.pauseDepthDb, 12.3) << name;
        EXPECT_LT (marlo.kurtosisRatioPauses, 1.1) << name;
    }
}
