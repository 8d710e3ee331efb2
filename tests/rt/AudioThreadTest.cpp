// The audio thread allocates nothing, frees nothing, takes no mutex and never waits for a
// juce::SpinLock (it only try-locks them) once it runs: every processBlock call here sits
// inside an AudioThreadProbe window. The only blocks that may allocate are the one that
// installs a profile handed over by another thread and the one that finishes noise learning.
#include "rt/AudioThreadProbe.h"
#include "support/NoiseLearningDriver.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using AudioThreadProbe::Counts;

struct Format
{
    double rate;
    int channels;
    int preparedBlock; // what prepareToPlay is told
    int hostBlock;     // what the host then sends
};

std::string describe (const Format& f)
{
    return std::to_string ((int) f.rate) + " Hz, " + std::to_string (f.channels) + " ch, prepared "
         + std::to_string (f.preparedBlock) + ", host block " + std::to_string (f.hostBlock);
}

// Test names in ctest and failure messages read as formats, not as bytes.
void PrintTo (const Format& f, std::ostream* os) { *os << describe (f); }

std::string describe (const Counts& c)
{
    return std::to_string (c.allocations) + " allocations, " + std::to_string (c.frees) + " frees, "
         + std::to_string (c.locks) + " locks, " + std::to_string (c.spinWaits) + " SpinLock waits";
}

bool stacksWanted() { return std::getenv ("MARLO_RT_STACKS") != nullptr; }

// Voiced syllables (130 Hz and harmonics) with pauses, a sibilant tail on every third
// syllable, a mouth click every 0.61 s and a -60 dBFS room-noise floor: every module
// of the chain has something to do.
std::vector<float> voiceLike (double rate, int samples)
{
    std::vector<float> v ((size_t) samples);
    std::uint32_t seed = 777;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0);
    };
    const auto clickEvery = (int) (0.61 * rate);
    float previousNoise = 0.0f;
    for (int i = 0; i < samples; ++i)
    {
        const auto t = i / rate;
        const auto syllable = (int) (t / 0.35);
        const auto inSyllable = t - syllable * 0.35;
        const auto voiced = syllable % 4 != 3 && inSyllable < 0.22;
        float x = 0.0f;
        if (voiced)
        {
            const auto envelope = std::pow (std::sin (std::numbers::pi * inSyllable / 0.22), 2.0);
            double tone = 0.0;
            for (int h = 1; h <= 8; ++h)
                tone += std::sin (2.0 * std::numbers::pi * 130.0 * h * t) / h;
            x += (float) (0.12 * envelope * tone);
        }
        const auto n = noise();
        if (syllable % 3 == 2 && inSyllable > 0.16 && inSyllable < 0.22)
            x += 0.25f * (n - previousNoise); // differenced noise: mostly above 5 kHz
        previousNoise = n;
        if (i % clickEvery == clickEvery / 2)
            x += (i / clickEvery) % 2 == 0 ? 0.5f : -0.5f;
        x += 0.001f * n;
        v[(size_t) i] = x;
    }
    return v;
}

// A processor in the given format with every module on and a learned noise profile, and
// the voice it plays. processBlock() copies the next host block in (uncounted) and runs
// the processor inside a window.
class AudioSession
{
public:
    explicit AudioSession (const Format& f)
        : format (f),
          harness (f.rate, f.channels, f.preparedBlock),
          voice (voiceLike (f.rate, (int) (4.0 * f.rate))),
          block (f.channels, f.hostBlock)
    {
        harness.block = f.hostBlock;
        harness.processor.meters.startDisplay(); // an open editor: the waveform history is built too
        NoiseLearningDriver::learn (harness, NoiseLearningDriver::noiseAtDbfs (-60.0, (int) (1.5 * f.rate)));
        harness.processor.handleUpdateNowIfNeeded();
        switchEverythingOn();
    }

    void switchEverythingOn()
    {
        for (const auto* id : { "masterActive", "declickOn", "denoiseOn", "eqOn", "eqClean", "eqDeMud", "eqPresence",
                                "eqAir", "auto", "gateOn", "deessOn", "outputOn", "monoCheck" })
            harness.setParameter (id, 1.0f);
        harness.setParameter ("denoiseDepth", 0.5f);
        harness.setParameter ("outputTrim", 1.5f);
        harness.setParameter ("deessAmount", 0.6f);
    }

    void setParameter (const char* id, float plainValue) { harness.setParameter (id, plainValue); }

    Counts processBlock()
    {
        return processBlock ([] (juce::AudioBuffer<float>&, ManualPlayHead&) {});
    }

    // `host` may change the block and the play head first, as a host could.
    template <typename Host>
    Counts processBlock (Host&& host)
    {
        for (int c = 0; c < format.channels; ++c)
            for (int i = 0; i < format.hostBlock; ++i)
                block.setSample (c, i, voice[(size_t) ((position + (size_t) i) % voice.size())]);
        position = (position + (size_t) format.hostBlock) % voice.size();
        host (block, harness.playHead);

        Counts counts;
        {
            const AudioThreadProbe::Window window;
            harness.process (block);
            counts = window.counts();
        }
        noteModuleReadings();
        return counts;
    }

    // The largest reading each module published so far: a module that never acted was not
    // really under test.
    struct Readings
    {
        int clicks = 0;
        float denoiseDb = 0.0f, compressorDb = 0.0f, pauseDb = 0.0f, deessDb = 0.0f, limiterDb = 0.0f;
    };
    Readings readings;

    int blocksFor (double seconds) const
    {
        return std::max (1, (int) std::ceil (seconds * format.rate / format.hostBlock));
    }

    MarloProcessor& processor() { return harness.processor; }

    std::string missingModules() const
    {
        std::string missing;
        if (readings.clicks == 0)
            missing += " declicker";
        if (readings.denoiseDb <= 0.0f)
            missing += " denoiser";
        if (readings.compressorDb <= 0.0f)
            missing += " compressor";
        if (readings.pauseDb <= 0.0f)
            missing += " pause reducer";
        if (readings.deessDb <= 0.0f)
            missing += " de-esser";
        if (readings.limiterDb <= 0.0f)
            missing += " limiter";
        return missing;
    }

    const Format format;

private:
    void noteModuleReadings()
    {
        const auto& p = harness.processor;
        readings.clicks = std::max (readings.clicks, p.meters.snapshot().clicksRemoved);
        readings.denoiseDb = std::max (readings.denoiseDb, p.meters.snapshot().denoiseDb);
        readings.compressorDb = std::max (readings.compressorDb, p.meters.snapshot().compressorDb);
        readings.pauseDb = std::max (readings.pauseDb, p.meters.snapshot().pauseDb);
        readings.deessDb = std::max (readings.deessDb, p.meters.snapshot().deessDb);
        readings.limiterDb = std::max (readings.limiterDb, p.meters.snapshot().limiterDb);
    }

    ProcessorHarness harness;
    std::vector<float> voice;
    juce::AudioBuffer<float> block;
    size_t position = 0;
};

// The audio runs on its own thread, as in a host; the test thread stays JUCE's message thread.
template <typename Body>
void onAudioThread (Body&& body)
{
    std::thread audio (std::forward<Body> (body));
    audio.join();
}

struct BlockTally
{
    int blocks = 0;
    int dirtyBlocks = 0;
    int firstDirty = -1;
    Counts firstDirtyCounts;
    Counts total;

    void add (const Counts& c)
    {
        if (! c.clean())
        {
            if (dirtyBlocks++ == 0)
            {
                firstDirty = blocks;
                firstDirtyCounts = c;
            }
        }
        total += c;
        ++blocks;
    }

    std::string summary() const
    {
        return std::to_string (dirtyBlocks) + " of " + std::to_string (blocks) + " blocks not clean (" + describe (total)
             + "); first: block " + std::to_string (firstDirty) + " with " + describe (firstDirtyCounts);
    }
};

void expectClean (const BlockTally& tally, const std::string& what)
{
    EXPECT_EQ (tally.dirtyBlocks, 0) << what << ": " << tally.summary();
    if (tally.dirtyBlocks != 0 || stacksWanted())
        AudioThreadProbe::printStacks();
}

const Format kFormats[] = {
    { 44100.0, 1, 64, 64 },
    { 44100.0, 1, 512, 512 },
    { 44100.0, 2, 64, 64 },
    { 44100.0, 2, 512, 512 },
    { 48000.0, 1, 64, 64 },
    { 48000.0, 1, 512, 512 },
    { 48000.0, 2, 64, 64 },
    { 48000.0, 2, 512, 512 },
    // Host blocks above the prepared size, and above the chain's slice length.
    { 48000.0, 2, 512, 2048 },
    { 48000.0, 2, 512, 20000 },
    { 44100.0, 1, 64, 20000 },
};

constexpr double kWarmUpSeconds = 1.5;
constexpr double kSteadySeconds = 3.0;

class AudioThreadSteadyState : public ::testing::TestWithParam<Format>
{
};

// Every module on, a learned profile, with or without both listen modes.
TEST_P (AudioThreadSteadyState, AllModulesOnAndListenModesAllocateAndLockNothing)
{
    for (const auto listen : { false, true })
    {
        AudioSession session (GetParam());
        session.setParameter ("declickListen", listen ? 1.0f : 0.0f);
        session.setParameter ("deessListen", listen ? 1.0f : 0.0f);

        BlockTally tally;
        onAudioThread ([&] {
            for (int b = session.blocksFor (kWarmUpSeconds); --b >= 0;)
                session.processBlock();
            AudioThreadProbe::clearStacks();
            for (int b = session.blocksFor (kSteadySeconds); --b >= 0;)
                tally.add (session.processBlock());
        });
        expectClean (tally, describe (GetParam()) + (listen ? ", both listen modes on" : ", listen modes off"));
        if (! listen)
        {
            EXPECT_EQ (session.missingModules(), "") << "modules that never acted";
        }
    }
}

// All 37 parameters jump to random values before every block, set from the audio thread
// as a host's automation does. Every switch flips, the EQ redesigns, the master crossfades.
TEST_P (AudioThreadSteadyState, RandomAutomationOfEveryParameterAllocatesAndLocksNothing)
{
    AudioSession session (GetParam());
    const auto& parameters = session.processor().getParameters();
    ASSERT_EQ (parameters.size(), 37);

    BlockTally tally;
    Counts automation;
    onAudioThread ([&] {
        std::uint32_t seed = 99;
        auto automate = [&] {
            const AudioThreadProbe::Window window (false);
            for (auto* p : parameters)
            {
                seed = seed * 1664525u + 1013904223u;
                p->setValueNotifyingHost ((float) (seed >> 8) / (float) (1u << 24));
            }
            return window.counts();
        };
        for (int b = session.blocksFor (kWarmUpSeconds); --b >= 0;)
        {
            automate();
            session.processBlock();
        }
        AudioThreadProbe::clearStacks();
        for (int b = session.blocksFor (kSteadySeconds); --b >= 0;)
        {
            automation += automate();
            tally.add (session.processBlock());
        }
    });
    expectClean (tally, describe (GetParam()) + ", random automation");
    // The framework's parameter notification may lock its listener list; what our
    // listeners do on a host's automation must not allocate.
    EXPECT_EQ (automation.allocations + automation.frees, 0u) << "automation itself: " << describe (automation);
    if (stacksWanted())
        std::printf ("automation calls from the audio thread: %s\n", describe (automation).c_str());
}

// The transport starts, stops, jumps both ways and loses its position, and the input
// carries NaN, infinity and absurd magnitudes: the resets and guards these trigger run
// on the audio thread too.
TEST_P (AudioThreadSteadyState, TransportJumpsAndDamagedInputAllocateAndLockNothing)
{
    AudioSession session (GetParam());
    std::uint32_t seed = 4711;
    auto hostile = [&seed] (juce::AudioBuffer<float>& block, ManualPlayHead& playHead) {
        seed = seed * 1664525u + 1013904223u;
        const auto sample = (int) ((seed >> 8) % (std::uint32_t) block.getNumSamples());
        switch ((seed >> 24) % 12)
        {
            case 0: playHead.playing = ! playHead.playing; break;
            case 1: playHead.samplePosition = std::max<juce::int64> (0, playHead.samplePosition - 100000); break;
            case 2: playHead.samplePosition += 1000000; break;
            case 3: playHead.hasPosition = ! playHead.hasPosition; break;
            case 4: playHead.hasSampleTime = ! playHead.hasSampleTime; break;
            case 5: block.setSample (0, sample, std::numeric_limits<float>::quiet_NaN()); break;
            case 6: block.setSample (block.getNumChannels() - 1, sample, -std::numeric_limits<float>::infinity()); break;
            case 7: block.setSample (0, sample, 1.0e30f); break;
            default: break;
        }
    };

    // Some hosts also reset the plug-in from their audio thread when the transport stops.
    auto& processor = session.processor();
    auto resetByHost = [&processor] {
        const AudioThreadProbe::Window window;
        processor.reset();
        return window.counts();
    };

    BlockTally tally;
    onAudioThread ([&] {
        for (int b = session.blocksFor (kWarmUpSeconds); --b >= 0;)
            session.processBlock (hostile);
        AudioThreadProbe::clearStacks();
        for (int b = session.blocksFor (kSteadySeconds); b > 0; --b)
        {
            tally.add (session.processBlock (hostile));
            if (b % 50 == 0)
                tally.add (resetByHost());
        }
    });
    expectClean (tally, describe (GetParam()) + ", transport jumps, damaged input and host resets");
}

// A host prepares again on a rate or layout change and plays at once: the very first block
// must not build anything lazily either.
TEST_P (AudioThreadSteadyState, FirstBlocksAfterPrepareToPlayAreClean)
{
    AudioSession session (GetParam());
    for (const auto rate : { 96000.0, GetParam().rate })
    {
        session.processor().prepareToPlay (rate, GetParam().preparedBlock);
        BlockTally tally;
        onAudioThread ([&] {
            AudioThreadProbe::clearStacks();
            for (int b = session.blocksFor (0.5); --b >= 0;)
                tally.add (session.processBlock());
        });
        expectClean (tally, describe (GetParam()) + ", first blocks after prepareToPlay at " + std::to_string ((int) rate) + " Hz");
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, AudioThreadSteadyState, ::testing::ValuesIn (kFormats),
                          [] (const auto& testInfo) {
                              const auto& f = testInfo.param;
                              return std::to_string ((int) f.rate) + "Hz_" + std::to_string (f.channels) + "ch_prepared"
                                   + std::to_string (f.preparedBlock) + "_host" + std::to_string (f.hostBlock);
                          });

//== audio running while the message thread acts ===============================

struct BlockRecord
{
    Counts counts;
    bool finishedLearning = false; // learning was running before the block and had ended after it
};

// Plays blocks on an audio thread until stopped, keeping every block's counts.
class RunningAudio
{
public:
    RunningAudio (AudioSession& s, int maximumBlocks) : session (s), records ((size_t) maximumBlocks)
    {
        audio = std::thread ([this] { run(); });
    }

    ~RunningAudio() { stop(); }

    void stop()
    {
        running.store (false);
        if (audio.joinable())
            audio.join();
    }

    int blocksDone() const { return done.load (std::memory_order_acquire); }

    void waitForBlocks (int count)
    {
        const auto target = blocksDone() + count;
        while (blocksDone() < target && running.load())
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    template <typename Predicate>
    bool waitUntil (Predicate predicate, int maximumBlocks)
    {
        const auto limit = blocksDone() + maximumBlocks;
        while (! predicate())
        {
            if (blocksDone() > limit || ! running.load())
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    bool ranOutOfRecords() const { return overflow.load(); }
    const std::vector<BlockRecord>& blocks() const { return records; }

private:
    void run()
    {
        const auto& learning = session.processor().noiseLearning;
        while (running.load())
        {
            const auto index = done.load (std::memory_order_relaxed);
            if (index >= (int) records.size())
            {
                overflow.store (true);
                running.store (false);
                break;
            }
            const auto learningBefore = learning.isCapturing();
            const auto counts = session.processBlock();
            const auto learningAfter = learning.isCapturing();
            records[(size_t) index] = { counts, learningBefore && ! learningAfter };
            done.store (index + 1, std::memory_order_release);
        }
    }

    AudioSession& session;
    std::vector<BlockRecord> records;
    std::atomic<bool> running { true };
    std::atomic<bool> overflow { false };
    std::atomic<int> done { 0 };
    std::thread audio;
};

// One action of the message thread and the blocks that may have seen it: those under way
// while it ran, and the next one.
struct Event
{
    std::string name;
    bool mayAllocate; // it hands a profile to the audio thread
    int firstBlock = 0;
    int lastBlock = 0;
};

class MessageThreadScript
{
public:
    explicit MessageThreadScript (RunningAudio& a) : audio (a) {}

    template <typename Action>
    void act (const std::string& name, bool mayAllocate, Action&& action)
    {
        Event e { name, mayAllocate };
        e.firstBlock = audio.blocksDone();
        action();
        e.lastBlock = audio.blocksDone() + 1;
        events.push_back (e);
    }

    const Event* eventCovering (int block) const
    {
        for (const auto& e : events)
            if (block >= e.firstBlock && block <= e.lastBlock)
                return &e;
        return nullptr;
    }

    std::vector<Event> events;

private:
    RunningAudio& audio;
};

const Format kConcurrentFormats[] = {
    { 48000.0, 2, 512, 512 },
    { 44100.0, 1, 64, 64 },
    { 48000.0, 2, 512, 20000 },
};

class AudioThreadWithMessageThread : public ::testing::TestWithParam<Format>
{
protected:
    void TearDown() override
    {
        if (HasFailure() || stacksWanted())
            AudioThreadProbe::printStacks();
    }
};

// Ten factory presets and the four level modes applied by the message thread while audio runs.
TEST_P (AudioThreadWithMessageThread, FactoryPresetsAndLevelModesLeaveTheAudioThreadClean)
{
    AudioSession session (GetParam());
    const auto warmUp = session.blocksFor (kWarmUpSeconds);
    RunningAudio audio (session, 200000);
    audio.waitForBlocks (warmUp);
    AudioThreadProbe::clearStacks();
    const auto firstChecked = audio.blocksDone() + 1;

    auto& processor = session.processor();
    const auto between = session.blocksFor (0.1);
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < (int) MarloProcessor::getFactoryPresets().size(); ++i)
        {
            processor.applyFactoryPreset (i);
            audio.waitForBlocks (between);
        }
        for (const auto mode : { MarloProcessor::ACX, MarloProcessor::PODCAST, MarloProcessor::COMMERCIAL, MarloProcessor::PROMO })
        {
            processor.applyLevelModePreset (mode);
            audio.waitForBlocks (between);
        }
    }
    audio.waitForBlocks (session.blocksFor (0.5));
    audio.stop();
    ASSERT_FALSE (audio.ranOutOfRecords());

    BlockTally tally;
    for (int b = firstChecked; b < audio.blocksDone(); ++b)
        tally.add (audio.blocks()[(size_t) b].counts);
    EXPECT_GT (tally.blocks, 28 * between);
    EXPECT_EQ (tally.dirtyBlocks, 0) << describe (GetParam()) << ": " << tally.summary();
}

// Profiles handed over through a file, a state restore and the direct call, a profile
// dropped, the message thread holding stateLock, and learning started and stopped.
// Only the block that installs a handed-over profile and the block that finishes learning
// may allocate; before, between and after, every block is clean.
TEST_P (AudioThreadWithMessageThread, ProfileHandOverAndLearningAllocateOnlyInTheirOwnBlock)
{
    AudioSession session (GetParam());
    auto& processor = session.processor();

    const auto folder = juce::File::createTempFile ("marlo-rt");
    ASSERT_TRUE (folder.createDirectory());
    const auto profileFile = folder.getChildFile ("room.mrlnoise");
    ASSERT_TRUE (processor.saveNoiseProfile (profileFile));
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);
    const std::vector<float> flatProfile ((size_t) SpectralDenoiser::fftSize, 2.0e-7f);

    const auto between = session.blocksFor (0.3);
    RunningAudio audio (session, 400000);
    audio.waitForBlocks (session.blocksFor (kWarmUpSeconds));
    AudioThreadProbe::clearStacks();
    const auto firstChecked = audio.blocksDone() + 1;
    audio.waitForBlocks (between);

    MessageThreadScript script (audio);
    auto step = [&] (const std::string& name, bool handsOverProfile, auto action) {
        script.act (name, handsOverProfile, action);
        audio.waitForBlocks (between);
    };
    step ("loadNoiseProfile", true,
          [&] { EXPECT_EQ (processor.loadNoiseProfile (profileFile), MarloProcessor::NoiseFileResult::loaded); });
    step ("setStateInformation", true, [&] { processor.setStateInformation (savedState.getData(), (int) savedState.getSize()); });
    step ("installNoiseProfile", true, [&] { EXPECT_TRUE (processor.installNoiseProfile (flatProfile)); });
    step ("clearNoiseProfile", false, [&] { processor.clearNoiseProfile(); });
    // Without a profile to copy, a state save reads the denoiser's under stateLock.
    step ("getStateInformation", false,
          [&] {
              juce::MemoryBlock state;
              processor.getStateInformation (state);
          });
    // The idle fallback holds stateLock too: the audio thread meanwhile takes the denoiser's
    // locked-out pass-through.
    step ("message thread holding stateLock", false,
          [&] {
              const auto until = audio.blocksDone() + between;
              while (audio.blocksDone() < until)
                  processor.runNoiseLearningIdleFallback();
          });
    step ("installNoiseProfile again", true, [&] { EXPECT_TRUE (processor.installNoiseProfile (flatProfile)); });

    step ("start learning", false, [&] { processor.toggleNoiseLearning(); });
    EXPECT_TRUE (audio.waitUntil ([&] { return processor.noiseLearning.captureSeconds() > 0.6f; }, session.blocksFor (5.0)));
    script.act ("stop learning", false, [&] { processor.toggleNoiseLearning(); });
    EXPECT_TRUE (audio.waitUntil ([&] { return processor.noiseLearning.captureState() != NoiseCaptureState::Capturing; },
                                  session.blocksFor (1.0)));
    EXPECT_EQ (processor.noiseLearning.captureState(), NoiseCaptureState::Ready);
    processor.handleUpdateNowIfNeeded(); // the message thread switches the denoiser on
    const auto lastEventBlock = audio.blocksDone() + 1;
    audio.waitForBlocks (session.blocksFor (1.0));
    audio.stop();
    ASSERT_FALSE (audio.ranOutOfRecords());
    folder.deleteRecursively();

    const auto& blocks = audio.blocks();
    const auto total = audio.blocksDone();
    int finishBlocks = 0;
    std::vector<int> dirtyPerEvent (script.events.size(), 0);
    for (int b = firstChecked; b < total; ++b)
    {
        const auto& record = blocks[(size_t) b];
        if (record.finishedLearning)
        {
            ++finishBlocks;
            std::printf ("  block %d finishes learning: %s\n", b, describe (record.counts).c_str());
            continue; // may allocate
        }
        if (record.counts.clean())
            continue;
        const auto* event = script.eventCovering (b);
        if (event != nullptr && event->mayAllocate)
        {
            ++dirtyPerEvent[(size_t) (event - script.events.data())];
            std::printf ("  block %d installs the profile of %s: %s\n", b, event->name.c_str(), describe (record.counts).c_str());
            continue;
        }
        ADD_FAILURE() << describe (GetParam()) << ": block " << b << " (" << (event != nullptr ? event->name : "steady state")
                      << ") not clean: " << describe (record.counts);
    }
    EXPECT_EQ (finishBlocks, 1);
    for (size_t e = 0; e < script.events.size(); ++e)
        EXPECT_LE (dirtyPerEvent[e], 1) << script.events[e].name << " allocated in more than one block";
    EXPECT_GE (total - lastEventBlock, session.blocksFor (0.9)) << "too little steady state after the last event";
}

INSTANTIATE_TEST_SUITE_P (Formats, AudioThreadWithMessageThread, ::testing::ValuesIn (kConcurrentFormats),
                          [] (const auto& testInfo) {
                              const auto& f = testInfo.param;
                              return std::to_string ((int) f.rate) + "Hz_" + std::to_string (f.channels) + "ch_host"
                                   + std::to_string (f.hostBlock);
                          });
} // namespace
