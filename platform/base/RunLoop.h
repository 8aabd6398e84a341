#pragma once

#include <functional>

namespace base {

// The main run loop is GLib's default main context, run on the process's main thread (the thread
// that first touched the run loop, normally main()). Declarations others rely on; the rest of
// the run loop (timers, modes, display link, background queue, manual clock) lives here too.

bool isMainThread();

// Runs `work` at once when called on the main thread, else queues it on the main loop.
void runOnMain(std::function<void()> work);

// Always queues `work` on the main loop, even when called on the main thread.
void post(std::function<void()> work);

} // namespace base
