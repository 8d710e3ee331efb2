#pragma once

#include <cstdint>

// Watches what one thread does inside a "processing window": this test binary replaces
// every heap allocation function, interposes the pthread mutex and rwlock calls and wraps
// juce::SpinLock's waiting enter(), and counts a call only when the calling thread has a
// window open. Other threads (the test's
// message thread, JUCE's own) run uncounted.
namespace AudioThreadProbe
{
struct Counts
{
    std::uint64_t allocations = 0; // operator new (every form), malloc, calloc, realloc, aligned forms
    std::uint64_t frees = 0;       // operator delete (every form), free, realloc of a live block
    std::uint64_t locks = 0;       // pthread_mutex_(try|timed)lock, pthread_rwlock_* acquisitions
    std::uint64_t spinWaits = 0;   // juce::SpinLock::enter, the waiting acquisition (try-locks are fine)

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0 && spinWaits == 0; }
    Counts& operator+= (const Counts& other) noexcept
    {
        allocations += other.allocations;
        frees += other.frees;
        locks += other.locks;
        spinWaits += other.spinWaits;
        return *this;
    }
};

// Opens a window on the calling thread; counts() reads what it has seen so far. A window
// that does not keep stacks leaves the few stack slots to the code under test.
class Window
{
public:
    explicit Window (bool keepStacks = true) noexcept;
    ~Window();
    Counts counts() const noexcept;

    Window (const Window&) = delete;
    Window& operator= (const Window&) = delete;
};

// The first few calls caught inside any window keep their call stacks. printStacks() writes
// them to stderr with function names (addr2line names the hidden-visibility ones).
void clearStacks() noexcept;
int recordedStackCount() noexcept;
void printStacks();
} // namespace AudioThreadProbe
