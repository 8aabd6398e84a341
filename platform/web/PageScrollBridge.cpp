/*
 * Takes the page's scroll reports into a ui::ScrollView model and sends the model's own moves back
 * to the page. Both directions meet in scrollViewDidScroll, so m_applying marks changes that came
 * from the page and stops them from being echoed to it. Zoom works alike: the first report starts
 * a watch on WebKit's zoom level, and m_applyingZoom hides the changes made here. detach() clears
 * m_view, after which reports, scrolls and zoom changes are ignored.
 */
#include "platform/web/PageScrollBridge.h"

#include "platform/web/WebView.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace web {

namespace {

    // Reports at most once per frame, and only what changed. The sizes are read in the page's next
    // animation frame, just before it lays itself out for drawing anyway: read from a timer they
    // would force a layout of their own (at DOMContentLoaded, in the middle of every load). A page
    // that draws no frames reports from the timer a little later.
    const char* const metricsScript = R"JS((function () {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var channel = handlers && handlers.xqPageScroll;
    if (!channel || window !== window.top)
        return;
    var queued = false, last = '';
    function report() {
        queued = false;
        var root = document.documentElement;
        if (!root)
            return;
        var body = document.body;
        var metrics = {
            x: window.scrollX, y: window.scrollY,
            width: Math.max(root.scrollWidth, body ? body.scrollWidth : 0),
            height: Math.max(root.scrollHeight, body ? body.scrollHeight : 0),
            viewportWidth: window.innerWidth, viewportHeight: window.innerHeight
        };
        var text = JSON.stringify(metrics);
        if (text === last)
            return;
        last = text;
        channel.postMessage(metrics);
    }
    function schedule() {
        if (queued)
            return;
        queued = true;
        var done = false;
        function once() {
            if (!done) {
                done = true;
                report();
            }
        }
        if (typeof window.requestAnimationFrame === 'function')
            window.requestAnimationFrame(once);
        setTimeout(once, 100);
    }
    window.addEventListener('scroll', schedule, { passive: true });
    window.addEventListener('resize', schedule);
    window.addEventListener('load', schedule);
    document.addEventListener('DOMContentLoaded', function () {
        schedule();
        if (window.ResizeObserver)
            new ResizeObserver(schedule).observe(document.documentElement);
    });
})();)JS";

    // Leaves out untouched when the key is missing, not a number or not finite, so the caller can
    // drop a bad report before it reaches the model.
    bool readNumber(const base::Value& metrics, const char* key, double& out)
    {
        auto it = metrics.find(key);
        if (it == metrics.end() || !it->is_number())
            return false;
        double value = it->get<double>();
        if (!std::isfinite(value))
            return false;
        out = value;
        return true;
    }

} // namespace

PageScrollBridge::PageScrollBridge(WebView& view)
    : m_view(&view)
{
}

const std::string& PageScrollBridge::script()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string text = metricsScript;
    return text;
}

void PageScrollBridge::pageDidReport(const base::Value& metrics)
{
    if (!m_view || !metrics.is_object())
        return;
    // Runs before the numbers are checked, so even a report that is then dropped starts the zoom
    // watch.
    watchZoomLevel();
    double x = 0, y = 0, width = 0, height = 0, viewportWidth = 0, viewportHeight = 0;
    if (!readNumber(metrics, "x", x) || !readNumber(metrics, "y", y) || !readNumber(metrics, "width", width)
        || !readNumber(metrics, "height", height))
        return;
    // The viewport is optional and taken as a pair: if either number is missing, the previous
    // m_viewport stays.
    if (readNumber(metrics, "viewportWidth", viewportWidth)
        && readNumber(metrics, "viewportHeight", viewportHeight))
        m_viewport = { std::max(0.0, viewportWidth), std::max(0.0, viewportHeight) };
    ui::ScrollView& scrollView = *m_view->scrollView();
    // A new content size may move the offset; the flag keeps such a move from scrolling the page.
    // The old value is put back instead of false, so a nested call does not end an outer one's
    // protection.
    bool wasApplying = std::exchange(m_applying, true);
    scrollView.setContentSize({ std::max(0.0, width), std::max(0.0, height) });
    m_applying = wasApplying;
    // The page cannot scroll past its edges; the model can (a pull past the top, a refresh header
    // holding the content lowered, a load-more footer holding it raised). A report of the page
    // resting at the edge the model is past leaves the model where it is.
    ui::Point model = scrollView.contentOffset();
    // With height 2000 and viewport 800 the page's bottom is 1200. A model at 1260 stays there
    // when the page reports 1200, but follows a report of 900; a model at -60 stays while the page
    // reports 0. Without a known viewport height the bottom is unknown, so that half of the test
    // is off. x is taken from the page in every case.
    double pageBottom = std::max(0.0, height - m_viewport.height);
    if ((model.y < 0 && y <= 0) || (model.y > pageBottom && y >= pageBottom && m_viewport.height > 0))
        y = model.y;
    applyOffset(scrollView, { x, y });
}

void PageScrollBridge::applyOffset(ui::ScrollView& scrollView, const ui::Point& offset)
{
    bool wasApplying = std::exchange(m_applying, true);
    if (scrollView.contentOffset() != offset)
        scrollView.setContentOffset(offset);
    m_applying = wasApplying;
}

double PageScrollBridge::contentDisplacement() const
{
    if (!m_view)
        return 0;
    const ui::ScrollView& scrollView = *m_view->m_scrollView;
    double y = scrollView.contentOffset().y;
    // Until the page has reported a viewport, the scroll view's own height stands in for it.
    double viewport = m_viewport.height > 0 ? m_viewport.height : scrollView.bounds().height();
    double pageBottom = std::max(0.0, scrollView.contentSize().height - viewport);
    // Content 2000 and viewport 800 give a bottom of 1200: y -60 yields 60, y 1260 yields -60, y
    // 500 yields 0. Content shorter than the viewport has bottom 0, so the result is then -y.
    return std::clamp(y, 0.0, pageBottom) - y;
}

void PageScrollBridge::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (!m_view)
        return;
    // The page's drawing follows the model past the page's edges.
    m_view->setNeedsDisplay();
    // Checked after the redraw request, because a move that came from the page also changes what
    // is drawn; it just must not be sent back.
    if (m_applying)
        return;
    m_view->scrollPageOnly(scrollView.contentOffset());
}

// Zoom --------------------------------------------------------------------------------------------

PageScrollBridge::~PageScrollBridge()
{
    detach();
}

void PageScrollBridge::detach()
{
    // The signal handler holds a plain pointer to this object, so it has to be disconnected before
    // the object goes. Clearing both fields makes a second call, such as the destructor's after
    // close(), do nothing.
    m_view = nullptr;
    if (m_zoomSource && m_zoomHandler)
        g_signal_handler_disconnect(m_zoomSource, m_zoomHandler);
    m_zoomSource = nullptr;
    m_zoomHandler = 0;
}

void PageScrollBridge::watchZoomLevel()
{
    // Connects once. While there is no WebKit view yet it returns, and the next report tries
    // again.
    if (m_zoomHandler || !m_view || !m_view->webkitWebView())
        return;
    m_zoomSource = m_view->webkitWebView();
    // The current level becomes the baseline, so a zoom set before the watch began does not count
    // as an attempt.
    m_zoomScale = webkit_web_view_get_zoom_level(m_zoomSource);
    auto changed = +[](WebKitWebView* source, GParamSpec*, gpointer data) {
        static_cast<PageScrollBridge*>(data)->zoomLevelDidChange(webkit_web_view_get_zoom_level(source));
    };
    m_zoomHandler = g_signal_connect(m_zoomSource, "notify::zoom-level", G_CALLBACK(changed), this);
}

void PageScrollBridge::setZoomLevel(double level)
{
    if (!m_zoomSource)
        return;
    // WebKit's setter emits notify::zoom-level while it runs, and the flag makes
    // zoomLevelDidChange skip that signal.
    bool wasApplying = std::exchange(m_applyingZoom, true);
    webkit_web_view_set_zoom_level(m_zoomSource, level);
    m_applyingZoom = wasApplying;
}

void PageScrollBridge::zoomLevelDidChange(double level)
{
    if (m_applyingZoom || !m_view || !std::isfinite(level) || level <= 0 || level == m_zoomScale)
        return;
    ui::ScrollView& scrollView = *m_view->scrollView();
    auto delegate = scrollView.delegate();
    auto zoomed = delegate ? delegate->viewForZoomingInScrollView(scrollView) : nullptr;
    if (!zoomed) {
        // With the model at 1 and a new level of 1.1, this sets the view back to 1; m_zoomScale
        // has not changed yet.
        setZoomLevel(m_zoomScale);
        return;
    }
    delegate->scrollViewWillBeginZooming(scrollView, zoomed.get());
    // Stored between the callbacks: zoomScale() still gives the old scale in
    // scrollViewWillBeginZooming and the new one from scrollViewDidZoom on.
    m_zoomScale = level;
    delegate->scrollViewDidZoom(scrollView);
    delegate->scrollViewDidEndZooming(scrollView, zoomed.get(), level);
}

std::shared_ptr<ui::View> PageScrollBridge::viewForZoomingInScrollView(ui::ScrollView&)
{
    return m_view ? m_view->shared() : nullptr;
}

} // namespace web
