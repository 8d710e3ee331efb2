// Replaces the allocation functions and interposes the pthread locks for the whole test
// binary. Every replacement forwards to glibc (its __libc_* allocator entry points, and the
// next pthread definition found by dlsym), so the program behaves as without the probe; the
// only addition is a count on the thread that has a window open.
#include "rt/AudioThreadProbe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <string>
#include <unistd.h>

// glibc exports these but its headers do not declare them. Calling them directly avoids looking up
// the next malloc with dlsym, which can itself allocate and would come back into the replacement.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
}

namespace
{
// printStacks() uses these values as indices into its table of names, so the order here and there
// must match.
enum class Kind
{
    allocation,
    release,
    lock,
    spinWait
};

// Plain thread-locals: constant-initialised, so reading them never allocates.
thread_local bool windowOpen = false;
// Set by each Window when it opens; false means calls are counted but take no stack slot.
thread_local bool windowKeepsStacks = true;
// True while backtrace() runs on this thread; note() then ignores whatever the unwinder allocates
// or locks.
thread_local bool recordingStack = false;
// The four counters belong to the thread, not to the Window object. Opening a window zeroes them,
// and they keep their values after it closes.
thread_local std::uint64_t seenAllocations = 0;
thread_local std::uint64_t seenFrees = 0;
thread_local std::uint64_t seenLocks = 0;
thread_local std::uint64_t seenSpinWaits = 0;

constexpr int kMaxStacks = 24;
constexpr int kMaxFrames = 40;
// Fixed arrays in static storage, so keeping a stack needs no allocation inside the window being
// measured.
struct RecordedStack
{
    Kind kind;
    int depth;
    void* frames[kMaxFrames];
};
RecordedStack stacks[kMaxStacks];
std::atomic<int> stackCount { 0 };

// Stores the caller's stack in the next free slot. The slots are shared by all threads, and the
// first kMaxStacks calls since clearStacks() win.
void recordStack (Kind kind) noexcept
{
    // The atomic increment gives each caller its own slot even when two threads have windows open.
    // The counter runs on past 24 when the slots are full, which is why recordedStackCount()
    // clamps it.
    const auto slot = stackCount.fetch_add (1);
    if (slot >= kMaxStacks)
        return;
    recordingStack = true; // backtrace() must not count itself
    stacks[slot].kind = kind;
    stacks[slot].depth = backtrace (stacks[slot].frames, kMaxFrames);
    recordingStack = false;
}

// The one place where calls are counted: each replacement reports here before it forwards. Outside
// a window this costs two thread-local reads at most, and other threads see their own closed
// window.
inline void note (Kind kind) noexcept
{
    if (! windowOpen || recordingStack)
        return;
    switch (kind)
    {
        case Kind::allocation: ++seenAllocations; break;
        case Kind::release: ++seenFrees; break;
        case Kind::lock: ++seenLocks; break;
        case Kind::spinWait: ++seenSpinWaits; break;
    }
    if (windowKeepsStacks)
        recordStack (kind);
}

// The first backtrace() loads the unwinder (and allocates): do it before any window.
[[gnu::constructor]] void warmUpBacktrace()
{
    void* frames[4];
    backtrace (frames, 4);
}

// The common body of the operator new forms. It calls the __libc_* functions and not malloc, so
// one `new` counts as one allocation and not two.
void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
    for (;;)
    {
        // Plain forms pass alignment 0 and take the malloc path; a 64-byte aligned type takes
        // memalign. Size 0 becomes 1 because operator new must return a non-null pointer even
        // then.
        void* p = alignment <= alignof (std::max_align_t) ? __libc_malloc (size == 0 ? 1 : size)
                                                          : __libc_memalign (alignment, size == 0 ? 1 : size);
        if (p != nullptr)
            return p;
        // A new-handler may free memory, so the allocation is tried again after it returns. The
        // loop ends with a block, with an exception from the handler, or with bad_alloc once no
        // handler is installed.
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

// The nothrow forms still run the new-handler; bad_alloc or anything a handler throws becomes a
// null pointer here.
void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return allocateOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The definition this binary hides, looked up once. A zero-initialised atomic needs no
// guarded static initialisation, which could itself lock.
template <typename Function>
Function nextDefinition (std::atomic<void*>& slot, const char* name) noexcept
{
    // Two threads may both find the slot empty and look the name up; they store the same address,
    // so no lock is needed.
    auto* p = slot.load (std::memory_order_acquire);
    if (p == nullptr)
    {
        p = dlsym (RTLD_NEXT, name);
        slot.store (p, std::memory_order_release);
    }
    return reinterpret_cast<Function> (p);
}
} // namespace

//== C allocation functions ====================================================

extern "C"
{
void* malloc (size_t size) noexcept
{
    note (Kind::allocation);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    note (Kind::allocation);
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size) noexcept
{
    // A resize counts as one allocation and no release, even when the block moves. Only a live
    // block with size 0 counts as a release.
    note (p == nullptr ? Kind::allocation : (size == 0 ? Kind::release : Kind::allocation));
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, size_t count, size_t size) noexcept
{
    // Refuses a product that would wrap: with size 16 and a 64-bit size_t, a count of 2^60 would
    // multiply to 0. Such a refused call is not counted, while one that passes is counted once, by
    // realloc.
    if (size != 0 && count > (size_t) -1 / size)
    {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc (p, count * size);
}

void free (void* p) noexcept
{
    // Freeing null does nothing, so it is not counted.
    if (p != nullptr)
        note (Kind::release);
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    note (Kind::allocation);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    note (Kind::allocation);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size) noexcept
{
    note (Kind::allocation);
    // The alignment must be a power of two no smaller than a pointer: 64 & 63 is 0 and passes, 48
    // & 47 is 32 and is refused. Errors are returned as codes, and `*out` is written only on
    // success.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc (size_t size) noexcept
{
    note (Kind::allocation);
    return __libc_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    note (Kind::allocation);
    return __libc_pvalloc (size);
}

//== pthread locks =============================================================

int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    // Each replacement has its own slot, since each caches the address of a different function.
    static std::atomic<void*> slot { nullptr };
    const auto next = nextDefinition<int (*) (pthread_mutex_t*)> (slot, "pthread_mutex_lock");
    // Noted before the lock is taken, so a stack is recorded without yet holding it.
    note (Kind::lock);
    return next (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    static std::atomic<void*> slot { nullptr };
    const auto next = nextDefinition<int (*) (pthread_mutex_t*)> (slot, "pthread_mutex_trylock");
    // An attempt counts whether or not it gets the lock; the same holds for the other try and
    // timed forms.
    note (Kind::lock);
    return next (m);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) noexcept
{
    static std::atomic<void*> slot { nullptr };
    const auto next = nextDefinition<int (*) (pthread_mutex_t*, const struct timespec*)> (slot, "pthread_mutex_timedlock");
    note (Kind::lock);
    return next (m, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    static std::atomic<void*> slot { nullptr };
    const auto next = nextDefinition<int (*) (pthread_rwlock_t*)> (slot, "pthread_rwlock_rdlock");
    note (Kind::lock);
    return next (l);
}

int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
{
    static std::atomic<void*> slot { nullptr };
    const auto next = nextDefinition<int (*) (pthread_rwlock_t*)> (slot, "pthread_rwlock_tryrdlock");
    note (Kind::lock);
    return next (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    static std::atomic<void*> slot { nullptr };
    const auto next = nextDefinition<int (*) (pthread_rwlock_t*)> (slot, "pthread_rwlock_wrlock");
    note (Kind::lock);
    return next (l);
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
{
    static std::atomic<void*> slot { nullptr };
    const auto next = nextDefinition<int (*) (pthread_rwlock_t*)> (slot, "pthread_rwlock_trywrlock");
    note (Kind::lock);
    return next (l);
}
//== juce::SpinLock ============================================================

// The link wraps juce::SpinLock::enter() const (--wrap): Marlo's calls arrive here.
void __real__ZNK4juce8SpinLock5enterEv (const void* self) noexcept;
void __wrap__ZNK4juce8SpinLock5enterEv (const void* self) noexcept
{
    // Every enter() counts, even when the lock is free and nothing has to wait.
    note (Kind::spinWait);
    __real__ZNK4juce8SpinLock5enterEv (self);
}
} // extern "C"

//== C++ allocation functions ==================================================

void* operator new (std::size_t size)
{
    note (Kind::allocation);
    return allocateOrThrow (size, 0);
}
void* operator new[] (std::size_t size)
{
    note (Kind::allocation);
    return allocateOrThrow (size, 0);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note (Kind::allocation);
    return allocateOrNull (size, 0);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note (Kind::allocation);
    return allocateOrNull (size, 0);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    note (Kind::allocation);
    return allocateOrThrow (size, (std::size_t) alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    note (Kind::allocation);
    return allocateOrThrow (size, (std::size_t) alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    note (Kind::allocation);
    return allocateOrNull (size, (std::size_t) alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    note (Kind::allocation);
    return allocateOrNull (size, (std::size_t) alignment);
}

namespace
{
// Shared by all operator delete forms. __libc_free takes blocks from both malloc and memalign, so
// the size and alignment arguments are not needed.
void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    note (Kind::release);
    __libc_free (p);
}
} // namespace

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

//== windows and stacks ========================================================

namespace AudioThreadProbe
{
// A thread can have one window at a time: a second one would zero the counts of the first, and
// closing either ends the counting for both.
Window::Window (bool keepStacks) noexcept
{
    seenAllocations = seenFrees = seenLocks = seenSpinWaits = 0;
    windowKeepsStacks = keepStacks;
    // Opened last, once the counters and the stack setting are in place.
    windowOpen = true;
}

Window::~Window() { windowOpen = false; }

// Reads the calling thread's counters, so it must be called on the thread that opened the window.
Counts Window::counts() const noexcept
{
    Counts c;
    c.allocations = seenAllocations;
    c.frees = seenFrees;
    c.locks = seenLocks;
    c.spinWaits = seenSpinWaits;
    return c;
}

// Only the counter is reset; old entries stay in place until they are overwritten.
void clearStacks() noexcept { stackCount.store (0); }

int recordedStackCount() noexcept { return std::min (stackCount.load(), kMaxStacks); }

// Most of Marlo and JUCE is built with hidden visibility, so the dynamic symbol table does
// not name it: addr2line reads the full symbol table of the module instead.
std::string nameOf (void* address)
{
    Dl_info info {};
    if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return "?";
    if (info.dli_sname != nullptr)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
        std::string name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
        // __cxa_demangle returns a malloc'ed buffer, or null on failure, which free accepts.
        std::free (demangled);
        return name + "  [" + info.dli_fname + "]";
    }
    char command[1024];
    // The address is made relative to the module's load base, as addr2line expects for shared
    // objects and position-independent executables.
    std::snprintf (command, sizeof (command), "addr2line -f -C -e '%s' %#lx 2>/dev/null", info.dli_fname,
                   (unsigned long) ((char*) address - (char*) info.dli_fbase));
    std::string name;
    if (auto* pipe = popen (command, "r"))
    {
        char line[1024];
        // With -f the function name comes on the first line and the source position on the next,
        // so one line is enough.
        if (std::fgets (line, sizeof (line), pipe) != nullptr)
            name = line;
        pclose (pipe);
    }
    while (! name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return (name.empty() || name == "??" ? std::string ("?") : name) + "  [" + info.dli_fname + "]";
}

void printStacks()
{
    static const char* const names[] = { "allocation", "free", "lock", "SpinLock wait" };
    for (int s = 0; s < recordedStackCount(); ++s)
    {
        std::fprintf (stderr, "--- audio-thread %s #%d:\n", names[(int) stacks[s].kind], s + 1);
        for (int f = 0; f < stacks[s].depth; ++f)
            std::fprintf (stderr, "    #%d %s\n", f, nameOf (stacks[s].frames[f]).c_str());
    }
    std::fflush (stderr);
}
} // namespace AudioThreadProbe
