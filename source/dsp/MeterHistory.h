#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One before/after waveform point: peaks and RMS of about 10 ms of input and
// output, and the largest compressor reduction in it.
struct MeterPoint
{
    float inPeak = 0.0f, inRms = 0.0f, outPeak = 0.0f, outRms = 0.0f, compGrDb = 0.0f;
};

// Single-producer single-consumer FIFO of waveform points. The audio thread
// builds points sample by sample and owns the write count; the editor owns the
// read count. Both are free-running 32-bit counts (slot = count mod 512), so
// "older than" stays defined across the wrap. Emptying on a reset must not
// touch the reader's count: the writer publishes `flushBefore`, the write count
// at the reset, and the reader skips every point older than it.
class MeterHistory
{
public:
    static constexpr int kCapacity = 512; // holds at most kCapacity - 1 points

    //== audio thread ==========================================================
    void prepare (double sampleRate) noexcept; // point length ~10 ms, FIFO emptied
    void clear() noexcept;                     // FIFO emptied and the running point dropped

    void addSample (float inPeak, float outPeak, float compGrDb) noexcept
    {
        inPeakMax = inPeak > inPeakMax ? inPeak : inPeakMax;
        outPeakMax = outPeak > outPeakMax ? outPeak : outPeakMax;
        grMax = compGrDb > grMax ? compGrDb : grMax;
        sumInSq += (double) inPeak * inPeak;
        sumOutSq += (double) outPeak * outPeak;
        if (++count >= samplesPerPoint)
            finishPoint();
    }

    int getSamplesPerPoint() const noexcept { return samplesPerPoint; }

    //== editor ================================================================
    // Copies up to maxPoints of the oldest waiting points, in order; returns how many.
    int readPoints (MeterPoint* destination, int maxPoints) noexcept;

private:
    void finishPoint() noexcept;
    void resetRunningPoint() noexcept;
    static size_t slot (uint32_t count) noexcept { return (size_t) (count % (uint32_t) kCapacity); }

    std::array<MeterPoint, kCapacity> points {};
    std::atomic<uint32_t> writeCount { 0 };
    std::atomic<uint32_t> readCount { 0 };
    std::atomic<uint32_t> flushBefore { 0 };

    // Running point, writer only.
    int samplesPerPoint = 480;
    int count = 0;
    float inPeakMax = 0.0f, outPeakMax = 0.0f, grMax = 0.0f;
    double sumInSq = 0.0, sumOutSq = 0.0;
};
