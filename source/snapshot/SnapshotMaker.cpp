#include "snapshot/SnapshotMaker.h"

#include "editor/MarloEditor.h"
#include "processor/PluginProcessor.h"
#include "render/NoiseOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// A host that plays from the start.
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        return info;
    }
    juce::int64 position = 0;
};

bool writePng (const juce::Image& image, const juce::File& target, juce::String& error)
{
    // Written beside the target and moved over it, so a failed write leaves no partial picture.
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.failedToOpen() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        {
            error = target.getFullPathName() + ": cannot write here";
            return false;
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = target.getFullPathName() + ": cannot write here";
        return false;
    }
    return true;
}
} // namespace

namespace SnapshotMaker
{
bool feedAudio (MarloProcessor& processor, juce::AudioFormatReader& reader, const std::function<void()>& tick,
                juce::String& error)
{
    const int channels = (int) reader.numChannels;
    if (channels < 1 || channels > 2)
    {
        error = "the feed has " + juce::String (channels) + " channels; only mono and stereo files are supported";
        return false;
    }
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
    {
        error = "the processor refused the feed's channel layout";
        return false;
    }

    constexpr int block = 512;
    PlayingHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (reader.sampleRate, block); // as a host does before preparing
    processor.prepareToPlay (reader.sampleRate, block);

    const auto samplesPerTick = juce::jmax (1.0, reader.sampleRate / 30.0);
    double nextTick = samplesPerTick;
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (juce::int64 done = 0; done < reader.lengthInSamples;)
    {
        const auto count = (int) juce::jmin<juce::int64> (block, reader.lengthInSamples - done);
        buffer.setSize (channels, count, false, false, true);
        if (! reader.read (&buffer, 0, count, done, true, true))
        {
            error = "the feed could not be read at sample " + juce::String (done);
            return false;
        }
        processor.processBlock (buffer, midi);
        done += count;
        playHead.position = done;
        while ((double) done >= nextTick)
        {
            tick();
            nextTick += samplesPerTick;
        }
    }
    processor.setPlayHead (nullptr);
    return true;
}

void openOverlay (MarloEditor& editor, const juce::String& overlay)
{
    using State = UpdateModalOverlay::State;
    if (overlay == "presets")
        editor.togglePresetBrowser();
    else if (overlay == "settings")
        editor.toggleSettings();
    else if (overlay == "about")
        editor.openAbout();
    else if (overlay == "update-checking")
        editor.showUpdateDialog (State::Checking, {}, {});
    else if (overlay == "update-current")
        editor.showUpdateDialog (State::UpToDate, {}, {});
    else if (overlay == "update-available")
        editor.showUpdateDialog (State::UpdateAvailable, "3.10.0", {});
    else if (overlay == "update-failed")
        editor.showUpdateDialog (State::Failed, {}, {});
}

juce::String run (const SnapshotOptions& options)
{
    MarloProcessor processor;
    juce::String error;
    if (! options.setup.applyParameters (processor, error))
        return error;
    if (options.setup.noiseProfile != juce::File() && ! NoiseOptions::loadProfile (processor, options.setup.noiseProfile, error))
        return error;

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (options.feed != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        reader.reset (formats.createReaderFor (options.feed));
        if (reader == nullptr)
            return options.feed.getFullPathName() + ": not an audio file that can be read";
    }
    else
        processor.prepareToPlay (48000.0, 512);

    auto editor = std::make_unique<MarloEditor> (processor);
    if (options.size.has_value())
        editor->setSize (options.size->x, options.size->y);
    editor->setFineTuneView (options.fineTuneView);

    if (reader != nullptr && ! feedAudio (
            processor, *reader, [&editor] { editor->timerCallback(); }, error))
    {
        processor.editorBeingDeleted (editor.get());
        return options.feed.getFullPathName() + ": " + error;
    }
    editor->timerCallback();
    openOverlay (*editor, options.overlay);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, options.scale);
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    // The window's own daily check goes to the closed local root: let it end before
    // the runtime does.
    for (int waited = 0; processor.updateChecker.isBusy() && waited < 8000; waited += 10)
        juce::Thread::sleep (10);

    if (! writePng (image, options.output, error))
        return error;
    return {};
}
} // namespace SnapshotMaker
