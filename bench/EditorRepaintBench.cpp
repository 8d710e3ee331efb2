#include "BenchSupport.h"

#include "editor/MarloEditor.h"
#include "processor/ParameterIds.h"
#include "support/RepaintLog.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// One full editor repaint into an off-screen image (as marlo-snapshot draws it) at the
// default and the largest size, in both views, after a voice programme has filled the
// meters, the waveform and the noise profile; the drawing widgets' share of it; and one
// refresh tick that feeds them.
// ms_per_frame is CPU time of the painting thread; core_pct_at_30Hz is that time 30
// times a second as a share of one core.
namespace
{
struct FedEditor
{
    FedEditor (int width, bool fineTuneView)
    {
        for (const char* id : { ParamId::denoiseOn, ParamId::deessOn, ParamId::eqDeMud, ParamId::eqPresence })
            processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
        std::vector<float> profile (2048);
        for (size_t k = 0; k < profile.size(); ++k)
            profile[k] = 1.0e-7f / (1.0f + (float) k / 64.0f); // falls towards high frequencies like room noise
        processor.installNoiseProfile (profile);

        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<MarloEditor> (processor);
        editor->setSize (width, EditorLayout::heightForWidth (width));
        editor->setFineTuneView (fineTuneView);

        auto programme = bench::makeVoiceProgramme (48000.0, 4.0);
        juce::MidiBuffer midi;
        for (int start = 0; start + 1600 <= programme.getNumSamples(); start += 1600) // one tick of audio
        {
            juce::AudioBuffer<float> block (programme.getArrayOfWritePointers(), 2, start, 1600);
            processor.processBlock (block, midi);
            editor->timerCallback();
        }
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        repaints = &RepaintLog::attachTo (*editor);
        paint();
        repaints->forget();
    }

    ~FedEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void paint()
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    // What a window on the desktop paints after a tick: the areas the editor asked for.
    void paintWhatChanged() { repaints->paintDirtyInto (image); }

    // Only the drawing widgets, each at its place in the window.
    void paintWidgets()
    {
        juce::Graphics g (image);
        paintWidgetsIn (*editor, g);
    }

    // The drawing widgets sit in the window and in its cards.
    void paintWidgetsIn (juce::Component& parent, juce::Graphics& g)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;
            const auto at = editor->getLocalPoint (&parent, child->getPosition());
            if (isDrawingWidget (*child))
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (at);
                g.reduceClipRegion (child->getLocalBounds());
                child->paintEntireComponent (g, true);
            }
            else
                paintWidgetsIn (*child, g);
        }
    }

    static bool isDrawingWidget (juce::Component& c)
    {
        return dynamic_cast<BeforeAfterWaveform*> (&c) != nullptr || dynamic_cast<ClickSparkView*> (&c) != nullptr
            || dynamic_cast<NoiseProfileView*> (&c) != nullptr || dynamic_cast<EqCurveView*> (&c) != nullptr
            || dynamic_cast<LufsTargetMeter*> (&c) != nullptr || dynamic_cast<GrBarMeter*> (&c) != nullptr
            || dynamic_cast<DeEssXYPad*> (&c) != nullptr || dynamic_cast<SmoothOutputMeter*> (&c) != nullptr
            || dynamic_cast<SpecChecklistView*> (&c) != nullptr;
    }

    MarloProcessor processor;
    std::unique_ptr<MarloEditor> editor;
    juce::Image image;
    RepaintLog* repaints = nullptr; // owned by the editor
};

void setFrameCounters (benchmark::State& state)
{
    using benchmark::Counter;
    state.counters["ms_per_frame"] = Counter ((double) state.iterations() * 1.0e-3, Counter::kIsRate | Counter::kInvert);
    state.counters["core_pct_at_30Hz"] = Counter ((double) state.iterations() / 3000.0, Counter::kIsRate | Counter::kInvert);
}
} // namespace

static void BM_EditorRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    FedEditor fed ((int) state.range (0), state.range (1) != 0);
    for (auto _ : state)
    {
        fed.paint();
        benchmark::DoNotOptimize (fed.image.getPixelAt (0, 0));
    }
    setFrameCounters (state);
}
BENCHMARK (BM_EditorRepaint)->ArgNames ({ "width", "fine" })->ArgsProduct ({ { 1140, 1680 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

// The same frames with only the drawing widgets painted: their share of the repaint.
static void BM_EditorWidgetsOnly (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    FedEditor fed ((int) state.range (0), state.range (1) != 0);
    for (auto _ : state)
    {
        fed.paintWidgets();
        benchmark::DoNotOptimize (fed.image.getPixelAt (0, 0));
    }
    setFrameCounters (state);
}
BENCHMARK (BM_EditorWidgetsOnly)->ArgNames ({ "width", "fine" })->ArgsProduct ({ { 1140, 1680 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

// The scrolling waveform alone, as a tick with audio leaves it: three or four new points
// (a tick's worth at 30 frames a second), then its paint at its place in the window.
static void BM_WaveformFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    FedEditor fed ((int) state.range (0), false);
    BeforeAfterWaveform* waveform = nullptr;
    for (auto* child : fed.editor->getChildren())
        if (auto* found = dynamic_cast<BeforeAfterWaveform*> (child))
            waveform = found;
    juce::Image picture (juce::Image::ARGB, waveform->getWidth(), waveform->getHeight(), true);
    int tick = 0;
    for (auto _ : state)
    {
        // The oldest points come round again as the newest: the picture scrolls on.
        const int arriving = (++tick % 3 == 0) ? 4 : 3;
        std::array<MeterPoint, 4> points {};
        for (int i = 0; i < arriving; ++i)
            points[(size_t) i] = waveform->ring[(size_t) ((waveform->writeIndex + i) % BeforeAfterWaveform::kPoints)];
        waveform->appendPoints (points.data(), arriving);
        juce::Graphics g (picture);
        waveform->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (picture.getPixelAt (0, 0));
    }
    setFrameCounters (state);
}
BENCHMARK (BM_WaveformFrame)->ArgName ("width")->Arg (1140)->Arg (1680)->Unit (benchmark::kMillisecond);

static void BM_EditorRefreshTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    FedEditor fed (1140, false);
    for (auto _ : state)
        fed.editor->timerCallback();
    setFrameCounters (state);
}
BENCHMARK (BM_EditorRefreshTick)->Unit (benchmark::kMillisecond);

// What a user's window costs while audio plays: each frame is one refresh tick and the
// repaint of what it changed (the areas it asked for, as a window on the desktop paints
// them), on this thread, while another thread runs the processor at the pace of a host (a
// 512-sample block every 10.7 ms, the voice programme looped). Only this thread's CPU time
// counts.
namespace
{
class PlayingAudio
{
public:
    explicit PlayingAudio (MarloProcessor& processorToRun)
        : processor (processorToRun), programme (bench::makeVoiceProgramme (48000.0, 4.0))
    {
        thread = std::thread ([this] { run(); });
    }
    ~PlayingAudio()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 512);
        for (int start = 0; running.load(); start = (start + 512) % (programme.getNumSamples() - 512))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, programme, ch, start, 512);
            processor.processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (10667));
        }
    }

    MarloProcessor& processor;
    juce::AudioBuffer<float> programme;
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace

static void BM_EditorRefreshFrameWhileAudioRuns (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    FedEditor fed ((int) state.range (0), state.range (1) != 0);
    PlayingAudio audio (fed.processor);
    for (auto _ : state)
    {
        // A tick's worth of audio arrives between two ticks, as at 30 frames a second.
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::milliseconds (33));
        state.ResumeTiming();
        fed.editor->timerCallback();
        fed.paintWhatChanged();
        benchmark::DoNotOptimize (fed.image.getPixelAt (0, 0));
    }
    setFrameCounters (state);
}
BENCHMARK (BM_EditorRefreshFrameWhileAudioRuns)
    ->ArgNames ({ "width", "fine" })
    ->ArgsProduct ({ { 1140, 1680 }, { 0, 1 } })
    ->Iterations (90)
    ->Unit (benchmark::kMillisecond);

// An open window with no audio: the tick reads the same values and nothing repaints.
static void BM_EditorRefreshFrameIdle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    FedEditor fed ((int) state.range (0), state.range (1) != 0);
    for (int settle = 0; settle < 90; ++settle) // the output meter's hold and fall run out
        fed.editor->timerCallback();
    fed.paintWhatChanged();
    for (auto _ : state)
    {
        fed.editor->timerCallback();
        fed.paintWhatChanged();
        benchmark::DoNotOptimize (fed.image.getPixelAt (0, 0));
    }
    setFrameCounters (state);
}
BENCHMARK (BM_EditorRefreshFrameIdle)
    ->ArgNames ({ "width", "fine" })
    ->ArgsProduct ({ { 1140, 1680 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
