/*
 * Loads, learns and saves the noise profile held by the processor, turning each failure into a
 * message for the user. Each function returns false with `error` set when the processor or the
 * reader reports a problem. Learning copies the chosen range into memory and hands it to the
 * processor in one call.
 */
#include "render/NoiseOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NoiseOptions
{
bool loadProfile (MarloProcessor& processor, const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName();
    switch (processor.loadNoiseProfile (file))
    {
        case MarloProcessor::NoiseFileResult::loaded:
            return true;
        case MarloProcessor::NoiseFileResult::unreadable:
            error = name + ": no such noise profile, or not readable";
            return false;
        case MarloProcessor::NoiseFileResult::wrongSize:
            error = name + ": not a noise profile (a .mrlnoise file holds exactly 8192 bytes)";
            return false;
        case MarloProcessor::NoiseFileResult::badValues:
            error = name + ": noise profile holds invalid values (NaN, infinite or negative)";
            return false;
    }
    return false;
}

bool learnFromRange (MarloProcessor& processor, juce::AudioFormatReader& reader, double startSeconds,
                     double endSeconds, float& learnedFloorDb, juce::String& error)
{
    const auto rate = reader.sampleRate;
    const auto first = (juce::int64) std::llround (startSeconds * rate);
    // An end past the file is cut to its length. At 48 kHz, 1.0 to 2.5 s gives samples 48000 up to
    // but not including 120000.
    const auto last = std::min ((juce::int64) std::llround (endSeconds * rate), reader.lengthInSamples);
    // The negated comparisons also refuse NaN, and `first >= last` catches a range that rounds to
    // nothing or starts past the end.
    if (! (startSeconds >= 0.0) || ! (endSeconds > startSeconds) || first >= last)
    {
        error = "--learn-noise needs START:END seconds with 0 <= START < END inside the input";
        return false;
    }
    // The length has to fit the int that AudioBuffer takes; this limit is about 6.2 hours at 48
    // kHz.
    if (last - first > (juce::int64) std::numeric_limits<int>::max() / 2)
    {
        error = "--learn-noise range is too long";
        return false;
    }

    const auto length = (int) (last - first);
    // The buffer follows the processor's input layout, not the file's channel count.
    const auto channels = std::max (1, processor.getTotalNumInputChannels());
    juce::AudioBuffer<float> audio (channels, length);
    if (! reader.read (&audio, 0, length, first, true, channels > 1))
    {
        error = "cannot read the input for --learn-noise";
        return false;
    }

    // The room tone runs through the processor's chain on this thread while the denoiser
    // learns; the learning's undo step switches the denoiser on at the suggested depth.
    const auto state = processor.learnNoiseFrom (audio);
    if (state != NoiseCaptureState::Ready)
    {
        error = state == NoiseCaptureState::Silent ? "--learn-noise: the range holds no audible noise"
                                                   : "--learn-noise: the range is too short to learn from";
        return false;
    }
    learnedFloorDb = processor.noiseLearning.profileFloorDb();
    return true;
}

bool saveProfile (MarloProcessor& processor, const juce::File& file, juce::String& error)
{
    if (processor.getProfileForEditor().empty())
    {
        error = "--save-noise-profile: there is no noise profile to save";
        return false;
    }
    if (! processor.saveNoiseProfile (file))
    {
        // Names the path that noiseProfileFileFor() derives, which need not equal the one passed
        // in.
        error = MarloProcessor::noiseProfileFileFor (file).getFullPathName() + ": cannot write the noise profile";
        return false;
    }
    return true;
}
} // namespace NoiseOptions
