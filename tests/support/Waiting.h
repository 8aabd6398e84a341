#pragma once

// Waiting for real events in tests: a page's load, a script's answer, a request reaching a
// server, a child process. Every suite waits this way, so that none depends on how fast WebKit
// or the machine is.

#include "platform/base/RunLoop.h"

#include <chrono>
#include <functional>

namespace xqtest {

// How long a test waits for a real event before it fails. Only a real fault reaches it: on a
// machine busy with other builds and suites a page can take many seconds, and no test judges how
// fast an event came (speed belongs to the benchmarks). Behaviour that is itself bounded in time
// is tested on the manual clock (ManualClock.h) or with an answer the test holds back
// (LoopbackServer::holdAnswers), never against a real load.
inline constexpr double eventWaitLimit = 60;

// Runs the real main loop (WebKit's, servers' and timers' events) until `condition` holds, for
// at most `seconds`; answers whether it held.
inline bool waitFor(const std::function<bool()>& condition, double seconds = eventWaitLimit)
{
    return base::RunLoop::main().runUntil(condition, seconds);
}

// Runs the real main loop for `seconds` whatever comes: for checks that something does not
// happen. Such a check never fails a sound machine, however slow; it only catches a fault there.
inline void runFor(double seconds)
{
    base::RunLoop::main().runUntil([] { return false; }, seconds);
}

// Checks `condition` every `interval` seconds, running the real main loop between the checks,
// for at most `seconds`: for states that no event announces (what a screen capture shows).
inline bool pollUntil(
    const std::function<bool()>& condition, double interval = 0.1, double seconds = eventWaitLimit)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        runFor(interval);
    }
    return true;
}

} // namespace xqtest
