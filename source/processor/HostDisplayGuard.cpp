#include "processor/HostDisplayGuard.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>

 #include <atomic>
 #include <dlfcn.h>

namespace
{
// Xlib's default I/O error handler exits at once; this one lets Xlib go on to
// the display's exit handler, which decides.
int returnToExitHandler (Display*)
{
    return 0;
}

using UnlockDisplay = void (*) (Display*);

// The exit handler of the plug-in's own display: returning instead of exiting
// leaves the host running. Xlib took the display's lock for the exit it
// expected; it is given back, or JUCE's teardown would wait for it forever.
// JUCE stops polling the dead connection, so the message thread does not spin.
void forgetLostDisplay (Display* display, void* unlock)
{
    reinterpret_cast<UnlockDisplay> (unlock) (display);
    juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
}

struct Xlib
{
    XIOErrorHandler (*setIoErrorHandler) (XIOErrorHandler) = nullptr;
    void (*setIoErrorExitHandler) (Display*, XIOErrorExitHandler, void*) = nullptr;
    XIOErrorHandler defaultIoErrorHandler = nullptr;
    UnlockDisplay unlockDisplay = nullptr;
};

Xlib findXlib()
{
    Xlib x;
    // JUCE has loaded libX11 itself when it opened the display; only look it up.
    auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr)
        return x;
    x.setIoErrorHandler = reinterpret_cast<decltype (x.setIoErrorHandler)> (dlsym (lib, "XSetIOErrorHandler"));
    // libX11 before 1.8 has no exit handler: nothing to do there.
    x.setIoErrorExitHandler =
        reinterpret_cast<decltype (x.setIoErrorExitHandler)> (dlsym (lib, "XSetIOErrorExitHandler"));
    x.defaultIoErrorHandler = reinterpret_cast<XIOErrorHandler> (dlsym (lib, "_XDefaultIOError"));
    x.unlockDisplay = reinterpret_cast<UnlockDisplay> (dlsym (lib, "XUnlockDisplay"));
    return x;
}

// The I/O error handler is the process's: replace only Xlib's default. A host
// with a handler of its own keeps it (and its choice for its own displays; a
// display's default exit handler still exits).
void installIoErrorHandler (const Xlib& x)
{
    const auto previous = x.setIoErrorHandler (returnToExitHandler);
    if (previous != returnToExitHandler && previous != x.defaultIoErrorHandler)
        x.setIoErrorHandler (previous);
}
} // namespace

void HostDisplayGuard::keepHostAliveIfDisplayCloses()
{
    static std::atomic<Display*> guarded { nullptr };
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || guarded.load() == display)
        return;
    const auto x = findXlib();
    if (x.setIoErrorHandler == nullptr || x.setIoErrorExitHandler == nullptr || x.defaultIoErrorHandler == nullptr || x.unlockDisplay == nullptr)
        return;
    installIoErrorHandler (x);
    x.setIoErrorExitHandler (display, forgetLostDisplay, reinterpret_cast<void*> (x.unlockDisplay));
    guarded.store (display);
}
#else
void HostDisplayGuard::keepHostAliveIfDisplayCloses() {}
#endif
