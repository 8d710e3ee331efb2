#pragma once

// JUCE's Linux plug-in message thread opens an X display when the plug-in loads,
// even in a host without any window (":0.0" when DISPLAY is unset). If that X
// server goes away, Xlib's default ends the whole host process with exit(1)
// from the plug-in's thread, while the host's own threads still run: an export
// dies, often with a corrupted heap as its static objects are torn down under
// the running threads. This keeps the host alive instead: the lost display is
// only forgotten.
namespace HostDisplayGuard
{
// Cheap and idempotent; call from the constructor and from prepareToPlay.
void keepHostAliveIfDisplayCloses();
} // namespace HostDisplayGuard
