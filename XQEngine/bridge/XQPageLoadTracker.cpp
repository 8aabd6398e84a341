/*
 * Times a page's document loads and can hold the opener of the first one: the end of a load fixes
 * its duration, releases the wait and then runs the completion.
 */
#include "XQEngine/bridge/XQPageLoadTracker.h"

#include "platform/base/RunLoop.h"

#include <utility>

namespace {

// On a manual clock (tests) the start-up limit passes only when the clock is moved; real time
// then only guards against a clock nobody moves.
constexpr double manualClockWaitGuard = 60;

} // namespace

void XQPageLoadTracker::loadStarted()
{
    m_loadFinished = false;
    m_beforeLoadDate = base::RunLoop::main().now();
}

void XQPageLoadTracker::loadEnded(bool success, const std::optional<web::WebError>& error)
{
    m_loadFinished = true;
    auto elapsed = static_cast<int64_t>((base::RunLoop::main().now() - m_beforeLoadDate) * 1000);
    // A start at 10.0 and an end at 10.25 give 250.
    m_pageLoadTime = elapsed < 0 ? 20 : elapsed;
    ++m_loadEnds;
    stopWaitLoading();
    runCompletion(success, error);
}

void XQPageLoadTracker::runCompletion(bool success, const std::optional<web::WebError>& error)
{
    // Emptied before the call, so a completion that sets a new one or ends up here again is not
    // run twice.
    if (auto done = std::exchange(m_loadCompletion, {}))
        done(success, error);
}

void XQPageLoadTracker::waitForFirstLoad(const std::shared_ptr<void>& page)
{
    m_waitLoading = true;
    auto& loop = base::RunLoop::main();
    std::weak_ptr<void> weakPage = page;
    loop.performAfter(
        startUpWaitLimit,
        [weakPage, this] {
            // The lock guards the bare this pointer, which is used only while the page lives.
            if (weakPage.lock())
                stopWaitLoading();
        },
        page.get(), base::RunLoopMode::Common, "stopWaitLoading");
    loop.runUntil(
        [this] { return !m_waitLoading; }, loop.isManualClock() ? manualClockWaitGuard : startUpWaitLimit);
    // Needed when runUntil gave up at its own limit with the flag still set.
    m_waitLoading = false;
}
