#include "dsp/DeClicker.h"
#include "support/ClickPlacement.h"
#include "support/RecordedVoices.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// The de-clicker on professionally recorded voices: what it counts on clean speech (every count
// is false and shown to the user as a removed click), and how much it takes out of clicks added
// in pauses and over speech.
namespace
{
constexpr int kDelay = DeClicker::kLatencySamples;

using ClickPlacement::Section;

struct Click
{
    int position, length;
};

// Mouth-click-like bursts: 1 to 3 ms of noise with a sharp onset and a fast exponential decay,
// band-limited to about 1.5 to 10 kHz, peaks about -26 to -14 dBFS.
std::vector<Click> addClicks (std::vector<float>& audio, double rate, const std::vector<int>& positions)
{
    juce::Random random (17);
    std::vector<Click> clicks;
    for (const auto position : positions)
    {
        const Click click { position, (int) (rate * (1.0 + 2.0 * random.nextDouble()) / 1000.0) };
        auto high = Section::pass (rate, 1500.0, true), low = Section::pass (rate, 10000.0, false);
        const auto amplitude = 0.1 + 0.3 * random.nextDouble();
        for (int n = 0; n < click.length + (int) (0.001 * rate); ++n)
        {
            const auto burst = n < click.length ? amplitude * std::exp (-5.0 * n / click.length) * (2.0 * random.nextDouble() - 1.0) : 0.0;
            audio[(size_t) (click.position + n)] += (float) low.process (high.process (burst));
        }
        clicks.push_back (click);
    }
    return clicks;
}

struct Run
{
    std::vector<float> output;
    int counted = 0;
};

Run declick (const std::vector<float>& input, double rate, float sensitivity)
{
    DeClicker declicker;
    declicker.prepare (rate, 1);
    declicker.setSettings ({ .sensitivity = sensitivity });
    Run run { input, 0 };
    for (size_t start = 0; start < run.output.size(); start += 512)
    {
        float* channel = run.output.data() + start;
        juce::AudioBuffer<float> view (&channel, 1, (int) std::min ((size_t) 512, run.output.size() - start));
        declicker.process (view);
    }
    run.counted = declicker.getClickCount();
    return run;
}

struct ClickFigures
{
    int removedBy10Db = 0;   // clicks whose residual is at least 10 dB under the added click
    double residualDb = 0.0; // all clicks together
};

// Residual of each click against the clean voice over the click and 1 ms either side.
ClickFigures removal (const std::vector<float>& clean, const std::vector<float>& input, const std::vector<float>& output,
                      const std::vector<Click>& clicks, double rate)
{
    ClickFigures f;
    double inAll = 0.0, outAll = 0.0;
    const auto lead = (int) (0.001 * rate);
    for (const auto& click : clicks)
    {
        double in = 0.0, out = 0.0;
        for (int i = click.position - lead; i < click.position + click.length + 2 * lead; ++i)
        {
            const auto added = (double) input[(size_t) i] - clean[(size_t) i];
            const auto left = (double) output[(size_t) (i + kDelay)] - clean[(size_t) i];
            in += added * added;
            out += left * left;
        }
        f.removedBy10Db += out <= 0.1 * in ? 1 : 0;
        inAll += in;
        outAll += out;
    }
    f.residualDb = 10.0 * std::log10 (outAll / inAll);
    return f;
}

struct VoiceFigures
{
    double minutes = 0.0;
    int falseCounts = 0;
    int pauseClicks = 0, speechClicks = 0;
    ClickFigures pauses, speech;
};

// The voice over room tone at about -70 dBFS (a recording's pauses are never digital silence),
// without clicks and with clicks in pauses and over speech.
VoiceFigures measureVoice (const char* voiceName, int rate, float sensitivity)
{
    VoiceFigures v;
    auto clean = RecordedVoices::load (voiceName, rate);
    if (clean.empty())
        return v;
    const auto room = TestSignals::whiteNoise (0.0005, (int) clean.size(), 5);
    for (size_t i = 0; i < clean.size(); ++i)
        clean[i] += room[i];
    v.minutes = (double) clean.size() / rate / 60.0;
    v.falseCounts = declick (clean, rate, sensitivity).counted;

    constexpr int numClicks = 60;
    const auto inPauses = ClickPlacement::positionsWhere (clean, rate, numClicks, 200, [] (double p) { return p < 1.0e-6; });   // < -60 dBFS
    const auto overSpeech = ClickPlacement::positionsWhere (clean, rate, numClicks, 200, [] (double p) { return p > 1.0e-3; }); // > -30 dBFS
    for (const auto* positions : { &inPauses, &overSpeech })
    {
        auto input = clean;
        const auto clicks = addClicks (input, rate, *positions);
        const auto run = declick (input, rate, sensitivity);
        (positions == &inPauses ? v.pauses : v.speech) = removal (clean, input, run.output, clicks, rate);
        (positions == &inPauses ? v.pauseClicks : v.speechClicks) = (int) clicks.size();
    }
    std::printf ("[ figures  ] %s %d Hz, sensitivity %.2f: %.1f false counts/min (%d in %.1f min); clicks removed by "
                 ">= 10 dB: in pauses %d/%d (residual %.1f dB), over speech %d/%d (residual %.1f dB)\n",
                 voiceName, rate, sensitivity, v.falseCounts / v.minutes, v.falseCounts, v.minutes, v.pauses.removedBy10Db,
                 v.pauseClicks, v.pauses.residualDb, v.speech.removedBy10Db, v.speechClicks, v.speech.residualDb);
    return v;
}
} // namespace

TEST (DeClickerRecordedVoice, CountsFewClicksOnCleanSpeechAndRemovesAddedOnes)
{
    for (const auto& [voiceName, rate] : { std::pair { "carlo", 48000 }, std::pair { "june", 44100 } })
    {
        SCOPED_TRACE (voiceName);
        const auto v = measureVoice (voiceName, rate, 0.55f); // the default sensitivity
        ASSERT_GT (v.minutes, 1.0) << "no voice: run tools/make_test_voices.sh (the build does)";
        ASSERT_GE (v.pauseClicks, 50);
        ASSERT_GE (v.speechClicks, 50);
        // Detected in the voice's prediction residual, glottal pulses and plosives are not clicks:
        // before, 20 (male) and 12 (female) a minute were counted.
        EXPECT_LT (v.falseCounts / v.minutes, 5.0);
        EXPECT_GE (v.pauses.removedBy10Db, (int) std::ceil (0.95 * v.pauseClicks));
        EXPECT_LE (v.pauses.residualDb, -13.0);
        // Over speech the clicks are found and interpolated away, not only reduced: before, a
        // residual of -4.7 dB and 8 % of them by 10 dB.
        EXPECT_LE (v.speech.residualDb, -6.0);
        EXPECT_GE (v.speech.removedBy10Db, v.speechClicks / 4);
    }
}

// Sensitivity does what its name says: more finds more clicks and counts more on clean speech.
TEST (DeClickerRecordedVoice, SensitivityRaisesBothFoundAndFalseClicks)
{
    const auto low = measureVoice ("carlo", 48000, 0.2f), high = measureVoice ("carlo", 48000, 1.0f);
    ASSERT_GT (low.minutes, 1.0) << "no voice: run tools/make_test_voices.sh (the build does)";
    EXPECT_LE (low.falseCounts, high.falseCounts);
    EXPECT_LE (low.speech.removedBy10Db, high.speech.removedBy10Db);
    EXPECT_LE (low.pauses.removedBy10Db, high.pauses.removedBy10Db);
    EXPECT_LT (low.speech.removedBy10Db + low.pauses.removedBy10Db, high.speech.removedBy10Db + high.pauses.removedBy10Db);
}
