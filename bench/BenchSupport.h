#pragma once

#include "BenchCounters.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <ctime>
#include <vector>

namespace bench
{
// CPU time of the calling thread: on a shared machine it leaves out the time other processes take.
inline double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Voice-like stereo programme: a 140 Hz buzz with harmonics and hiss in 4 Hz
// syllables, a pause every 1.5 s, room noise under it and a click every 0.7 s.
inline juce::AudioBuffer<float> makeVoiceProgramme (double rate, double seconds)
{
    const auto n = (int) (rate * seconds);
    juce::AudioBuffer<float> v (2, n);
    juce::Random random (3);
    const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / rate;
        const auto inPause = std::fmod (t, 1.5) > 1.1;
        const auto syllable = inPause ? 0.0 : std::pow (std::sin (juce::MathConstants<double>::pi * std::fmod (4.0 * t, 1.0)), 2.0);
        const auto buzz = 0.5 * std::sin (twoPi * 140.0 * t) + 0.3 * std::sin (twoPi * 280.0 * t) + 0.15 * std::sin (twoPi * 2600.0 * t);
        const auto hiss = (random.nextFloat() - 0.5f) * (std::fmod (t, 0.75) > 0.6 ? 0.3 : 0.02);
        auto x = 0.25 * syllable * (buzz + hiss) + 0.0015 * (random.nextFloat() - 0.5f);
        if (i % (int) (0.7 * rate) == 50)
            x += 0.4;
        v.setSample (0, i, (float) x);
        v.setSample (1, i, (float) (0.93 * x + 0.0008 * (random.nextFloat() - 0.5f)));
    }
    return v;
}

inline void setParameter (MarloProcessor& processor, const juce::String& id, float plainValue)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->getParameterID() == id)
            withId->setValueNotifyingHost (withId->convertTo0to1 (plainValue));
}

// Every module on, a flat room-noise profile installed and taken by the audio side.
inline void switchEveryModuleOn (MarloProcessor& processor, int blockSize)
{
    for (auto* id : { "masterActive", "declickOn", "denoiseOn", "eqOn", "eqClean", "eqDeMud", "eqPresence", "eqAir", "auto",
                      "gateOn", "deessOn", "outputOn" })
        setParameter (processor, id, 1.0f);
    setParameter (processor, "monoCheck", 0.0f);
    processor.installNoiseProfile (std::vector<float> (2048, 1.0e-7f));
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        silence.clear();
        processor.processBlock (silence, midi);
    }
}
} // namespace bench
