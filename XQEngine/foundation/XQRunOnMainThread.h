#pragma once

#include <functional>

// Runs `work` at once when called on the main thread, before returning; from any other thread
// it queues `work` on the main run loop and returns at once. Code after the call must not assume
// that the work has run.
void XQRunOnMainThread(std::function<void()> work);
