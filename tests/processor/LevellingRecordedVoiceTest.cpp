#include "render/DeliveryCheck.h"
#include "support/GatedLoudness.h"
#include "support/ProcessorHarness.h"
#include "support/RecordedVoices.h"
#include "support/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

// Levelling of real and synthetic voices recorded at any level from -45 to -12 LUFS: pauses of
// digital silence (edited audio), room tone under the voice, and long passages without a pause.
namespace
{
constexpr double kSkipSeconds = 5.0; // priming and the first tracking are not judged
// Upper length of a scene. Scenes with a continuous passage are shorter, 10 + 30 + 10 = 50
// seconds, which is why checkScene asks for 45 seconds and not for 60.
constexpr double kSceneSeconds = 60.0;

struct Scene
{
    const char* voice; // a recorded voice, or "espeak"
    int rate;
    // Loudness of the voice alone over the whole scene; the room tone is added afterwards and does
    // not count towards it.
    double inputLufs;
    double roomToneDbfs;    // RMS of white room tone under the voice; 0 for none
    bool continuousPassage; // 10 s with pauses, 30 s without, then pauses again
};

juce::String describe (const Scene& s)
{
    return juce::String (s.voice) + " " + juce::String (s.rate) + " Hz at " + juce::String (s.inputLufs, 0) + " LUFS, "
         + (s.roomToneDbfs < 0.0 ? "room tone " + juce::String (s.roomToneDbfs, 0) + " dBFS" : juce::String ("digital-silence pauses"))
         + (s.continuousPassage ? ", 30 s without pauses" : "");
}

bool isOnPath (const juce::String& program)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", ""))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile (program).existsAsFile())
            return true;
    return false;
}

// espeak-ng narrating with sentence pauses, which it renders as digital silence; at `rate`, mono.
std::vector<float> speak (int rate)
{
    const juce::String text =
        "Chapter one. <break time=\"800ms\"/> The house stood at the end of a long road, where the fields met the "
        "river. <break time=\"1000ms\"/> Nobody had lived there for years, and the garden had grown wild. "
        "<break time=\"700ms\"/> Every spring the water rose a little higher, and every autumn it fell back again. "
        "<break time=\"1200ms\"/> Then one morning a car stopped at the gate, and a woman stepped out with a small "
        "suitcase and a map. <break time=\"900ms\"/> She looked at the house for a long time before she opened the "
        "gate. <break time=\"600ms\"/> Inside, the air smelled of dust and old paper. <break time=\"1000ms\"/> "
        "She opened every window, swept the floors and carried the broken chairs out into the yard. "
        "<break time=\"800ms\"/> By evening the rooms were bright, and for the first time in years a light burned "
        "in the kitchen. <break time=\"1400ms\"/> The next day she walked down to the river and sat on the bank. "
        "<break time=\"700ms\"/> She had come to stay.";
    const juce::TemporaryFile wav (".wav");
    juce::ChildProcess espeak;
    std::vector<float> voice;
    // No launch, no end within 60 seconds or an error code: the voice stays empty, sceneVoice
    // passes that on and checkScene reports it.
    if (! espeak.start (juce::StringArray { "espeak-ng", "-m", "-v", "en-us", "-s", "160", "-w", wav.getFile().getFullPathName(), text })
        || ! espeak.waitForProcessToFinish (60000) || espeak.getExitCode() != 0)
        return voice;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.getFile().createInputStream().release(), true));
    if (reader == nullptr)
        return voice;
    juce::AudioBuffer<float> native (1, (int) reader->lengthInSamples);
    reader->read (&native, 0, native.getNumSamples(), 0, true, false);
    // Native samples per output sample. Eight native samples are held back so that the
    // interpolator does not reach past its input.
    const auto ratio = reader->sampleRate / rate;
    voice.resize ((size_t) std::floor ((native.getNumSamples() - 8) / ratio));
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (ratio, native.getReadPointer (0), voice.data(), (int) voice.size());
    // The interpolator leaves tiny values in espeak's silences: they are silence.
    for (auto& x : voice)
        if (std::abs (x) < 1.0e-6f)
            x = 0.0f;
    return voice;
}

std::vector<float> sceneVoice (const Scene& s)
{
    if (juce::String (s.voice) == "espeak")
    {
        static std::map<int, std::vector<float>> spoken; // espeak-ng takes seconds: once per rate and run
        // A reference into the cache, so the narration stored here serves later scenes at the same
        // rate. A failed attempt leaves the entry empty and is tried again next time.
        auto& once = spoken[s.rate];
        if (once.empty())
            once = speak (s.rate);
        auto voice = once;
        // The narration is repeated until the scene is full. Without the test for an empty one, a
        // failed espeak-ng would keep this loop running for ever.
        while (! once.empty() && voice.size() < (size_t) (kSceneSeconds * s.rate))
            voice.insert (voice.end(), once.begin(), once.end());
        if (s.continuousPassage && ! voice.empty())
        {
            // Taken before the voice is cut to 10 seconds, because the passage needs 30 seconds of
            // speech after the pauses are gone. The closing part starts the narration again and
            // takes at most 10 seconds of it, or all of it if it is shorter.
            const auto speech = RecordedVoices::withoutPauses (voice, s.rate);
            voice.resize ((size_t) (10 * s.rate));
            voice.insert (voice.end(), speech.begin(), speech.begin() + 30 * s.rate);
            voice.insert (voice.end(), once.begin(), once.begin() + std::min ((ptrdiff_t) once.size(), (ptrdiff_t) 10 * s.rate));
        }
        voice.resize (std::min (voice.size(), (size_t) (kSceneSeconds * s.rate)));
        return voice;
    }
    auto voice = RecordedVoices::load (s.voice, s.rate);
    if (voice.empty())
        return voice;
    if (s.continuousPassage)
    {
        // The recording must last at least 70 seconds and hold 50 seconds of speech without its
        // pauses, or these ranges would run past the end. The passage skips the first 20 seconds
        // of that speech, and the last part comes from 60 to 70 seconds of the recording.
        const auto speech = RecordedVoices::withoutPauses (voice, s.rate);
        std::vector<float> scene (voice.begin(), voice.begin() + 10 * s.rate);
        scene.insert (scene.end(), speech.begin() + 20 * s.rate, speech.begin() + 50 * s.rate);
        scene.insert (scene.end(), voice.begin() + 60 * s.rate, voice.begin() + 70 * s.rate);
        return scene;
    }
    voice.resize ((size_t) (kSceneSeconds * s.rate));
    return voice;
}

using Loudness = MonoLoudness;
Loudness measure (const std::vector<float>& x, int rate, size_t from, size_t to) { return monoLoudness (x, rate, from, to); }

// RMS level of x[from .. to) as the audiobook meter reads it. The meter is new for each call, so
// nothing outside the range takes part.
double audiobookRmsDb (const std::vector<float>& x, int rate, size_t from, size_t to)
{
    AudiobookLevelMeter meter;
    meter.prepare (rate, 1);
    // AudioBuffer wants writable channel pointers even for a view that is only read. The view does
    // not own the samples, so x must outlive it.
    auto* data = const_cast<float*> (x.data()) + from;
    const juce::AudioBuffer<float> view (&data, 1, (int) (to - from));
    meter.process (view, 0, view.getNumSamples());
    return meter.rmsDb();
}

// Renders the scene through a default processor (PODCAST: -16 LUFS, -1 dBTP), or in the ACX mode
// (-20 dB RMS, -3 dBTP), and checks what a loudness meter and an audiobook check read.
void checkScene (const Scene& s, bool acx)
{
    SCOPED_TRACE (describe (s).toStdString());
    auto input = sceneVoice (s);
    ASSERT_GE (input.size(), (size_t) (45 * s.rate)) << "no voice: run tools/make_test_voices.sh (the build does)";

    // Measured first, then scaled by the difference: a voice that reads -23 LUFS and should enter
    // at -45 gets -22 dB, a factor of about 0.079.
    const auto whole = measure (input, s.rate, 0, input.size());
    const auto scale = (float) std::pow (10.0, (s.inputLufs - whole.integratedLufs) / 20.0);
    for (auto& x : input)
        x *= scale;
    // After the scaling, so that the tone keeps its own level. It becomes part of the input that
    // is rendered and measured.
    if (s.roomToneDbfs < 0.0)
    {
        const auto tone = TestSignals::whiteNoise (std::sqrt (3.0) * std::pow (10.0, s.roomToneDbfs / 20.0), (int) input.size(), 99);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] += tone[i];
    }

    ProcessorHarness h (s.rate, 1, 512);
    if (acx)
        h.processor.applyLevelModePreset (MarloProcessor::ACX);
    auto audio = TestSignals::toBuffer (input, 1);
    h.process (audio);
    ASSERT_TRUE (TestSignals::allFinite (audio));
    const std::vector<float> output (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());

    // Output sample i + latency belongs to input sample i. The input therefore loses `latency`
    // samples at its end and the output as many more at its start, which leaves two ranges of
    // equal length with the same speech.
    const auto latency = (size_t) h.processor.getLatencySamples();
    const auto from = (size_t) (kSkipSeconds * s.rate);
    const auto in = measure (input, s.rate, from, input.size() - latency);
    const auto out = measure (output, s.rate, from + latency, output.size());
    // In the ACX mode only the ceiling is used from here; the RMS window below takes the place of
    // the target.
    const auto target = acx ? -20.0 : -16.0, ceiling = acx ? -3.0 : -1.0;
    std::printf ("[ figures  ] %s%s: in %.1f LUFS LRA %.1f; out %.2f LUFS LRA %.1f %.2f dBTP",
                 acx ? "ACX " : "", describe (s).toRawUTF8(), in.integratedLufs, in.rangeLu, out.integratedLufs, out.rangeLu,
                 out.truePeakDbtp);

    // Levelling may widen the loudness range by 1 LU at most; a gain that pumps between phrases
    // and pauses would show up here.
    EXPECT_LE (out.rangeLu, in.rangeLu + 1.0);
    EXPECT_LE (out.truePeakDbtp, ceiling + 0.1); // 4x true peak: the limiter's own estimate differs by a few hundredths
    if (acx)
    {
        const auto rmsDb = audiobookRmsDb (output, s.rate, from + latency, output.size());
        std::printf (", %.2f dB RMS", rmsDb);
        EXPECT_GE (rmsDb, -23.0);
        EXPECT_LE (rmsDb, -18.0);
    }
    else
    {
        EXPECT_NEAR (out.integratedLufs, target, 1.0);
    }
    if (s.continuousPassage)
    {
        // The passage alone: the gain must not sag while the voice goes on.
        const auto start = (size_t) (10 * s.rate) + latency, end = start + (size_t) (30 * s.rate);
        const auto passage = measure (output, s.rate, start, end);
        std::printf ("; passage %.2f LUFS", passage.integratedLufs);
        if (acx)
        {
            const auto rmsDb = audiobookRmsDb (output, s.rate, start, end);
            std::printf (" %.2f dB RMS", rmsDb);
            EXPECT_GE (rmsDb, -23.0);
            EXPECT_LE (rmsDb, -18.0);
        }
        else
        {
            EXPECT_NEAR (passage.integratedLufs, target, 1.0);
        }
    }
    std::printf ("\n");
}
} // namespace

TEST (LevellingRecordedVoice, ReachesThePodcastTargetFromAnyRecordingLevel)
{
    const Scene scenes[] = {
        { "carlo", 48000, -45.0, 0.0, false },
        { "carlo", 48000, -12.0, 0.0, false },
        { "june", 44100, -32.0, 0.0, false },
        { "june", 44100, -40.0, -75.0, false },
        { "carlo", 48000, -24.0, -55.0, false },
        { "june", 48000, -32.0, -75.0, true },
        { "carlo", 44100, -40.0, 0.0, true },
    };
    // A failed assertion leaves checkScene alone, so the remaining scenes still run, and the trace
    // names the one that failed.
    for (const auto& s : scenes)
        checkScene (s, false);
}

TEST (LevellingRecordedVoice, MeetsTheAudiobookRmsWindowFromAnyRecordingLevel)
{
    const Scene scenes[] = {
        { "carlo", 48000, -40.0, 0.0, false },
        { "june", 44100, -16.0, -75.0, false },
        { "carlo", 48000, -32.0, 0.0, true },
    };
    for (const auto& s : scenes)
        checkScene (s, true);
}

TEST (LevellingRecordedVoice, SyntheticVoiceLevelsLikeARecordedOne)
{
    if (! isOnPath ("espeak-ng"))
        GTEST_SKIP() << "espeak-ng is not installed";
    // All four scenes share one rate, so espeak-ng speaks once and the others reuse the narration.
    checkScene ({ "espeak", 48000, -45.0, 0.0, false }, false);
    checkScene ({ "espeak", 48000, -12.0, 0.0, false }, false);
    checkScene ({ "espeak", 48000, -30.0, -55.0, true }, false);
    checkScene ({ "espeak", 48000, -36.0, 0.0, false }, true);
}

namespace
{
// The voice through the harness's mono processor, aligned with its input.
std::vector<float> renderAligned (ProcessorHarness& h, const std::vector<float>& input)
{
    const auto latency = (size_t) h.processor.getLatencySamples();
    auto padded = input;
    padded.resize (input.size() + latency, 0.0f);
    auto audio = TestSignals::toBuffer (padded, 1);
    h.process (audio);
    return { audio.getReadPointer (0) + latency, audio.getReadPointer (0) + audio.getNumSamples() };
}

// The voice through a default mono processor at 48 kHz.
std::vector<float> renderDefault (const std::vector<float>& input)
{
    ProcessorHarness h (48000.0, 1, 512);
    return renderAligned (h, input);
}

// The same in a level mode, with the output stage (trim, limiter, clipper) off: the levelling's own result.
std::vector<float> renderLevellingAlone (const std::vector<float>& input, MarloProcessor::LevelMode mode)
{
    ProcessorHarness h (48000.0, 1, 512);
    h.processor.applyLevelModePreset (mode);
    h.setParameter ("outputOn", 0.0f);
    return renderAligned (h, input);
}

void scaleTo (std::vector<float>& x, size_t from, size_t to, double lufs)
{
    const auto g = (float) std::pow (10.0, (lufs - measure (x, 48000, from, to).integratedLufs) / 20.0);
    for (auto i = from; i < to; ++i)
        x[i] *= g;
}
} // namespace

// A voice at -12 LUFS whose level drops by 15 or 20 dB at a phrase start: within 3 s of
// speech after the drop the levelling gain, as the output over 1 s windows of speech
// against the input shows it, comes within 1 LU of where it settles (the slow rise took
// 9 s and more: quiet speech after loud was taken for a pause). The other way round, a
// rise by 20 dB, the output overshoots the target by no more than it always did.
TEST (LevellingRecordedVoice, LevelDropRecoversWithinThreeSecondsOfSpeech)
{
    constexpr int rate = 48000;
    for (const auto* name : { "carlo", "june" })
        for (const auto dropDb : { 15.0, 20.0, -20.0 })
        {
            SCOPED_TRACE (std::string (name) + (dropDb > 0 ? " drops " : " rises ") + std::to_string ((int) std::abs (dropDb)) + " dB");
            auto x = RecordedVoices::load (name, rate);
            ASSERT_GE (x.size(), (size_t) (75 * rate)) << "no voice: run tools/make_test_voices.sh (the build does)";
            size_t cut = 0;
            for (const auto& [start, end] : RecordedVoices::phrases (x, rate))
                if (start >= (size_t) (30 * rate) && cut == 0)
                    cut = start;
            x.resize (cut + (size_t) (40 * rate));
            const auto firstLufs = dropDb > 0.0 ? -12.0 : -32.0;
            scaleTo (x, 0, cut, firstLufs);
            scaleTo (x, cut, x.size(), firstLufs - dropDb);
            const auto y = renderDefault (x);

            const SteppedLoudness in (x), out (y);
            const auto cutStep = (int) (cut / (size_t) in.stepSamples());
            if (dropDb < 0.0)
            {
                // Short-term (3 s) loudness of the louder part alone, over its first 6 s.
                double peak = -100.0;
                for (int e = cutStep + 10; e <= cutStep + 60; ++e)
                    peak = std::max (peak, out.gatedLufs (std::max (cutStep, e - 30), e));
                EXPECT_LE (peak, -16.0 + 2.6);
                continue;
            }
            std::vector<double> gains, settled;
            for (int e = cutStep + 10; e <= in.steps(); ++e)
            {
                const auto a = in.gatedLufs (e - 10, e), b = out.gatedLufs (e - 10, e);
                gains.push_back (std::isfinite (a) && std::isfinite (b) ? b - a : std::nan (""));
                if (e > in.steps() - 100 && std::isfinite (gains.back()))
                    settled.push_back (gains.back());
            }
            ASSERT_FALSE (settled.empty());
            std::nth_element (settled.begin(), settled.begin() + (std::ptrdiff_t) settled.size() / 2, settled.end());
            const auto settledGain = settled[settled.size() / 2];
            int recoveredAt = -1;
            for (size_t i = 0; i < gains.size() && recoveredAt < 0; ++i)
                if (std::abs (gains[i] - settledGain) <= 1.0)
                    recoveredAt = cutStep + 10 + (int) i;
            ASSERT_GE (recoveredAt, 0);
            int speakingSteps = 0; // 100 ms steps that are not digital silence
            for (int step = cutStep; step < recoveredAt; ++step)
            {
                const auto from = (size_t) (step * in.stepSamples());
                speakingSteps += std::any_of (x.begin() + (std::ptrdiff_t) from, x.begin() + (std::ptrdiff_t) (from + (size_t) in.stepSamples()),
                                              [] (float v) { return v != 0.0f; })
                                   ? 1
                                   : 0;
            }
            std::printf ("[ figures  ] %s, drop %.0f dB: within 1 LU after %.1f s of speech\n", name, dropDb, speakingSteps / 10.0);
            EXPECT_LE (speakingSteps / 10.0, 3.0);
        }
}

// Quiet voices whose phrases have no near-silent stretches (their micro-pauses closed),
// separated by digital silence: every 50 ms block is speech, the noise floor lies inside
// it, and the gain used to sag between the louder words. The output's loudness range stays
// within 1 LU of the input's.
TEST (LevellingRecordedVoice, QuietVoiceWithoutMicroPausesDoesNotSag)
{
    constexpr int rate = 48000;
    const std::pair<const char*, double> cases[] = { { "carlo", -38.0 }, { "carlo", -45.0 }, { "june", -45.0 } };
    for (const auto& [name, lufs] : cases)
    {
        SCOPED_TRACE (std::string (name) + " at " + std::to_string ((int) lufs) + " LUFS");
        auto voice = RecordedVoices::load (name, rate, 70.0);
        ASSERT_FALSE (voice.empty()) << "no voice: run tools/make_test_voices.sh (the build does)";
        auto x = RecordedVoices::withoutMicroPauses (voice, rate);
        scaleTo (x, 0, x.size(), lufs);
        const auto y = renderDefault (x);
        const auto from = (size_t) (kSkipSeconds * rate);
        const auto in = measure (x, rate, from, x.size()), out = measure (y, rate, from, y.size());
        std::printf ("[ figures  ] %s without micro-pauses at %.0f LUFS: range in %.1f, out %.1f LU\n", name, lufs, in.rangeLu, out.rangeLu);
        EXPECT_LE (out.rangeLu, in.rangeLu + 1.0);
        EXPECT_NEAR (out.integratedLufs, -16.0, 1.0);
    }
}

// The compressor's make-up gives back what its curve takes of the voice in hand, so the
// levelling's loudness before the output stage does not depend on the mode's density: the
// densest (PROMO) lands as close to its target as the lightest, where its fixed make-up left
// it 0.6-0.7 LU further under than PODCAST on these voices.
TEST (LevellingRecordedVoice, LevellingLandsEveryLoudnessModesTargetBeforeTheOutputStage)
{
    constexpr int rate = 48000;
    const std::pair<MarloProcessor::LevelMode, double> modes[] = { { MarloProcessor::PODCAST, -16.0 },
                                                                   { MarloProcessor::COMMERCIAL, -14.0 },
                                                                   { MarloProcessor::PROMO, -12.0 } };
    for (const auto* name : { "carlo", "june" })
    {
        auto x = RecordedVoices::load (name, rate, 70.0);
        ASSERT_GE (x.size(), (size_t) (60 * rate)) << "no voice: run tools/make_test_voices.sh (the build does)";
        scaleTo (x, 0, x.size(), -26.0);
        std::vector<double> misses;
        for (const auto& [mode, target] : modes)
        {
            SCOPED_TRACE (std::string (name) + " aiming at " + std::to_string ((int) target) + " LUFS");
            const auto y = renderLevellingAlone (x, mode);
            const auto out = measure (y, rate, 0, y.size()).integratedLufs;
            std::printf ("[ figures  ] %s, target %.0f LUFS, output stage off: %.2f LUFS\n", name, target, out);
            EXPECT_NEAR (out, target, 0.5);
            misses.push_back (out - target);
        }
        EXPECT_NEAR (misses.back(), misses.front(), 0.2) << name << ": PROMO against PODCAST";
    }
}
