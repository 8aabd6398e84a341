#pragma once

#include "XQEngine/bridge/XQPageKinds.h"
#include "platform/web/WebError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A page container's record of its document loads: the load state its window hears, the page's
// title and progress, whether and how long the last load took, the completion waiting for the
// current load, and the start-up wait of a window's first page. It only records and times; the
// container tells its window about state changes. Main thread.
class XQPageLoadTracker {
public:
    using Completion = std::function<void(bool success, const std::optional<web::WebError>& error)>;
    // How long a window's first page holds its opener at most, on the main run loop's clock.
    static constexpr double startUpWaitLimit = 1.0;

    // A document load starts: not finished, its start taken on the main run loop's clock.
    void loadStarted();
    // The load ended: finished, its load time taken, the start-up wait over, the completion run
    // (once).
    void loadEnded(bool success, const std::optional<web::WebError>& error);
    // How many loads have ended (a load that ended while it was being started leaves nothing to
    // wait for).
    uint64_t loadEnds() const { return m_loadEnds; }
    bool loadFinished() const { return m_loadFinished; }
    // Milliseconds from the start to the end of the last completed document load, on the main
    // run loop's clock (20 when that clock went backwards); 0 before the first load ends.
    int64_t pageLoadTime() const { return m_pageLoadTime; }

    // The completion of the load now starting; it runs once, when that load ends.
    const Completion& loadCompletion() const { return m_loadCompletion; }
    void setLoadCompletion(Completion completion) { m_loadCompletion = std::move(completion); }
    // Runs and clears the completion without ending a load (there is nothing to load).
    void runCompletion(bool success, const std::optional<web::WebError>& error);

    // Runs the main loop until a load ends or stopWaitLoading, for at most startUpWaitLimit on
    // the run loop's clock. `page` stays alive meanwhile; the delayed end of the wait is filed
    // under it, so cancelling the page's delayed calls cancels it.
    void waitForFirstLoad(const std::shared_ptr<void>& page);
    bool waitLoading() const { return m_waitLoading; }
    void stopWaitLoading() { m_waitLoading = false; }

    XQLoadState loadState() const { return m_loadState; }
    void setLoadState(XQLoadState state) { m_loadState = state; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    float estimatedProgress() const { return m_estimatedProgress; }
    void setEstimatedProgress(float progress) { m_estimatedProgress = progress; }

private:
    bool m_loadFinished = false;
    double m_beforeLoadDate = 0;
    int64_t m_pageLoadTime = 0;
    bool m_waitLoading = false;
    uint64_t m_loadEnds = 0;
    Completion m_loadCompletion;
    XQLoadState m_loadState = XQLoadState::Committed;
    std::string m_title;
    float m_estimatedProgress = 0;
};
