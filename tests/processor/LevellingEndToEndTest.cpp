/*
 * Speaks a narration with espeak-ng, brings it to the level of a quiet home recording and renders
 * it through the default processor, once on a mono and once on a stereo track. The speech is
 * resampled to kRate, its level is taken without its pauses and room noise is added; the same mono
 * signal then feeds both renders. libebur128 reads loudness and true peak of the outputs, which
 * are held against the target and the ceiling. Where espeak-ng is missing the test is skipped.
 */
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kRate = 48000.0;

// Looks through the PATH directories for a file of that name, so that the test can be skipped
// instead of failing where the program is absent. The list is split at colons, as Unix-like
// systems write it.
bool isOnPath (const juce::String& program)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", ""))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile (program).existsAsFile())
            return true;
    return false;
}

// Narration with sentence pauses and longer breaks, as espeak-ng speaks it (mono, its own rate).
juce::AudioBuffer<float> speak (const juce::File& wav)
{
    const juce::String text =
        "Welcome back to the show. <break time=\"700ms\"/> Today we talk about recording your voice at home. "
        "<break time=\"900ms\"/> A quiet room matters more than an expensive microphone. <break time=\"600ms\"/> "
        "Hang a blanket behind you, and keep the fan off while you record. <break time=\"1200ms\"/> "
        "Speak a little closer than feels natural, but not so close that every breath pops. <break time=\"800ms\"/> "
        "Read the whole chapter once before you press record. <break time=\"500ms\"/> It helps more than you think. "
        "<break time=\"1500ms\"/> When you make a mistake, pause, take a breath, and read the sentence again. "
        "<break time=\"700ms\"/> Later you can cut the bad take in a few seconds. <break time=\"900ms\"/> "
        "Keep a glass of water nearby, and stop for a minute every half hour. <break time=\"600ms\"/> "
        "That is all for today. Thank you for listening, and see you next week.";

    // Each early return below hands back the voice still empty, and the test's check for more than
    // 20 seconds of samples then reports it.
    juce::ChildProcess espeak;
    juce::AudioBuffer<float> voice;
    if (! espeak.start (juce::StringArray { "espeak-ng", "-m", "-v", "en-us", "-s", "165", "-w", wav.getFullPathName(), text }))
        return voice;
    espeak.waitForProcessToFinish (60000);
    if (espeak.getExitCode() != 0)
        return voice;

    juce::WavAudioFormat format;
    // release() hands the stream over to the format, and `true` has it deleted even when no reader
    // can be made, so nothing here has to free it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr)
        return voice;

    juce::AudioBuffer<float> native (1, (int) reader->lengthInSamples);
    reader->read (&native, 0, native.getNumSamples(), 0, true, false);

    // Native samples per output sample. Eight native samples stay in reserve so that the
    // interpolator does not run out of input: ten seconds at 22050 Hz give floor ((220500 - 8) /
    // 0.459375) = 479982 samples at 48 kHz.
    const auto ratio = reader->sampleRate / kRate;
    voice.setSize (1, (int) std::floor ((native.getNumSamples() - 8) / ratio));
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (ratio, native.getReadPointer (0), voice.getWritePointer (0), voice.getNumSamples());
    return voice;
}

// RMS of the 50 ms windows within 40 dB of the loudest one: the level of the speech, not of its pauses.
double speechRms (const float* x, int n)
{
    // 2400 samples; a last window that is not full is left out. The signal must hold at least one
    // full window, since the maximum below needs a non-empty list.
    const int window = (int) (0.05 * kRate);
    std::vector<double> powers;
    for (int start = 0; start + window <= n; start += window)
        powers.push_back (std::pow (TestSignals::rms (x + start, window), 2.0));
    const auto loudest = *std::max_element (powers.begin(), powers.end());
    double sum = 0.0;
    int count = 0;
    // Powers are compared, so 40 dB is a factor of 1.0e-4: with the loudest window at -18 dBFS,
    // those above -58 dBFS count. In pure silence none passes, and the divisor of at least 1 makes
    // the result 0.
    for (const auto p : powers)
        if (p > loudest * 1.0e-4)
        {
            sum += p;
            ++count;
        }
    return std::sqrt (sum / std::max (count, 1));
}

struct LoudnessFigures
{
    double integratedLufs, truePeakDbtp;
};

// BS.1770 integrated loudness and true peak of `audio` from `fromSample` on, by libebur128.
LoudnessFigures measure (const juce::AudioBuffer<float>& audio, int fromSample)
{
    const auto channels = audio.getNumChannels();
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    const auto frames = audio.getNumSamples() - fromSample;
    std::vector<float> interleaved ((size_t) (frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, fromSample + i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) frames);

    LoudnessFigures f {};
    ebur128_loudness_global (state, &f.integratedLufs);
    // The floor keeps the logarithm finite: a silent signal reads -200 dBTP. The louder channel
    // decides.
    double peak = 1.0e-10;
    for (int c = 0; c < channels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, (unsigned) c, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    f.truePeakDbtp = 20.0 * std::log10 (peak);
    ebur128_destroy (&state);
    return f;
}

// The voice through a default processor with `channels` identical channels.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& mono, int channels, bool& primed)
{
    juce::AudioBuffer<float> audio (channels, mono.getNumSamples());
    for (int c = 0; c < channels; ++c)
        audio.copyFrom (c, 0, mono, 0, 0, mono.getNumSamples());
    // Each render gets a new harness, so no gain carries over from the mono run to the stereo one.
    // Processing overwrites its buffer, hence the copy above: the caller still needs the voice.
    ProcessorHarness h (kRate, channels, 512);
    h.process (audio);
    primed = h.processor.getLeveller().isPrimed();
    return audio;
}
} // namespace

TEST (LevellingEndToEnd, SyntheticVoiceAtMinusThirtyReachesThePodcastTarget)
{
    if (! isOnPath ("espeak-ng"))
        GTEST_SKIP() << "espeak-ng is not installed";

    const juce::TemporaryFile wav (".wav");
    auto mono = speak (wav.getFile());
    ASSERT_GT (mono.getNumSamples(), (int) (20.0 * kRate)) << "espeak-ng gave no usable voice";

    // The voice at -30 dBFS RMS over a -72 dBFS room tone, as a quiet home recording.
    mono.applyGain ((float) (std::pow (10.0, -30.0 / 20.0) / speechRms (mono.getReadPointer (0), mono.getNumSamples())));
    // Added after the gain, so that the noise keeps its own level whatever espeak-ng delivered.
    // Uniform noise has an RMS of its peak divided by sqrt (3), hence the factor.
    const auto room = TestSignals::whiteNoise (std::sqrt (3.0) * std::pow (10.0, -72.0 / 20.0), mono.getNumSamples());
    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.getWritePointer (0)[i] += room[(size_t) i];

    // Default settings: "PODCAST", target -16 LUFS, ceiling -1 dBTP, every default module on.
    bool monoPrimed = false, stereoPrimed = false;
    const auto monoOut = render (mono, 1, monoPrimed);
    const auto stereoOut = render (mono, 2, stereoPrimed);
    ASSERT_TRUE (TestSignals::allFinite (monoOut) && TestSignals::allFinite (stereoOut));
    ASSERT_TRUE (monoPrimed && stereoPrimed);

    // After the first five seconds (priming and the first tracking) a loudness meter must read
    // the target on the mono track and on the dual-mono one alike: BS.1770 counts both channels,
    // so each channel of the stereo track sits 3 dB below the mono track.
    const auto from = (int) (5.0 * kRate);
    const auto input = measure (mono, from);
    const auto monoFigures = measure (monoOut, from);
    const auto stereoFigures = measure (stereoOut, from);
    std::printf ("[ figures  ] after 5 s: input %.2f LUFS %.2f dBTP; mono track %.2f LUFS %.2f dBTP; "
                 "dual-mono stereo track %.2f LUFS %.2f dBTP\n",
                 input.integratedLufs, input.truePeakDbtp, monoFigures.integratedLufs, monoFigures.truePeakDbtp,
                 stereoFigures.integratedLufs, stereoFigures.truePeakDbtp);
    RecordProperty ("monoIntegratedLufs", juce::String (monoFigures.integratedLufs, 2).toStdString());
    RecordProperty ("monoTruePeakDbtp", juce::String (monoFigures.truePeakDbtp, 2).toStdString());
    RecordProperty ("stereoIntegratedLufs", juce::String (stereoFigures.integratedLufs, 2).toStdString());
    RecordProperty ("stereoTruePeakDbtp", juce::String (stereoFigures.truePeakDbtp, 2).toStdString());

    constexpr double target = -16.0, ceiling = -1.0;
    // The pointers tell the two tracks apart for the trace. Loudness may lie between -17.5 and
    // -14.5 LUFS, and the peak may read up to -0.5 dBTP.
    for (const auto* figures : { &monoFigures, &stereoFigures })
    {
        SCOPED_TRACE (figures == &monoFigures ? "mono track" : "dual-mono stereo track");
        EXPECT_NEAR (figures->integratedLufs, target, 1.5);
        EXPECT_LE (figures->truePeakDbtp, ceiling + 0.5); // libebur128's true peak: 4x oversampled at 48 kHz
    }
}
