#pragma once

#include <functional>

// How work reaches the native page engine, which runs on the main thread: on the main thread the
// closure runs at once, before the call returns; elsewhere it is queued on the main run loop and
// the caller does not wait. An empty closure does nothing.
void QNTRunOnMainThread(std::function<void()> work);
