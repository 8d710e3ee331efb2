// The de-clicker's figures on one recorded voice, for bench/declick_bench.sh:
//   marlo_declick_measure make VOICE.wav DIR
//       DIR/clean.wav (the voice over room tone), DIR/clicked.wav (the same with 80 clicks in
//       pauses and 120 over speech), DIR/clicks.txt (position, length, where)
//   marlo_declick_measure marlo DIR SENSITIVITY...
//       runs the de-clicker (default settings but the sensitivity) over both files
//   marlo_declick_measure peer DIR NAME CLEAN_OUT.wav CLICKED_OUT.wav
//       the same figures for another de-clicker's outputs (no latency)
// Each figure line is tab-separated: name, sensitivity, minutes, counts/min, changed
// events/min, changed 10-ms spots (change above -80 dBFS and -40 dB of the voice in the
// spot), edited spots (above -20 dB of it), clicks fixed in pauses (%), over speech (%), residual
// over speech (dB), residual in pauses (dB), collateral (dB).
#include "dsp/DeClicker.h"
#include "dsp/LinearPrediction.h"
#include "support/ClickPlacement.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
// An amplitude, so it is squared and multiplied by the samples in a spot before it meets a sum of
// squares: 1e-8 * 480 = 4.8e-6 for 10 ms at 48 kHz.
constexpr double kChangedLevel = 1.0e-4; // -80 dBFS RMS

struct Audio
{
    // Empty samples are how readWav reports failure; callers test for that, not for the rate.
    std::vector<float> samples;
    double rate = 0.0;
};

// Keeps the left channel alone, so a stereo file is measured on that side and not on a mix.
Audio readWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    Audio a;
    if (reader == nullptr)
        return a;
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    a.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    a.rate = reader->sampleRate;
    return a;
}

bool writeWav (const juce::File& file, const Audio& a)
{
    // An existing file would be opened for appending, leaving the old WAV in front of the new one.
    file.deleteFile();
    juce::WavAudioFormat format;
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    // At 32 bits JUCE writes float samples, so no quantising step adds to differences as small as
    // -80 dBFS. The writer owns the stream and completes the header when it is destroyed.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.release(), a.rate, 1, 32, {}, 0));
    if (writer == nullptr)
        return false;
    const float* channels[] = { a.samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) a.samples.size());
}

//== clicks ======================================================================
struct Click
{
    // Both in samples. The length covers the excitation alone; the filters in addClick ring on for
    // up to 2 ms after it.
    int position = 0, length = 0;
    bool overSpeech = false;
};

using ClickPlacement::Section;

// Mouth clicks, 0.1 to 1 ms, band-limited to 1.5 to 10 kHz, peaks uniform in dB from
// peakLoDb to peakHiDb: every other one a noise burst with a fast decay, the others a tick
// ringing at 2 to 7 kHz.
void addClick (std::vector<float>& audio, double rate, const Click& click, bool resonant, double peakLoDb, double peakHiDb,
               std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto ringHz = 2000.0 + 5000.0 * unit (random);
    const auto phase = 2.0 * juce::MathConstants<double>::pi * unit (random);
    // Room for the filters to ring out after the excitation stops, 96 samples at 48 kHz; without
    // it the burst would end in a step.
    const auto tail = (int) (0.002 * rate);
    std::vector<double> burst ((size_t) (click.length + tail), 0.0);
    // Made anew for each click, so no filter state carries over from the one before.
    auto high = Section::pass (rate, 1500.0, true), low = Section::pass (rate, 10000.0, false);
    double peak = 0.0;
    for (size_t n = 0; n < burst.size(); ++n)
    {
        double x = 0.0;
        if ((int) n < click.length)
        {
            // Scaled by the length, so a click of whatever length has decayed to about e^-4, or
            // 0.018, by its end.
            const auto envelope = std::exp (-4.0 * (double) n / click.length);
            x = resonant ? envelope * std::sin (phase + 2.0 * juce::MathConstants<double>::pi * ringHz * (double) n / rate)
                         : envelope * (2.0 * unit (random) - 1.0);
        }
        burst[n] = low.process (high.process (x));
        // Taken after the filters, because they change the height and the gain below has to set
        // the peak that reaches the audio.
        peak = std::max (peak, std::abs (burst[n]));
    }
    // With -26 and -14 dB a draw of 0.5 gives -20 dB, a peak of 0.1. The floor avoids a division
    // by zero when the burst is all zeros.
    const auto gain = std::pow (10.0, (peakLoDb + (peakHiDb - peakLoDb) * unit (random)) / 20.0) / std::max (peak, 1.0e-9);
    // Adds without a bounds check: position + length + tail must lie inside the audio.
    for (size_t n = 0; n < burst.size(); ++n)
        audio[(size_t) click.position + n] += (float) (gain * burst[n]);
}

int makeFixtures (const juce::File& voiceFile, const juce::File& dir, double peakLoDb, double peakHiDb)
{
    auto voice = readWav (voiceFile);
    if (voice.samples.empty())
    {
        std::fprintf (stderr, "marlo_declick_measure: cannot read %s\n", voiceFile.getFullPathName().toRawUTF8());
        return 1;
    }
    dir.createDirectory();
    const auto rate = voice.rate;
    // The fixed seed makes the fixtures repeatable. Room tone, lengths and click shapes draw from
    // this one generator in turn, so an added or removed draw changes everything after it.
    std::mt19937 random (2032);
    // Pauses: below -60 dBFS within 10 ms; speech: above -30 dBFS within 10 ms.
    const auto inPauses = ClickPlacement::positionsWhere (voice.samples, rate, 80, 97, [] (double p) { return p < 1.0e-6; });
    // The predicate gets a mean power, not an amplitude: 1e-3 is -30 dB, as 1e-6 is -60 dB for the
    // pauses.
    const auto overSpeech = ClickPlacement::positionsWhere (voice.samples, rate, 120, 97, [] (double p) { return p > 1.0e-3; });

    // Room tone at -70 dBFS RMS: a recording's pauses are never digital silence.
    std::normal_distribution<double> gauss (0.0, 3.0e-4);
    // The room tone goes in before the copy to clicked, so both files share the same noise and
    // their difference is the clicks alone.
    auto clean = voice;
    for (auto& x : clean.samples)
        x += (float) gauss (random);
    auto clicked = clean;
    std::vector<Click> clicks;
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    // The address of the list tells which kind a click is. A draw of 0.5 gives 0.55 ms, 26 samples
    // at 48 kHz, and the length never falls below one sample.
    for (const auto* positions : { &inPauses, &overSpeech })
        for (const auto p : *positions)
            clicks.push_back ({ p, std::max (1, (int) std::lround ((0.1 + 0.9 * unit (random)) * 0.001 * rate)), positions == &overSpeech });
    // Even entries are noise bursts and odd ones ring, so both kinds turn up in the pauses and
    // over speech.
    for (size_t i = 0; i < clicks.size(); ++i)
        addClick (clicked.samples, rate, clicks[i], i % 2 == 1, peakLoDb, peakHiDb, random);

    std::ofstream list (dir.getChildFile ("clicks.txt").getFullPathName().toStdString());
    for (const auto& c : clicks)
        list << c.position << ' ' << c.length << ' ' << (c.overSpeech ? "speech" : "pause") << '\n';
    if (! writeWav (dir.getChildFile ("clean.wav"), clean) || ! writeWav (dir.getChildFile ("clicked.wav"), clicked))
        return 1;
    std::printf ("%s: %.1f min, %zu clicks in pauses, %zu over speech\n", voiceFile.getFileName().toRawUTF8(),
                 (double) clean.samples.size() / rate / 60.0, inPauses.size(), overSpeech.size());
    return 0;
}

// Reads what makeFixtures wrote. A missing file gives an empty list, reading stops at the first
// line that does not parse, and a word other than "speech" counts as a pause.
std::vector<Click> readClicks (const juce::File& dir)
{
    std::vector<Click> clicks;
    std::ifstream list (dir.getChildFile ("clicks.txt").getFullPathName().toStdString());
    Click c;
    std::string where;
    while (list >> c.position >> c.length >> where)
    {
        c.overSpeech = where == "speech";
        clicks.push_back (c);
    }
    return clicks;
}

//== figures =====================================================================
struct Figures
{
    // A negative countsPerMinute means the count is unknown, and print shows a dash for it.
    // measureClean fills the minutes, events and spots, measureClicked the percentages and dB
    // figures.
    double minutes = 0.0, countsPerMinute = -1.0, eventsPerMinute = 0.0;
    int changedSpots = 0, editedSpots = 0;
    double fixedInPauses = 0.0, fixedOverSpeech = 0.0, residualSpeechDb = 0.0, residualPauseDb = 0.0, collateralDb = 0.0;
};

// out[i + latency] lines up with in[i]. A 10-ms spot is changed when the change in it is
// above -80 dBFS RMS and above -40 dB of the voice in it; a changed event is a run of
// changed spots.
void measureClean (const std::vector<float>& in, const std::vector<float>& out, int latency, double rate, Figures& f)
{
    const auto spot = (int) (0.01 * rate);
    int events = 0, changed = 0;
    bool previous = false;
    // Only whole spots that fit in both signals count; a shorter remainder at the end is left out.
    for (size_t start = 0; start + (size_t) spot + (size_t) latency <= out.size() && start + (size_t) spot <= in.size(); start += (size_t) spot)
    {
        double change = 0.0, voice = 0.0;
        for (size_t i = start; i < start + (size_t) spot; ++i)
        {
            const auto d = (double) out[i + (size_t) latency] - in[i];
            change += d * d;
            voice += (double) in[i] * in[i];
        }
        // Both sides are sums of squares, so 1e-4 stands for -40 dB. In digital silence the voice
        // term is zero and the absolute level alone decides.
        const auto isChanged = change > kChangedLevel * kChangedLevel * spot && change > 1.0e-4 * voice;
        changed += isChanged ? 1 : 0;
        // The same floor with a stricter ratio, 0.01 for -20 dB, so an edited spot is also a
        // changed one. This adds to the field, so f has to arrive fresh.
        f.editedSpots += change > kChangedLevel * kChangedLevel * spot && change > 0.01 * voice ? 1 : 0;
        // Counts the start of each run: changed, changed, unchanged, changed makes two events out
        // of three changed spots.
        events += isChanged && ! previous ? 1 : 0;
        previous = isChanged;
    }
    f.minutes = (double) in.size() / rate / 60.0;
    f.eventsPerMinute = events / f.minutes;
    f.changedSpots = changed;
}

// Judges each click by its difference from clean before and after processing, then pools the
// energies. The clicks need room on both sides, at least the guard before and twice the guard
// after, because the windows are not clipped to the signal.
void measureClicked (const std::vector<float>& clean, const std::vector<float>& in, const std::vector<float>& out, int latency,
                     const std::vector<Click>& clicks, double rate, Figures& f)
{
    // At 48 kHz these are 48 and 96 samples. Each window runs twice as far after the click as
    // before it, so the judged one reaches the end of the 2 ms filter tail.
    const auto lead = (int) (0.001 * rate), guard = (int) (0.002 * rate);
    std::vector<bool> nearClick (clean.size(), false);
    double inPause = 0.0, outPause = 0.0, inSpeech = 0.0, outSpeech = 0.0;
    int fixedPause = 0, fixedSpeech = 0, pauses = 0, speech = 0;
    for (const auto& c : clicks)
    {
        double added = 0.0, left = 0.0;
        for (int i = c.position - lead; i < c.position + c.length + 2 * lead; ++i)
        {
            const auto a = (double) in[(size_t) i] - clean[(size_t) i];
            const auto l = (double) out[(size_t) (i + latency)] - clean[(size_t) i];
            added += a * a;
            left += l * l;
        }
        for (int i = c.position - guard; i < c.position + c.length + 2 * guard; ++i)
            nearClick[(size_t) i] = true;
        // Fixed means at least 10 dB less energy than was added: of 0.02 added, 0.0015 left passes
        // and 0.003 does not.
        const auto fixed = left <= 0.1 * added;
        // Setting the variable to anything prints each click's added energy and its residual in
        // dB, on stderr so that the tab-separated lines on stdout stay intact.
        if (std::getenv ("DECLICK_TRACE"))
            std::fprintf (stderr, "click %d %d %s %.1f %.1f\n", c.position, c.length, c.overSpeech ? "speech" : "pause",
                          10.0 * std::log10 (added), 10.0 * std::log10 (left / added));
        (c.overSpeech ? fixedSpeech : fixedPause) += fixed ? 1 : 0;
        (c.overSpeech ? speech : pauses) += 1;
        (c.overSpeech ? inSpeech : inPause) += added;
        (c.overSpeech ? outSpeech : outPause) += left;
    }
    double voice = 0.0, change = 0.0;
    for (size_t i = 0; i + (size_t) latency < out.size(); ++i)
    {
        voice += (double) clean[i] * clean[i];
        // The surroundings of the clicks are skipped, so that collateral holds changes to the
        // voice elsewhere and not the repairs themselves.
        if (! nearClick[i])
        {
            const auto d = (double) out[i + (size_t) latency] - clean[i];
            change += d * d;
        }
    }
    // The lower bound of 1 turns a kind with no clicks into 0 % instead of a division by zero.
    f.fixedInPauses = 100.0 * fixedPause / std::max (1, pauses);
    f.fixedOverSpeech = 100.0 * fixedSpeech / std::max (1, speech);
    // A ratio of pooled energies, so loud clicks weigh more here than in the percentages; 0 dB
    // means as much error as the clicks brought in.
    f.residualPauseDb = 10.0 * std::log10 (outPause / inPause);
    f.residualSpeechDb = 10.0 * std::log10 (outSpeech / inSpeech);
    // The floor keeps the logarithm finite when nothing outside the clicks changed.
    f.collateralDb = 10.0 * std::log10 (std::max (change, 1.0e-30) / voice);
}

void print (const std::string& name, const std::string& setting, const Figures& f)
{
    // The column order is the one described at the top of the file, residual over speech before
    // residual in pauses. The temporary juce::String lives until printf returns, so its pointer
    // stays valid.
    std::printf ("%s\t%s\t%.2f\t%s\t%.1f\t%d\t%d\t%.0f\t%.0f\t%.1f\t%.1f\t%.1f\n", name.c_str(), setting.c_str(), f.minutes,
                 f.countsPerMinute < 0.0 ? "-" : juce::String (f.countsPerMinute, 1).toRawUTF8(), f.eventsPerMinute,
                 f.changedSpots, f.editedSpots, f.fixedInPauses, f.fixedOverSpeech, f.residualSpeechDb, f.residualPauseDb, f.collateralDb);
}

// The de-clicker over the whole file in 512-sample blocks, followed by its latency of silence.
std::vector<float> declick (const Audio& a, float sensitivity, int& counted)
{
    // A new instance for each run, so neither the count nor the state of one file or sensitivity
    // reaches the next.
    DeClicker declicker;
    declicker.prepare (a.rate, 1);
    declicker.setSettings ({ .sensitivity = sensitivity });
    auto out = a.samples;
    // The added silence pushes the last input samples out of the delay; without it the end of the
    // voice would be missing from the output.
    out.resize (out.size() + DeClicker::kLatencySamples, 0.0f);
    for (size_t start = 0; start < out.size(); start += 512)
    {
        float* channel = out.data() + start;
        // Refers to the samples in out, so processing happens in place; the last block may be
        // shorter than 512.
        juce::AudioBuffer<float> view (&channel, 1, (int) std::min ((size_t) 512, out.size() - start));
        declicker.process (view);
    }
    counted = declicker.getClickCount();
    return out;
}

int measureMarlo (const juce::File& dir, const std::vector<float>& sensitivities)
{
    const auto clean = readWav (dir.getChildFile ("clean.wav")), clicked = readWav (dir.getChildFile ("clicked.wav"));
    const auto clicks = readClicks (dir);
    // The sizes must match because measureClicked reads both files at the same index.
    if (clean.samples.empty() || clicked.samples.size() != clean.samples.size() || clicks.empty())
        return 1;
    for (const auto s : sensitivities)
    {
        Figures f;
        int counted = 0, countedClicked = 0;
        const auto cleanOut = declick (clean, s, counted);
        const auto clickedOut = declick (clicked, s, countedClicked);
        measureClean (clean.samples, cleanOut, DeClicker::kLatencySamples, clean.rate, f);
        // Has to follow measureClean, which sets the minutes. The count comes from the voice
        // without added clicks; that of the clicked run goes unused.
        f.countsPerMinute = counted / f.minutes;
        measureClicked (clean.samples, clicked.samples, clickedOut, DeClicker::kLatencySamples, clicks, clean.rate, f);
        print ("marlo", juce::String (s, 2).toStdString(), f);
    }
    return 0;
}

int measurePeer (const juce::File& dir, const std::string& name, const juce::File& cleanOutFile, const juce::File& clickedOutFile)
{
    const auto clean = readWav (dir.getChildFile ("clean.wav")), clicked = readWav (dir.getChildFile ("clicked.wav"));
    const auto cleanOut = readWav (cleanOutFile), clickedOut = readWav (clickedOutFile);
    const auto clicks = readClicks (dir);
    // A shorter output would be read past its end at latency 0. The count stays at -1 because
    // another tool's is not known.
    if (clean.samples.empty() || cleanOut.samples.size() < clean.samples.size() || clickedOut.samples.size() < clean.samples.size())
    {
        std::fprintf (stderr, "marlo_declick_measure: %s: outputs missing or short\n", name.c_str());
        return 1;
    }
    Figures f;
    measureClean (clean.samples, cleanOut.samples, 0, clean.rate, f);
    measureClicked (clean.samples, clicked.samples, clickedOut.samples, 0, clicks, clean.rate, f);
    print (name, "-", f);
    return 0;
}
// Repair alone, at the true click positions: least-squares AR interpolation of
// [position - lead, position + length + tail) with a model fitted to a Hann window of
// windowMs of the clicked input before it; the LF part of the difference below keepHz kept.
int probeRepair (const juce::File& dir, int order, double windowMs, double keepHz, int lead, int tail)
{
    const auto clean = readWav (dir.getChildFile ("clean.wav")), clicked = readWav (dir.getChildFile ("clicked.wav"));
    const auto clicks = readClicks (dir);
    GapInterpolator interpolator;
    interpolator.prepare (400, 64);
    int fixedSpeech = 0, speech = 0, fixedPause = 0, pauses = 0;
    for (const auto& c : clicks)
    {
        // Lead and tail are in samples: a click of 48 with lead 8 and tail 16 gives a gap of 72.
        // The cap is the 400 passed to prepare.
        const auto from = c.position - lead, gap = std::min (400, c.length + lead + tail);
        const auto w = (int) (windowMs * 0.001 * clean.rate);
        std::vector<double> lags ((size_t) order + 1, 0.0), a ((size_t) order + 1), seg ((size_t) w);
        // The window ends just before the gap, so this click stays out of its own model; there
        // must be w samples before it.
        for (int n = 0; n < w; ++n)
            seg[(size_t) n] = clicked.samples[(size_t) (from - w + n)] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (n + 0.5) / w));
        for (int k = 0; k <= order; ++k)
            for (int n = k; n < w; ++n)
                lags[(size_t) k] += seg[(size_t) n] * seg[(size_t) (n - k)];
        // A slight lift of lag zero steadies the fit, and the absolute term keeps it above zero
        // when the window is silent.
        lags[0] = lags[0] * (1.0 + 1.0e-6) + 1.0e-12;
        LinearPrediction::fitModel (lags.data(), order, a.data());
        // Holds order samples of context on each side, with the gap starting at index order: order
        // 32 and gap 72 make 136.
        std::vector<float> around ((size_t) (2 * order + gap)), out ((size_t) gap);
        for (int n = 0; n < 2 * order + gap; ++n)
            around[(size_t) n] = clicked.samples[(size_t) (from - order + n)];
        interpolator.fill (a.data(), order, around.data(), gap, out.data());
        // With MAP set, the gap is filled a second time with a weight: its value times the mean
        // squared prediction error over the last half window, divided by the mean square of what
        // the first fill took out. A louder click therefore gets a smaller weight.
        if (std::getenv ("MAP"))
        {
            double errorPower = 0.0, gapPower = 0.0;
            for (int n = from - w / 2; n < from; ++n)
            {
                double e = 0.0;
                for (int k = 0; k <= order; ++k)
                    e += a[(size_t) k] * clicked.samples[(size_t) (n - k)];
                errorPower += e * e;
            }
            errorPower /= w / 2;
            for (int j = 0; j < gap; ++j)
                gapPower += std::pow (clicked.samples[(size_t) (from + j)] - out[(size_t) j], 2.0);
            gapPower /= gap;
            const auto weight = std::atof (std::getenv ("MAP")) * errorPower / gapPower;
            interpolator.fill (a.data(), order, around.data(), gap, out.data(), weight);
        }
        std::vector<double> removed ((size_t) gap), d ((size_t) gap);
        // d keeps the full difference for the projections below, while removed loses its low part
        // step by step.
        for (int j = 0; j < gap; ++j)
            removed[(size_t) j] = d[(size_t) j] = clicked.samples[(size_t) (from + j)] - out[(size_t) j];
        // Cosine k lies at k * rate / (2 * gap). For a gap of 72 at 48 kHz and keepHz 1000, K is
        // 4: 0, 333, 667 and 1000 Hz. A negative keepHz keeps nothing, and 0 keeps the mean.
        const auto K = keepHz < 0 ? 0 : 1 + (int) std::floor (2.0 * gap * keepHz / clean.rate);
        for (int k = 0; k < std::min (K, gap); ++k)
        {
            double dot = 0.0, norm = 0.0;
            for (int j = 0; j < gap; ++j)
            {
                const auto b = std::cos (juce::MathConstants<double>::pi * k * (j + 0.5) / gap);
                dot += b * d[(size_t) j];
                norm += b * b;
            }
            // What is taken out of removed stays in the audio. The cosines are orthogonal over the
            // gap, so their order does not matter.
            for (int j = 0; j < gap; ++j)
                removed[(size_t) j] -= dot / norm * std::cos (juce::MathConstants<double>::pi * k * (j + 0.5) / gap);
        }
        // A new copy for each click, so a repair is judged alone and never feeds the model of the
        // next.
        auto repaired = clicked.samples;
        for (int j = 0; j < gap; ++j)
            repaired[(size_t) (from + j)] -= (float) removed[(size_t) j];
        double added = 0.0, left = 0.0;
        // The same window and 10 dB limit as in measureClicked, so the two sets of counts can be
        // compared.
        const auto m = (int) (0.001 * clean.rate);
        for (int i = c.position - m; i < c.position + c.length + 2 * m; ++i)
        {
            const auto x = (double) clicked.samples[(size_t) i] - clean.samples[(size_t) i];
            const auto y = (double) repaired[(size_t) i] - clean.samples[(size_t) i];
            added += x * x;
            left += y * y;
        }
        (c.overSpeech ? fixedSpeech : fixedPause) += left <= 0.1 * added ? 1 : 0;
        (c.overSpeech ? speech : pauses) += 1;
    }
    std::printf ("fixed in pauses %d/%d, over speech %d/%d\n", fixedPause, pauses, fixedSpeech, speech);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto fileAt = [&] (size_t i) { return juce::File::getCurrentWorkingDirectory().getChildFile (args[i]); };
    // The two optional arguments are the lowest and highest click peak in dB.
    if ((args.size() == 3 || args.size() == 5) && args[0] == "make")
        return makeFixtures (fileAt (1), fileAt (2), args.size() == 5 ? std::stod (args[3]) : -26.0, args.size() == 5 ? std::stod (args[4]) : -14.0);
    if (args.size() >= 3 && args[0] == "marlo")
    {
        std::vector<float> sensitivities;
        for (size_t i = 2; i < args.size(); ++i)
            sensitivities.push_back (std::stof (args[i]));
        return measureMarlo (fileAt (1), sensitivities);
    }
    // After the folder come order, window in ms, keepHz, lead and tail, the last two in samples.
    if (args.size() == 7 && args[0] == "probe")
        return probeRepair (fileAt (1), std::stoi (args[2]), std::stod (args[3]), std::stod (args[4]), std::stoi (args[5]), std::stoi (args[6]));
    if (args.size() == 5 && args[0] == "peer")
        return measurePeer (fileAt (1), args[2], fileAt (3), fileAt (4));
    std::fprintf (stderr, "usage: marlo_declick_measure make VOICE.wav DIR | marlo DIR SENSITIVITY... | peer DIR NAME CLEAN_OUT CLICKED_OUT\n");
    // Wrong arguments exit with 2, failed runs with 1.
    return 2;
}
