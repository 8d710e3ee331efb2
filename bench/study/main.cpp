#include "LevellingStudy.h"

#include <cstdio>

// marlo_study: the measurements behind bench/levelling_study.sh, printed as tables.
//   marlo_study step VOICE.wav...        a level drop and a rise at a phrase start
//   marlo_study sag VOICE.wav...         quiet voices, as recorded and with their micro-pauses closed
//   marlo_study close VOICE.wav OUT.wav  the voice with its micro-pauses closed
// Voices: mono 32-bit float WAV at 48 kHz, phrases separated by digital silence.
namespace
{
using namespace Study;

// A voice as recorded and with its micro-pauses closed; empty when the file cannot be read.
std::pair<Signal, Signal> readVoice (const juce::String& name)
{
    auto recorded = readMono (juce::File::getCurrentWorkingDirectory().getChildFile (name));
    auto closed = recorded.empty() ? Signal() : closeMicroPauses (recorded);
    return { std::move (recorded), std::move (closed) };
}

juce::String voiceName (const juce::String& file) { return juce::File (file).getFileNameWithoutExtension(); }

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
                const auto first = drop > 0.0 ? -12.0 : -12.0 + drop;
                const auto f = LevellingStudy::step (voice, first, drop);
                std::printf ("| %s%s | %.0f LUFS | %+.0f LU (%.1f dBFS RMS) | %.1f (%.1f) | %.1f | %+.1f | %.1f | %+.1f |\n",
                             voiceName (name).toRawUTF8(), which, first, -drop, f.secondPartRmsDb,
                             f.recoverySeconds, f.recoverySpeechSeconds, f.worstAfterRecoveryLu, f.firstPhrasesLu,
                             f.shortTermWithin1LuSeconds, f.shortTermPeakOverTargetLu);
                std::fflush (stdout);
            }
    }
    return 0;
}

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
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: marlo_study step|sag VOICE.wav... | close VOICE.wav OUT.wav\n");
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
