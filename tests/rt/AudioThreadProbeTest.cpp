// The probe itself: a clean window in the audio-thread tests means something only if the
// probe sees every allocation and lock form that code of this kind uses, and nothing else.
#include "rt/AudioThreadProbe.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps the optimiser from eliding a new/delete or malloc/free pair.
void keep (const void* p) { asm volatile(""
                                         :
                                         : "g"(p)
                                         : "memory"); }

// An alignment above the default for operator new makes the compiler choose the align_val_t forms
// of new and delete, which plain types would leave untested.
struct alignas (64) CacheLine
{
    float values[16];
};

// One action and what the probe should report for it. The flags say whether a kind is seen at all,
// not how often: the realloc case, for instance, makes two allocations and one free.
struct ProbeCase
{
    const char* name;
    // A plain function pointer: the lambdas in the table capture nothing and convert to it, so
    // calling one adds no allocation of its own.
    void (*action)();
    bool allocates, frees, locks;
    // Defaulted so that only the case that waits for a SpinLock has to name it.
    bool spinWaits = false;
};

// Shared by the table's actions, which release each lock before they return. The second test also
// uses this mutex, on its other thread.
std::mutex sharedMutex;
std::shared_mutex sharedRwLock;
juce::CriticalSection criticalSection;
juce::SpinLock spinLock;

const ProbeCase kCases[] = {
    { "operator new/delete", [] { auto* p = new int (1); keep (p); delete p; }, true, true, false },
    { "operator new[]/delete[]", [] { auto* p = new float[64]; keep (p); delete[] p; }, true, true, false },
    { "nothrow new", [] { auto* p = new (std::nothrow) double (2.0); keep (p); delete p; }, true, true, false },
    { "aligned new", [] { auto* p = new CacheLine(); keep (p); delete p; }, true, true, false },
    { "aligned new[]", [] { auto* p = new CacheLine[4]; keep (p); delete[] p; }, true, true, false },
    { "malloc/free", [] { auto* p = std::malloc (100); keep (p); std::free (p); }, true, true, false },
    { "calloc", [] { auto* p = std::calloc (10, 10); keep (p); std::free (p); }, true, true, false },
    { "realloc", [] { auto* p = std::realloc (nullptr, 10); keep (p); p = std::realloc (p, 1000); keep (p); std::free (p); }, true, true, false },
    { "aligned_alloc", [] { auto* p = std::aligned_alloc (64, 128); keep (p); std::free (p); }, true, true, false },
    { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 128) == 0) keep (p); std::free (p); }, true, true, false },
    { "std::vector growing", [] { std::vector<int> v; for (int i = 0; i < 100; ++i) v.push_back (i); keep (v.data()); }, true, true, false },
    { "juce::String of a number", [] { const juce::String s (12345.678); keep (s.toRawUTF8()); }, true, true, false },
    { "std::function with a large capture",
      [] { std::array<double, 16> big {}; std::function<double()> f = [big] { return big[3]; }; keep (&f); }, true, true, false },
    { "std::shared_ptr", [] { auto p = std::make_shared<int> (3); keep (p.get()); }, true, true, false },
    { "std::mutex", [] { const std::lock_guard<std::mutex> lock (sharedMutex); }, false, false, true },
    { "std::mutex try_lock", [] { if (sharedMutex.try_lock()) sharedMutex.unlock(); }, false, false, true },
    { "std::shared_mutex shared", [] { const std::shared_lock<std::shared_mutex> lock (sharedRwLock); }, false, false, true },
    { "std::shared_mutex exclusive", [] { const std::unique_lock<std::shared_mutex> lock (sharedRwLock); }, false, false, true },
    { "juce::CriticalSection", [] { const juce::ScopedLock lock (criticalSection); }, false, false, true },
    { "juce::CriticalSection tryEnter", [] { if (criticalSection.tryEnter()) criticalSection.exit(); }, false, false, true },
    { "juce::SpinLock try-lock", [] { const juce::SpinLock::ScopedTryLockType lock (spinLock); keep (&lock); }, false, false, false },
    { "juce::SpinLock waiting lock", [] { const juce::SpinLock::ScopedLockType lock (spinLock); keep (&lock); }, false, false, false, true },
    { "arithmetic and atomics",
      [] { static std::atomic<int> counter { 0 }; counter.fetch_add (1); volatile double x = 2.0; x = x * x; }, false, false, false },
};

// Runs each action in a window of its own, so that the counts of one case cannot leak into the
// next.
TEST (AudioThreadProbe, SeesEveryAllocationFreeAndLockFormInsideAWindow)
{
    for (const auto& c : kCases)
    {
        AudioThreadProbe::Counts seen;
        {
            const AudioThreadProbe::Window window;
            c.action();
            // The counts are copied out before the window closes, and the expectations come after
            // it, because building their messages may allocate.
            seen = window.counts();
        }
        // Both sides are booleans: a missed form and an unexpected count fail alike, while the
        // exact number may vary with the standard library.
        EXPECT_EQ (seen.allocations > 0, c.allocates) << c.name << ": " << seen.allocations << " allocations";
        EXPECT_EQ (seen.frees > 0, c.frees) << c.name << ": " << seen.frees << " frees";
        EXPECT_EQ (seen.locks > 0, c.locks) << c.name << ": " << seen.locks << " locks";
        EXPECT_EQ (seen.spinWaits > 0, c.spinWaits) << c.name << ": " << seen.spinWaits << " SpinLock waits";
    }
}

// A second thread keeps locking, allocating and freeing while this thread holds a window open and
// does nothing that counts.
TEST (AudioThreadProbe, CountsNothingOutsideAWindowNorOnOtherThreads)
{
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread other ([&] {
        while (! stop.load())
        {
            const std::lock_guard<std::mutex> lock (sharedMutex);
            std::vector<int> v (100, 1);
            keep (v.data());
            rounds.fetch_add (1);
        }
    });
    // Ten finished rounds prove that the other thread is really at work before the window opens.
    while (rounds.load() < 10)
        std::this_thread::yield();

    AudioThreadProbe::Counts seen;
    {
        const AudioThreadProbe::Window window;
        // Keeps the window open for at least 1000 more rounds: if 12 are done, it waits for 1012.
        // Each round takes the mutex and allocates and frees a vector, so a counter shared between
        // threads would show it.
        const auto until = rounds.load() + 1000;
        // Only atomic loads happen here; a mutex or a condition variable would be counted in this
        // thread's own window.
        while (rounds.load() < until)
        {
        }
        seen = window.counts();
    }
    // Stopped and joined after the window has closed, so ending the thread cannot add to `seen`.
    stop.store (true);
    other.join();
    EXPECT_TRUE (seen.clean()) << seen.allocations << " allocations, " << seen.locks << " locks seen from another thread";

    // The same thread after its window closed.
    auto* p = new int (5);
    keep (p);
    delete p;
    const AudioThreadProbe::Window window;
    EXPECT_TRUE (window.counts().clean());
}
} // namespace
