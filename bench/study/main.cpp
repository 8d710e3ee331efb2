/*
 * Picks one job by the first command-line argument and runs it on the arguments after it. The
 * table commands load each voice in turn, pass it to a study or to render, and print one Markdown
 * row per case. A voice that cannot be read ends a table with exit code 1, after the rows already
 * printed. The remaining commands write WAV files and print no table. Too few arguments or an
 * unmatched command give exit code 2.
 */
#include "DenoiseStudy.h"
#include "LevellingStudy.h"

#include <cstdio>

// marlo_study: the measurements behind bench/levelling_study.sh, printed as tables.
//   marlo_study step VOICE.wav...        a level drop and a rise at a phrase start
//   marlo_study sag VOICE.wav...         quiet voices, as recorded and with their micro-pauses closed
//   marlo_study close VOICE.wav OUT.wav  the voice with its micro-pauses closed
//   marlo_study denoise VOICE.wav...     noise under speech: Marlo's denoiser, the ideal Wiener gain, ffmpeg's afftdn
//   marlo_study denoise-quick VOICE.wav...  Marlo's rows at the default depth only
//   marlo_study denoised VOICE.wav IN.wav OUT.wav [SNR]  a take over the fan (38 dB under the speech) and Marlo's output of it
//   marlo_study makeup VOICE.wav...      the levelling compressor's make-up over time, in each level mode
// Voices: mono 32-bit float WAV at 48 kHz, phrases separated by digital silence.
namespace
{
using namespace Study;

// A voice as recorded and with its micro-pauses closed; empty when the file cannot be read.
std::pair<Signal, Signal> readVoice (const juce::String& name)
{
    // getChildFile returns an absolute path as it is, so names may be relative to the working
    // directory or absolute.
    auto recorded = readMono (juce::File::getCurrentWorkingDirectory().getChildFile (name));
    auto closed = recorded.empty() ? Signal() : closeMicroPauses (recorded);
    return { std::move (recorded), std::move (closed) };
}

juce::String voiceName (const juce::String& file) { return juce::File (file).getFileNameWithoutExtension(); }

// Ten rows per voice: five level changes on the recording, then the same five with the
// micro-pauses closed.
int stepTable (const juce::StringArray& voices)
{
    std::printf ("| voice | first part | second part | recovery (s, of speech) | worst 1 s window after (LU) | first phrases (LU) | short-term within 1 LU (s) | short-term peak over target (LU) |\n");
    std::printf ("|---|---|---|---|---|---|---|---|\n");
    for (const auto& name : voices)
    {
        const auto [recorded, closed] = readVoice (name);
        if (recorded.empty())
            return 1;
        for (const auto* which : { "", ", micro-pauses closed" })
            for (const auto drop : { 10.0, 15.0, 20.0, -10.0, -20.0 })
            {
                const auto& voice = juce::String (which).isEmpty() ? recorded : closed;
                // Keeps the louder part at -12 in both directions: a drop of 10 goes from -12 to
                // -22, a drop of -10 starts at -22 and rises to -12. The row prints -drop, so a
                // fall shows as negative.
                const auto first = drop > 0.0 ? -12.0 : -12.0 + drop;
                const auto f = LevellingStudy::step (voice, first, drop);
                std::printf ("| %s%s | %.0f LUFS | %+.0f LU (%.1f dBFS RMS) | %.1f (%.1f) | %.1f | %+.1f | %.1f | %+.1f |\n",
                             voiceName (name).toRawUTF8(), which, first, -drop, f.secondPartRmsDb,
                             f.recoverySeconds, f.recoverySpeechSeconds, f.worstAfterRecoveryLu, f.firstPhrasesLu,
                             f.shortTermWithin1LuSeconds, f.shortTermPeakOverTargetLu);
                // Output to a pipe or file is buffered in large pieces; flushing here shows each
                // row as soon as its render is done.
                std::fflush (stdout);
            }
    }
    return 0;
}

// A depth of 0 marks a method that has no such setting, and its cell stays blank.
void printDenoiseRow (const juce::String& voice, const char* noise, const juce::String& method, float depth,
                      const DenoiseStudy::Figures& f)
{
    // The temporary strings behind the toRawUTF8 pointers live until this whole call ends. A
    // pointer moved out into a variable before the call would dangle.
    std::printf ("| %s | %s | %s | %s | %.1f | %+.2f | %+.2f | %+.2f | %+.2f | %.1f | %.2f | %.2f | %+.1f / %+.1f / %+.1f |\n",
                 voice.toRawUTF8(), noise, method.toRawUTF8(), depth > 0.0f ? juce::String (depth, 2).toRawUTF8() : "",
                 f.inputSnrDb, f.snrGainDb(), f.bandSnrGainDb(), f.speechLevelDb, f.noiseUnderSpeechDb, f.pauseDepthDb,
                 f.kurtosisRatioPauses, f.kurtosisRatioSpeech, f.lowNoiseDb, f.midNoiseDb, f.highNoiseDb);
    std::fflush (stdout);
}

// Each voice gets four takes, two noises at two SNRs. A quick run prints one row per take, 4 per
// voice. A full run prints six rows for a 38 dB take and three for a 20 dB one, 18 per voice.
int denoiseTable (const juce::StringArray& voices, bool quick)
{
    using NoiseUnderSpeech::Noise;
    std::printf ("| voice | noise | method | depth | SNR in (dB) | SNR gain | SNR gain 0.1-7 kHz | speech level | noise under speech | pause depth (dB) | kurtosis ratio, pauses | kurtosis ratio, speech | noise under speech < 0.3 / 0.3-4 / > 4 kHz (dB) |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    // createTempFile only chooses an unused name, so the directory still has to be made. It is
    // handed to the afftdn runs as their working place and deleted after the last voice.
    const auto work = juce::File::createTempFile ("marlo-denoise-study");
    work.createDirectory();
    for (const auto& name : voices)
    {
        const auto voice = readMono (juce::File::getCurrentWorkingDirectory().getChildFile (name));
        if (voice.empty())
            return 1;
        for (const auto noise : { Noise::pinkRoomTone, Noise::fanAndHum })
            for (const auto snr : { 38.0, 20.0 })
            {
                const auto take = DenoiseStudy::makeTake (voice, noise, snr);
                // Fills in the voice and noise columns that the rows of one take share. It
                // captures by reference, so it must not outlive this pass of the loop.
                auto row = [&] (const juce::String& method, float depth, const DenoiseStudy::Figures& f) {
                    printDenoiseRow (voiceName (name), NoiseUnderSpeech::noiseName (noise), method, depth, f);
                };
                for (const auto depth : { 0.4f, 0.6f })
                    if (! quick || depth == 0.4f)
                        row ("Marlo", depth, NoiseUnderSpeech::marlo (take, depth));
                if (quick)
                    continue;
                row ("ideal Wiener gain", 0.4f, NoiseUnderSpeech::idealWiener (take, 0.4f));
                // The rows by inversion are made at the 38 dB SNR only; this compares with the
                // literal in the loop's list.
                if (snr == 38.0)
                {
                    row ("Marlo, by inversion", 0.4f, DenoiseStudy::marloByInversion (take, 0.4f));
                    for (const auto* options : { "nr=12.7", "nr=20" })
                        row (juce::String ("afftdn ") + options + ", by inversion", 0.0f, DenoiseStudy::afftdn (take, options, work));
                }
            }
    }
    work.deleteRecursively();
    return 0;
}

// Ten rows per voice, five phrase levels for each of the two versions. In the out - in column a
// positive figure means the output's loudness range is wider than the input's.
int sagTable (const juce::StringArray& voices)
{
    std::printf ("| voice | phrases at (dBFS RMS) | input range (LU) | output range (LU) | out - in (LU) | 400 ms blocks > 3 dB low | worst block (dB) | output (LUFS) |\n");
    std::printf ("|---|---|---|---|---|---|---|---|\n");
    for (const auto& name : voices)
    {
        const auto [recorded, closed] = readVoice (name);
        if (recorded.empty())
            return 1;
        for (const auto* which : { "as recorded", "micro-pauses closed" })
            for (const auto level : { -20.0, -25.0, -32.0, -38.0, -45.0 })
            {
                // The label also selects the signal: rewording "as recorded" in the list alone
                // would send each row to the closed version.
                const auto f = LevellingStudy::sag (juce::String (which) == "as recorded" ? recorded : closed, level);
                std::printf ("| %s, %s | %.0f | %.1f | %.1f | %+.1f | %.1f %% | %.1f | %.2f |\n",
                             voiceName (name).toRawUTF8(), which, level, f.inputRangeLu,
                             f.outputRangeLu, f.outputRangeLu - f.inputRangeLu, f.blocksMoreThan3DbLowPct, f.worstBlockDb,
                             f.outputLufs);
                std::fflush (stdout);
            }
    }
    return 0;
}
// The make-up each cell of a mode's render gets: its course every 5 s, its range after the
// first 10 s, and its fastest move over any second.
int makeupTable (const juce::StringArray& voices)
{
    std::printf ("| voice | mode | make-up at 0.5 s | 5 s | 10 s | 20 s | 40 s | 60 s | end | range after 10 s (dB) | fastest move (dB/s) | output (LUFS) |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& name : voices)
    {
        const auto voice = readMono (juce::File::getCurrentWorkingDirectory().getChildFile (name));
        if (voice.empty())
            return 1;
        for (const auto* modeName : { "ACX", "PODCAST", "COMMERCIAL", "PROMO" })
        {
            // The position in this list is the number render casts to LevelMode, so PODCAST gives
            // 1 and the order has to follow the enum's. A name not found would give -1, which
            // render takes as no preset at all.
            const auto mode = juce::StringArray { "ACX", "PODCAST", "COMMERCIAL", "PROMO" }.indexOf (modeName);
            std::vector<float> makeup; // one per 512-sample block
            // Called once after each block, so entry i is the make-up in force when block i had
            // been processed. The latency padding adds entries too, and these times are not
            // shifted by the latency as y is.
            const auto y = render (voice, mode, {}, {}, [&] (const MarloProcessor& p, size_t) {
                makeup.push_back (p.getLeveller().getCompressorSettings().makeupDb);
            });
            const auto blocksPerSecond = kRate / 512.0;
            auto at = [&] (double seconds) {
                // 48000 / 512 is 93.75 blocks a second, so 5 s reads entry 468. Times past the end
                // read the last entry: a 30 s voice shows its final make-up under 40 s and 60 s.
                // The voice is not empty here, so there is at least one entry and size() - 1
                // cannot wrap.
                const auto i = std::min (makeup.size() - 1, (size_t) (seconds * blocksPerSecond));
                return makeup[i];
            };
            const auto settled = (size_t) (10.0 * blocksPerSecond);
            // Starting values outside the make-up's 0 to 18 dB, so the first settled entry
            // replaces both. With no entry past the first 937 they stay and print as 100.00 ..
            // -100.00.
            float low = 100.0f, high = -100.0f, fastest = 0.0f;
            for (size_t i = 0; i < makeup.size(); ++i)
            {
                if (i >= settled)
                {
                    low = std::min (low, makeup[i]);
                    high = std::max (high, makeup[i]);
                }
                // Truncated to 93 blocks, about 0.99 s, so the difference reads as dB per second.
                // Unlike the range, it also covers the first 10 s.
                const auto second = (size_t) blocksPerSecond;
                if (i >= second)
                    fastest = std::max (fastest, std::abs (makeup[i] - makeup[i - second]));
            }
            // The voice's own length, without the padding render adds for the latency.
            const auto end = (double) voice.size() / kRate;
            std::printf ("| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f .. %.2f | %.2f | %.2f |\n",
                         voiceName (name).toRawUTF8(), modeName, at (0.5), at (5.0), at (10.0), at (20.0), at (40.0),
                         at (60.0), at (end), low, high, fastest, measure (y, 0, y.size()).integratedLufs);
            std::fflush (stdout);
        }
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Starts JUCE's message manager before a processor is made and shuts it down when main
    // returns, after the objects local to the commands are gone. It has to stay the first thing in
    // main.
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: marlo_study step|sag|denoise VOICE.wav... | close VOICE.wav OUT.wav | denoised VOICE.wav IN.wav OUT.wav [SNR]\n");
        return 2;
    }
    const juce::String command (argv[1]);
    juce::StringArray files;
    for (int i = 2; i < argc; ++i)
        files.add (argv[i]);
    if (command == "step")
        return stepTable (files);
    if (command == "sag")
        return sagTable (files);
    if (command == "makeup")
        return makeupTable (files);
    if (command == "denoise")
        return denoiseTable (files, false);
    if (command == "denoise-quick")
        return denoiseTable (files, true);
    // The file count is part of the match here and in the commands below, so a wrong count falls
    // through to the message at the end.
    if (command == "denoised" && files.size() >= 3)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // getDoubleValue gives 0 for text that is not a number, which asks for a 0 dB SNR.
        const auto snr = files.size() > 3 ? files[3].getDoubleValue() : 38.0;
        const auto take = DenoiseStudy::makeTake (readMono (cwd.getChildFile (files[0])), NoiseUnderSpeech::Noise::fanAndHum, snr);
        Signal out;
        // Called for the processed signal it leaves in `out`; the figures it returns are dropped.
        NoiseUnderSpeech::marlo (take, 0.4f, &out);
        writeMono (cwd.getChildFile (files[1]), NoiseUnderSpeech::sum (take));
        writeMono (cwd.getChildFile (files[2]), out);
        return 0;
    }
    // Takes the voice, the output file and the drop in that order, and writes the step signal
    // itself instead of measuring it. The first part stays at -12 whatever the sign of the drop,
    // unlike in stepTable.
    if (command == "stepfile" && files.size() == 3)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        writeMono (cwd.getChildFile (files[1]), LevellingStudy::stepProgramme (readMono (cwd.getChildFile (files[0])), -12.0, files[2].getDoubleValue()));
        return 0;
    }
    if (command == "close" && files.size() == 2)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        writeMono (cwd.getChildFile (files[1]), closeMicroPauses (readMono (cwd.getChildFile (files[0]))));
        return 0;
    }
    std::fprintf (stderr, "marlo_study: unknown command %s\n", argv[1]);
    return 2;
}
