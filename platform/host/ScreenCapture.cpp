/*
 * Finds the web views on the screen, has them renew their snapshots and draws the whole screen
 * into an image. writePNG() chains the steps: refresh and wait, render, write. The refresh is
 * counted by a PendingRefresh shared among the callbacks, so answers arriving after the wait has
 * ended still find it alive. render() alone asks for no new snapshots and draws those already
 * held.
 */
#include "platform/host/ScreenCapture.h"

#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/host/ContextMenuOverlay.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <cairo.h>

#include <utility>

namespace host {

namespace {

    bool isShown(const ui::View& view)
    {
        // Nearly transparent counts as hidden: an alpha of 0.005 is out, 0.01 is in.
        return !view.isHidden() && view.alpha() >= 0.01;
    }

    void collectWebViews(
        const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<web::WebView>>& found)
    {
        // Stops the whole branch, which is how a hidden superview hides the web views inside it.
        if (!view || !isShown(*view))
            return;
        // A view is added before its subviews, which lie in front of it, so the list runs back to
        // front.
        if (auto webView = std::dynamic_pointer_cast<web::WebView>(view); webView && !webView->isClosed())
            found.push_back(webView);
        for (const auto& subview : view->subviews())
            collectWebViews(subview, found);
    }

    // Counts the answers of one refresh; the last one runs the completion.
    struct PendingRefresh {
        size_t remaining = 0;
        std::function<void()> done;

        void answered()
        {
            // With 3 views the count goes 3, 2, 1, 0 and the third answer runs the completion.
            // Further answers find 0 and do nothing. The exchange empties the function before it
            // runs, so it cannot run twice.
            if (remaining > 0 && --remaining == 0 && done)
                std::exchange(done, nullptr)();
        }
    };

} // namespace

std::vector<std::shared_ptr<web::WebView>> ScreenCapture::visibleWebViews()
{
    std::vector<std::shared_ptr<web::WebView>> found;
    for (const auto& window : ui::Application::shared().windows())
        collectWebViews(window, found);
    return found;
}

void ScreenCapture::refreshWebSnapshots(std::function<void()> done)
{
    auto views = visibleWebViews();
    if (views.empty()) {
        if (done)
            done();
        return;
    }
    auto pending = std::make_shared<PendingRefresh>();
    // The full count is set before the first request, so a view that answers at once cannot finish
    // the refresh early.
    pending->remaining = views.size();
    pending->done = std::move(done);
    for (const auto& view : views) {
        // A view closed before it answers never calls back: count it as answered then.
        view->takeSnapshot([pending](std::shared_ptr<ui::Image>) { pending->answered(); });
        if (view->isClosed())
            pending->answered();
    }
}

bool ScreenCapture::refreshWebSnapshotsAndWait(double limitSeconds)
{
    // Shared rather than local, since a late answer may set it after this function has returned at
    // the limit.
    auto finished = std::make_shared<bool>(false);
    refreshWebSnapshots([finished] { *finished = true; });
    // Other work on the main loop runs during the wait, so callers should expect views and windows
    // to have changed.
    return base::RunLoop::main().runUntil([finished] { return *finished; }, limitSeconds);
}

std::shared_ptr<ui::Image> ScreenCapture::render(double scale)
{
    // The menu a page keeps is drawn by the toolkit: in step before the picture is taken.
    ContextMenuOverlay::shared().update();
    if (scale <= 0)
        scale = ui::Screen::main().scale();
    auto screen = ui::Renderer::renderScreen(scale);
    if (!screen)
        return nullptr;
    auto image = ui::Image::create(screen->pixelWidth(), screen->pixelHeight(), scale);
    if (!image)
        return nullptr;
    {
        // The black goes down first and the screen over it, so transparent parts come out black.
        // The block ends the drawing context before the surface is flushed.
        ui::CairoPtr cr(cairo_create(image->cairoSurface()));
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        cairo_paint(cr.get());
        cairo_set_source_surface(cr.get(), screen->cairoSurface(), 0, 0);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(image->cairoSurface());
    return image;
}

base::Status ScreenCapture::writePNG(const std::string& path, double scale, double limitSeconds)
{
    // The result is not needed: when time runs out, the picture is made with the snapshots held so
    // far.
    refreshWebSnapshotsAndWait(limitSeconds);
    auto image = render(scale);
    if (path.empty())
        return base::fail("cannot write the screenshot: no path given");
    return ui::Renderer::writePNG(image, path);
}

} // namespace host
