#include "snapshot/SnapshotMaker.h"

#include "editor/MarloEditor.h"
#include "processor/PluginProcessor.h"
#include "render/NoiseOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <random>

namespace
{
// A host that plays from the start.
class PlayingHead : public juce::AudioPlayHead
{
public:
    // Gives the start of the block about to be processed, because feedAudio moves position on only
    // after processBlock has returned.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        return info;
    }
    juce::int64 position = 0;
};

// The home folder, and with it the per-user settings and presets folder JUCE finds there,
// pointed at a fresh temporary folder while it lives, so the presets a picture needs are
// saved there and the user's own are neither read nor changed.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* previous = std::getenv ("HOME"))
            before = juce::String::fromUTF8 (previous);
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        if (before.has_value())
            ::setenv ("HOME", before->toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
        folder.deleteRecursively();
    }

private:
    juce::File folder { juce::File::createTempFile ("marlo-snapshot-home") };
    std::optional<juce::String> before;
};

// Steady room tone (white noise at -50 dBFS RMS) through the processor for `seconds`, the
// editor's refresh ticking every 1/30 s of it, as a capture hears it.
void feedRoomTone (MarloProcessor& processor, double seconds, const std::function<void()>& tick)
{
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    const int channels = juce::jmax (1, processor.getTotalNumInputChannels());
    constexpr int block = 512;
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::minstd_rand noise (31);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const float peak = std::pow (10.0f, -50.0f / 20.0f) * std::sqrt (3.0f);
    const auto samplesPerTick = rate / 30.0;
    double nextTick = samplesPerTick;
    for (juce::int64 done = 0; done < (juce::int64) (seconds * rate); done += block)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, peak * uniform (noise));
        processor.processBlock (buffer, midi);
        for (; (double) (done + block) >= nextTick; nextTick += samplesPerTick)
            tick();
    }
}

// A noise capture as a user makes it: press, room tone; for a finished one, press again
// after 3 s and let the audio thread and the processor finish the profile.
void runCapture (MarloProcessor& processor, MarloEditor& editor, bool finished)
{
    auto& capture = editor.denoiseCard().captureButton;
    const auto tick = [&editor] { editor.timerCallback(); };
    capture.onClick();
    feedRoomTone (processor, finished ? 3.0 : 1.5, tick);
    if (! finished)
        return;
    capture.onClick();
    feedRoomTone (processor, 0.25, tick);
    processor.handleUpdateNowIfNeeded(); // the learned profile's switch and depth, as the message loop would
    feedRoomTone (processor, 0.1, tick);
}

// Drawn when the window is: every component on its way up to the window is visible. on the way up to the window is visible.
bool shownIn (const juce::Component& root, const juce::Component& c)
{
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

// The control a --hover names: a visible control of that parameter with a tip of its own
// (the de-ess pad drags the amount too, but has none), else a button with that text
// (case ignored).
juce::Component* controlNamed (MarloEditor& editor, const juce::String& name)
{
    juce::Component* byText = nullptr;
    auto hasTip = [] (juce::Component& c) {
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr && client->getTooltip().isNotEmpty();
    };
    std::function<juce::Component*(juce::Component&)> search = [&] (juce::Component& c) -> juce::Component* {
        for (auto* child : c.getChildren())
        {
            if (! shownIn (editor, *child) || child->getBounds().isEmpty())
                continue;
            if (auto* control = dynamic_cast<ParameterControl*> (child); control != nullptr && hasTip (*child))
                for (auto* p : control->getMenuParameters())
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                        ranged != nullptr && ranged->getParameterID() == name)
                        return child;
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && byText == nullptr && button->getButtonText().equalsIgnoreCase (name))
                byText = child;
            if (auto* found = search (*child))
                return found;
        }
        return nullptr;
    };
    if (auto* found = search (editor))
        return found;
    return byText;
}

// Rests the pointer on the control until its tip shows, as the refresh does once a tick.
bool showHoverTip (MarloEditor& editor, const juce::String& name, juce::String& error)
{
    auto* control = controlNamed (editor, name);
    FloatingTooltipOverlay* tips = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* overlay = dynamic_cast<FloatingTooltipOverlay*> (child))
            tips = overlay;
    if (control == nullptr || tips == nullptr)
    {
        error = "--hover " + name + ": no control of that parameter or with that text shows in this view";
        return false;
    }
    const auto centre = editor.getLocalArea (control, control->getLocalBounds()).getCentre();
    for (int tick = 0; tick < 20; ++tick)
        tips->updateForTarget (FloatingTooltipOverlay::rootFor (editor, true, false), centre);
    if (tips->shownText.isEmpty())
    {
        error = "--hover " + name + ": that control has no hover tip";
        return false;
    }
    return true;
}

// The dialog is a window of its own, which JUCE opens on the X display as soon as it is
// made; a bare server (xvfb-run) has no window manager, whose atoms JUCE only looks up,
// so they are interned here as one would, on a connection kept open. Xlib is loaded at run
// time, as JUCE loads it.
} // namespace

namespace SnapshotMaker
{
bool displayWithWindowManagerAtoms()
{
    // The connection stays open (and reachable) for the program's life, so the server
    // keeps the atoms.
    static void* const display = []() -> void* {
        const char* name = std::getenv ("DISPLAY");
        auto* xlib = name != nullptr && *name != 0 ? dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL) : nullptr;
        if (xlib == nullptr)
            return nullptr;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto open = (OpenDisplay) dlsym (xlib, "XOpenDisplay");
        auto intern = (InternAtom) dlsym (xlib, "XInternAtom");
        void* d = open != nullptr && intern != nullptr ? open (nullptr) : nullptr;
        if (d != nullptr)
            for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                intern (d, atom, 0);
        return d;
    }();
    return display != nullptr;
}
} // namespace SnapshotMaker

namespace
{
// The save-preset dialog over the window: the editor opens it on the desktop, where an
// off-screen picture cannot see it, so the same dialog is drawn as a child of the window.
std::unique_ptr<juce::Component> showSavePresetDialog (MarloEditor& editor, juce::String& error)
{
    if (! SnapshotMaker::displayWithWindowManagerAtoms())
    {
        error = "--dialog save-preset: the dialog is a window of its own and needs an X display (run under xvfb-run)";
        return {};
    }
    std::unique_ptr<juce::Component> dialog = editor.makeSavePresetDialog();
    dialog->removeFromDesktop();
    editor.addAndMakeVisible (*dialog);
    dialog->setCentrePosition (editor.getLocalBounds().getCentre());
    return dialog;
}

// Both ways to fail give the same message. The temporary file is deleted when temp goes out of
// scope, so a failure leaves nothing behind.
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
    // The stream's scope has ended by now, so its buffer is flushed and the file closed before it
    // is moved over the target.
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
    // The layout is settled before prepareToPlay, so the processor prepares for the feed's channel
    // count, the same on input and output.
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

    // At 48000 Hz a tick is due every 1600 samples. With blocks of 512 the first comes after block
    // four, at sample 2048, and the second after block seven, at 3584. The lower bound of 1 keeps
    // the step positive, without which the loop that counts ticks could not end.
    const auto samplesPerTick = juce::jmax (1.0, reader.sampleRate / 30.0);
    double nextTick = samplesPerTick;
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (juce::int64 done = 0; done < reader.lengthInSamples;)
    {
        const auto count = (int) juce::jmin<juce::int64> (block, reader.lengthInSamples - done);
        // The last block is usually shorter than 512, and the buffer must have exactly that length
        // because processBlock takes its sample count from it. The final flag keeps the existing
        // memory when the size shrinks.
        buffer.setSize (channels, count, false, false, true);
        if (! reader.read (&buffer, 0, count, done, true, true))
        {
            error = "the feed could not be read at sample " + juce::String (done);
            return false;
        }
        processor.processBlock (buffer, midi);
        done += count;
        playHead.position = done;
        // A loop, since one block can make several ticks due: at 8000 Hz the step is about 266.7,
        // so the second block, ending at 1024, brings those at 533.3 and 800. Adding to nextTick
        // instead of restarting from done keeps rounding to whole blocks from building up.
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
    else if (overlay == "presets-end")
    {
        editor.togglePresetBrowser();
        editor.getPresetPopover().setScrollOffset (editor.getPresetPopover().getMaxScrollOffset());
    }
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

bool stage (MarloProcessor& processor, MarloEditor& editor, const SnapshotOptions& options,
            std::unique_ptr<juce::Component>& dialog, juce::String& error)
{
    if (options.capture.isNotEmpty())
        runCapture (processor, editor, options.capture == "finished");
    editor.timerCallback();
    if (options.updateBadge)
        editor.setUpdateBadge (true);
    openOverlay (editor, options.overlay);
    if (options.dialog == "save-preset")
    {
        dialog = showSavePresetDialog (editor, error);
        if (dialog == nullptr)
            return false;
    }
    return options.hover.isEmpty() || showHoverTip (editor, options.hover, error);
}

juce::String run (const SnapshotOptions& options)
{
    std::unique_ptr<TemporaryHome> home;
    if (! options.userPresets.isEmpty())
        home = std::make_unique<TemporaryHome>();
    MarloProcessor processor;
    juce::String error;
    if (! options.setup.applyParameters (processor, error))
        return error;
    if (options.setup.noiseProfile != juce::File() && ! NoiseOptions::loadProfile (processor, options.setup.noiseProfile, error))
        return error;
    for (const auto& name : options.userPresets)
        processor.saveUserPreset (name);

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
    editor->setVisible (true); // drawn off screen, but what the mouse finds must be visible
    // The refresh would show the tip under this machine's pointer, wherever it is; only
    // --hover shows one (the settings file keeps the user's choice: nothing is saved).
    processor.uiSettings.setShowTooltips (false);
    if (options.size.has_value())
        editor->setSize (options.size->x, options.size->y);
    editor->setFineTuneView (options.fineTuneView);

    if (reader != nullptr && ! feedAudio (
            processor, *reader, [&editor] { editor->timerCallback(); }, error))
    {
        processor.editorBeingDeleted (editor.get());
        return options.feed.getFullPathName() + ": " + error;
    }
    std::unique_ptr<juce::Component> dialog;
    const bool shown = stage (processor, *editor, options, dialog, error);
    juce::Image image;
    if (shown)
        image = editor->createComponentSnapshot (editor->getLocalBounds(), true, options.scale);
    dialog.reset();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    if (! shown)
        return error;

    // The window's own daily check goes to the closed local root: let it end before
    // the runtime does.
    for (int waited = 0; processor.updateChecker.isBusy() && waited < 8000; waited += 10)
        juce::Thread::sleep (10);

    if (! writePng (image, options.output, error))
        return error;
    return {};
}
} // namespace SnapshotMaker
