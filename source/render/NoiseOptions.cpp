#include "render/NoiseOptions.h"
#include "processor/ProfileBytes.h"
#include "render/TemporaryOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// How far above the file's quietest room tone a window may be before it holds more than
// room tone: speech stands 20 to 40 dB above the room, a second take of the same room within a few.
constexpr double kSpeechMarginDb = 10.0;

juce::String secondsText (double seconds) { return juce::String (seconds, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }

double rmsDbOf (const juce::AudioBuffer<float>& audio)
{
    double squares = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            squares += (double) audio.getSample (c, i) * audio.getSample (c, i);
    const auto count = (double) audio.getNumChannels() * audio.getNumSamples();
    return count > 0 && squares > 0.0 ? 10.0 * std::log10 (squares / count) : -300.0;
}
// The level of the file's quiet parts: the 10th percentile of its 50 ms frames' RMS,
// digital silence (edited pauses, at or below -90 dBFS) left out. Nothing for a file
// without any sound.
std::optional<double> quietPartsDb (juce::AudioFormatReader& reader)
{
    const auto frame = std::max (1, (int) std::lround (0.05 * reader.sampleRate));
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, frame);
    std::vector<float> levels;
    for (juce::int64 at = 0; at + frame <= reader.lengthInSamples; at += frame)
    {
        if (! reader.read (&buffer, 0, frame, at, true, reader.numChannels > 1))
            break;
        if (const auto db = rmsDbOf (buffer); db > -90.0)
            levels.push_back ((float) db);
    }
    if (levels.empty())
        return std::nullopt;
    const auto tenth = levels.begin() + (std::ptrdiff_t) (levels.size() / 10);
    std::nth_element (levels.begin(), tenth, levels.end());
    return *tenth;
}
} // namespace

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
    const auto last = std::min ((juce::int64) std::llround (endSeconds * rate), reader.lengthInSamples);
    if (! (startSeconds >= 0.0) || ! (endSeconds > startSeconds))
    {
        error = "--learn-noise needs START:END seconds with 0 <= START < END";
        return false;
    }
    if (first >= last) // a window that reaches past the end is clipped to it; one that starts past it has nothing
    {
        error = "--learn-noise " + secondsText (startSeconds) + ":" + secondsText (endSeconds)
              + " starts past the end of the input (" + secondsText ((double) reader.lengthInSamples / rate) + " s long)";
        return false;
    }
    if (last - first > (juce::int64) std::numeric_limits<int>::max() / 2)
    {
        error = "--learn-noise range is too long";
        return false;
    }

    const auto length = (int) (last - first);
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

juce::StringArray windowWarnings (juce::AudioFormatReader& reader, double startSeconds, double endSeconds)
{
    juce::StringArray warnings;
    const auto range = "--learn-noise " + secondsText (startSeconds) + ":" + secondsText (endSeconds);
    const auto duration = (double) reader.lengthInSamples / reader.sampleRate;
    if (endSeconds > duration)
        warnings.add (range + " reaches past the end of the input (" + secondsText (duration) + " s long): learned from "
                      + secondsText (startSeconds) + " to " + secondsText (duration) + " s");

    const auto first = (juce::int64) std::llround (startSeconds * reader.sampleRate);
    const auto last = std::min ((juce::int64) std::llround (endSeconds * reader.sampleRate), reader.lengthInSamples);
    const auto length = (int) std::min<juce::int64> (last - first, 1 << 26);
    juce::AudioBuffer<float> window ((int) reader.numChannels, std::max (0, length));
    if (length <= 0 || ! reader.read (&window, 0, length, first, true, reader.numChannels > 1))
        return warnings;
    const auto windowDb = rmsDbOf (window);
    const auto quietDb = quietPartsDb (reader);
    if (quietDb.has_value() && windowDb > *quietDb + kSpeechMarginDb)
        warnings.add (range + ": the window is " + juce::String (juce::roundToInt (windowDb - *quietDb))
                      + " dB louder than the file's quiet parts (" + juce::String (*quietDb, 1)
                      + " dBFS): it holds speech, which the denoiser now removes as noise; learn from a pause, or "
                        "use --learn-noise auto");
    return warnings;
}

bool saveProfile (MarloProcessor& processor, const juce::File& file, juce::String& error)
{
    if (processor.getProfileForEditor().empty())
    {
        error = "--save-noise-profile: there is no noise profile to save";
        return false;
    }
    // Through a locked temporary beside it, as the renders are: a run killed midway leaves the
    // old profile whole, and the next run knows the temporary for a dead run's.
    const auto target = MarloProcessor::noiseProfileFileFor (file);
    const auto data = ProfileBytes::toLittleEndian (processor.getProfileForEditor());
    TemporaryOutput temporary (target);
    if (! temporary.isOpen() || ! temporary.write (data.getData(), data.getSize()) || ! temporary.moveIntoPlace())
    {
        error = target.getFullPathName() + ": cannot write the noise profile";
        return false;
    }
    return true;
}
} // namespace NoiseOptions
