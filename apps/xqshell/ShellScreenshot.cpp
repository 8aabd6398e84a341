/*
 * Gets the screen ready to be captured and writes it to a PNG. Requests for fresh web pictures go
 * out in rounds, whose callbacks fill a shared Round while the main loop runs; a round with an
 * empty answer is followed by another until the deadline. Rendering takes no new snapshots, so
 * refreshWebSnapshots has to come before writePNG.
 */
#include "apps/xqshell/ShellScreenshot.h"

#include "platform/base/RunLoop.h"
#include "platform/host/ScreenCapture.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/web/WebView.h"

#include <chrono>
#include <memory>
#include <vector>

namespace ShellScreenshot {

namespace {

    using Clock = std::chrono::steady_clock;

    // How long to wait before asking again a web view that had no picture to give.
    constexpr double retryPauseSeconds = 0.05;

    // One round of snapshot requests: which views have answered, and whether every answer was a
    // picture.
    struct Round {
        // Weak, so that waiting for an answer does not keep a view alive; the same index in
        // `answered` belongs to the same view.
        std::vector<std::weak_ptr<web::WebView>> views;
        std::vector<bool> answered;
        bool allPictures = true;

        bool finished() const
        {
            for (size_t i = 0; i < views.size(); ++i) {
                // A view closed before it answers never calls back.
                auto view = views[i].lock();
                if (!answered[i] && view && !view->isClosed())
                    return false;
            }
            return true;
        }
    };

    double secondsLeft(Clock::time_point deadline)
    {
        return std::chrono::duration<double>(deadline - Clock::now()).count();
    }

} // namespace

std::optional<std::string> pageNotShown(bool startPageLoaded)
{
    auto views = host::ScreenCapture::visibleWebViews();
    // Walks the list from its end, where the front-most view is.
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        if (!(*view)->isLoading() && !(*view)->url().empty())
            continue;
        std::string address = (*view)->url();
        return "the page " + (address.empty() ? std::string("(no address yet)") : address)
            + " is still loading";
    }
    if (!startPageLoaded)
        return std::string("the start page has not finished loading");
    return std::nullopt;
}

bool refreshWebSnapshots(double limitSeconds)
{
    auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    while (true) {
        // Shared with the callbacks, since an answer may arrive after this function has timed out
        // and returned.
        auto round = std::make_shared<Round>();
        auto views = host::ScreenCapture::visibleWebViews();
        round->answered.assign(views.size(), false);
        for (size_t i = 0; i < views.size(); ++i) {
            round->views.push_back(views[i]);
            views[i]->takeSnapshot([round, i](std::shared_ptr<ui::Image> picture) {
                round->answered[i] = true;
                if (!picture)
                    round->allPictures = false;
            });
        }
        // Drops the strong references, or a view released during the wait could never expire in
        // finished().
        views.clear();
        if (!base::RunLoop::main().runUntil([round] { return round->finished(); }, secondsLeft(deadline)))
            return false;
        if (round->allPictures)
            return true;
        // With 0.04 s left, a 0.05 s pause would overrun the deadline, so it gives up here.
        if (secondsLeft(deadline) <= retryPauseSeconds)
            return false;
        // The condition never holds, so this is a pause that keeps the main loop running, and
        // pages can go on painting.
        base::RunLoop::main().runUntil([] { return false; }, retryPauseSeconds);
    }
}

base::Status writePNG(const std::string& path)
{
    if (path.empty())
        return base::fail("cannot write the screenshot: no path given");
    return ui::Renderer::writePNG(host::ScreenCapture::render(), path);
}

} // namespace ShellScreenshot
