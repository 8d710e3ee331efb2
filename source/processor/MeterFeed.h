#pragma once

#include "dsp/MeterHistory.h"

#include <array>
#include <atomic>

// One reading of every meter: levels in dB (style by level mode), reductions as positive dB.
struct MeterSnapshot
{
    float inputDb = -100.0f;
    float outputDb = -100.0f;
    float truePeakDb = -100.0f; // the held true peak
    float noiseFloorDb = -100.0f;
    // The live delivery check of the level mode, one verdict per row (level, true peak,
    // floor), judged together in one cell so that the rows and the pass never disagree.
    bool deliveryPass = false;
    bool deliveryJudged = false; // false while there is no signal or the master is off
    int deliveryMode = 1;        // the level mode the rows were judged for
    std::array<bool, 3> deliveryRows { false, false, false };
    float compressorDb = 0.0f;
    float pauseDb = 0.0f;
    float denoiseDb = 0.0f;
    float deessDb = 0.0f;
    float limiterDb = 0.0f;
    int clicksRemoved = 0;
    float signalHoldSeconds = 0.0f; // time left in which the output counts as having signal
};

// What the audio thread publishes for the editor and the renderer: the meter values
// (written once per block, relaxed atomics, read without a lock), the click flash and the
// waveform history FIFO. The gain reductions and the click count are always published; what
// only a screen shows (the input and output levels, the noise floor, the true peak, the live
// delivery check and the history points) is measured only while a display has asked for it.
class MeterFeed
{
public:
    //== readers (editor, renderer, tests) ====================================
    MeterSnapshot snapshot() const noexcept;
    // True once after the de-clicker removed a click (taken by exchange).
    bool takeClickFlash() noexcept { return clickFlash.exchange (false, relaxed); }

    // A display (the editor) asks for the meters while it shows them (counted, so two
    // displays can overlap); history points waiting from an earlier display are dropped.
    void startDisplay() noexcept { displays.fetch_add (1, relaxed); }
    void stopDisplay() noexcept { displays.fetch_sub (1, relaxed); }
    int readPoints (MeterPoint* destination, int maxPoints) noexcept { return history.readPoints (destination, maxPoints); }

    //== audio thread ==========================================================
    void prepare (double sampleRate) noexcept { history.prepare (sampleRate); }
    // Whether this cell measures what only a display shows; empties the FIFO when a display arrives.
    bool displayWantedForCell() noexcept;
    void addHistorySample (float inPeak, float outPeak, float compGrDb) noexcept { history.addSample (inPeak, outPeak, compGrDb); }

    // Stores every field but the limiter's reduction, which the output stage publishes.
    void publish (const MeterSnapshot& s) noexcept;
    void publishLimiterReduction (float db) noexcept { limiterDb.store (db, relaxed); }
    void publishClicksRemoved (int count) noexcept { clicksRemoved.store (count, relaxed); }
    void flashClick() noexcept { clickFlash.store (true, relaxed); }
    float heldPeakDb() const noexcept { return truePeakDb.load (relaxed); }
    float signalHoldLeft() const noexcept { return signalHoldSeconds.load (relaxed); }

    // Levels to -100 dB, reductions and holds to 0, the history emptied; the click count
    // and a pending flash stay (the de-clicker's reset clears the count).
    void reset() noexcept;

private:
    static constexpr auto relaxed = std::memory_order_relaxed;

    std::atomic<float> inputDb { -100.0f }, outputDb { -100.0f }, truePeakDb { -100.0f }, noiseFloorDb { -100.0f };
    // The delivery check's fields packed into one word, read and written whole.
    std::atomic<int> delivery { packDelivery (MeterSnapshot {}) };
    static int packDelivery (const MeterSnapshot&) noexcept;
    static void unpackDelivery (int packed, MeterSnapshot&) noexcept;
    std::atomic<float> compressorDb { 0.0f }, pauseDb { 0.0f }, denoiseDb { 0.0f }, deessDb { 0.0f }, limiterDb { 0.0f };
    std::atomic<int> clicksRemoved { 0 };
    std::atomic<bool> clickFlash { false };
    std::atomic<float> signalHoldSeconds { 0.0f };

    MeterHistory history;
    std::atomic<int> displays { 0 };
    bool displayWasWanted = false; // audio thread only

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                   && std::atomic<bool>::is_always_lock_free);
};
