/*
 * Connects a web page's load events and refresh requests to on-screen progress and refresh views.
 * A registry holds one XQWebViewRefresh per page; forPage creates it on demand, and the hooks
 * placed by install use it to show, update and hide the progress view. The header and footer are
 * built when first needed, and their refreshing blocks answer the page through the request's
 * context, after which a separate request ends the refresh. The page is held weakly, so the
 * registry does not keep it alive.
 */
#include "XQEngine/elements/XQWebViewRefresh.h"

#include "XQEngine/bridge/XQMethodContext.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQScrollViewDelegateProxy.h"
#include "XQEngine/bridge/XQWebViewProtocol.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQRefreshHeaderSwipe.h"
#include "XQEngine/elements/XQRefreshView.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <map>

namespace {

// The registry's key is a bare address, which a later page may reuse. The weak pointer tells
// whether the entry still belongs to a live page.
struct Entry {
    std::weak_ptr<XQWebView> page;
    std::shared_ptr<XQWebViewRefresh> refresh;
};

std::map<const XQWebView*, Entry>& registry()
{
    static std::map<const XQWebView*, Entry> entries;
    return entries;
}

void pruneRegistry()
{
    std::erase_if(registry(), [](const auto& item) { return item.second.page.expired(); });
}

const ui::Color pullHeaderColor(187 / 255.0, 236 / 255.0, 153 / 255.0);

// An answer that keeps the page's callback for the next pull.
std::function<void()> answerNotFinal(const std::shared_ptr<XQMethodContext>& context)
{
    return [context] {
        if (context)
            context->callbackWithRet(base::Value::object(), std::nullopt, false);
    };
}

const base::Value& paramOf(const std::shared_ptr<XQMethodContext>& context)
{
    // Static because a reference to it is returned; a local object would be gone by then.
    static const base::Value empty = base::Value::object();
    return context ? context->param() : empty;
}

// A text that is missing from the parameters keeps its present value. showTime is applied only
// when the key is there, so a later request without it does not bring back a hidden time line.
void applyTexts(XQRefreshView& view, const base::Value& param)
{
    view.setBgColor(XQColor::colorFromNSString(stringValueForKey(param, "bgColor", "")));
    view.setTextColor(XQColor::colorFromNSString(stringValueForKey(param, "textColor", "")));
    if (auto text = stringValueForKey(param, "textDown"))
        view.setTextDown(*text);
    if (auto text = stringValueForKey(param, "textUp"))
        view.setTextUp(*text);
    if (auto text = stringValueForKey(param, "textLoading"))
        view.setTextLoading(*text);
    if (auto text = stringValueForKey(param, "textTime"))
        view.setTextTime(*text);
    if (param.is_object() && param.contains("showTime"))
        view.setShowTime(boolValueForKey(param, "showTime", true));
}

// Clearing the caller's pointer is what lets the next make method build a new view; otherwise it
// would go on using the removed one.
template <class View> void dropView(std::shared_ptr<View>& view)
{
    if (!view)
        return;
    view->finishRefreshing();
    view->removeFromSuperview();
    view = nullptr;
}

} // namespace

// The bar.

XQWebViewProgressView::XQWebViewProgressView(const ui::Rect& frame)
    : ui::View(frame)
    , m_progressBarView(ui::View::create(ui::Rect(ui::Point(), frame.size)))
{
    // The bar lies over the page, so it must not take touches.
    setUserInteractionEnabled(false);
    setAutoresizingMask(ui::FlexibleWidth);
    m_progressBarView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_progressBarView->setBackgroundColor(ui::Color(69 / 255.0, 192 / 255.0, 26 / 255.0));
    addSubview(m_progressBarView);
    setProgress(0);
}

void XQWebViewProgressView::setProgressColor(const ui::Color& color)
{
    m_progressBarView->setBackgroundColor(color);
}

// Only values strictly between 0 and 1 are visible: at 0.5 a bar area 320 wide is filled to 160,
// while 0 and 1 both give width 0 and alpha 0. So passing 1 hides the bar rather than showing it
// full, and does so without animation.
void XQWebViewProgressView::setProgress(float progress, bool animated)
{
    m_progress = progress;
    bool running = progress > 0 && progress < 1;
    double width = bounds().size.width * std::clamp(static_cast<double>(progress), 0.0, 1.0);
    auto bar = m_progressBarView;
    auto apply = [bar, width, running, this] {
        ui::Rect rect = bar->frame();
        rect.size.width = running ? width : 0;
        rect.size.height = bounds().size.height;
        bar->setFrame(rect);
        bar->setAlpha(running ? 1 : 0);
    };
    if (running && animated)
        ui::View::animate(barAnimationDuration, apply);
    else
        ui::View::performWithoutAnimation(apply);
}

// The page's refresh views.

std::shared_ptr<XQWebViewRefresh> XQWebViewRefresh::forPage(XQWebView& page)
{
    // Pruning first removes an entry left by a dead page at the same address; operator[] then adds
    // an empty one, which is filled below. A shared_ptr must own the page for sharedAs to work.
    pruneRegistry();
    auto& entry = registry()[&page];
    if (!entry.refresh || entry.page.expired()) {
        entry.page = page.sharedAs<XQWebView>();
        entry.refresh = std::make_shared<XQWebViewRefresh>(page);
    }
    return entry.refresh;
}

std::shared_ptr<XQWebViewRefresh> XQWebViewRefresh::existing(const XQWebView& page)
{
    auto found = registry().find(&page);
    if (found == registry().end() || found->second.page.expired())
        return nullptr;
    return found->second.refresh;
}

void XQWebViewRefresh::install()
{
    // A second call must not wrap the hooks again, or each event would be handled twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    XQWebView::loadFeedback().wrap(
        [](const auto& previous, XQWebView& page, XQWebView::LoadFeedback feedback, float progress) {
            if (previous)
                previous(page, feedback, progress);
            // Pages with no progress settings and no refresh object are skipped, so loading them
            // creates no registry entry.
            if (!page.progress() && !existing(page))
                return;
            auto refresh = forPage(page);
            switch (feedback) {
            case XQWebView::LoadFeedback::Started:
                refresh->showProgressView();
                break;
            case XQWebView::LoadFeedback::Progress:
                // Showing comes first because updateProgressView does nothing until the bar
                // exists.
                refresh->showProgressView();
                refresh->updateProgressView(progress);
                break;
            case XQWebView::LoadFeedback::Ended:
                refresh->hideProgressView();
                break;
            }
        });
    XQWebView::endRefreshHeader().wrap([](const auto& previous, XQWebView& page) {
        if (previous)
            previous(page);
        endModuleHeaders(page);
    });
}

// A module is told in one of two ways: the jsmethod_ selector takes precedence and gets a method
// context, the plain selector gets an empty object. A module that has both is called once.
void XQWebViewRefresh::endModuleHeaders(XQWebView& page)
{
    page.setIsScrolling(false);
    for (const auto& instance : page.modules().instances()) {
        if (instance->xq_respondsSelector("jsmethod_refreshHeaderLoadDone:")) {
            auto module = std::dynamic_pointer_cast<XQModule>(instance);
            auto context = XQModuleMethodContext::initWithModule(
                module, "refreshHeaderLoadDone", base::Value::object(), 0);
            XQRuntime::invokeNoReturnMethod(*instance, "jsmethod_refreshHeaderLoadDone:", XQValue(context));
        } else if (instance->xq_respondsSelector("refreshHeaderLoadDone:")) {
            XQRuntime::invokeNoReturnMethod(*instance, "refreshHeaderLoadDone:", XQValue(base::Value::object()));
        }
    }
}

XQWebViewRefresh::XQWebViewRefresh(XQWebView& page)
    : m_page(page.sharedAs<XQWebView>())
{
}

bool XQWebViewRefresh::isSwipeStyle() const
{
    // The style is read from the page at each call; when the page is gone, the answer is false and
    // the pull style applies.
    auto page = m_page.lock();
    return page && page->defaultRefreshHeader() == "swipe";
}

// Null means no usable image: the page is gone, the key is missing, no readable path results or
// the file does not exist. The pull header and the footer treat null differently.
std::shared_ptr<ui::Image> XQWebViewRefresh::imageForParameter(const base::Value& param) const
{
    auto page = m_page.lock();
    auto name = stringValueForKey(param, "loadingImg");
    if (!page || !name)
        return nullptr;
    auto path = XQPathConfinement::addressForReading(*name, page->url(), page->widget());
    if (!path || !base::FileUtils::exists(*path))
        return nullptr;
    return ui::Image::fromFile(*path);
}

void XQWebViewRefresh::setRefreshHeaderInfo(const std::shared_ptr<XQMethodContext>& context)
{
    if (isSwipeStyle())
        setRefreshHeaderSwipeInfo(context);
    else
        setRefreshHeaderPullInfo(context);
}

// True means m_refreshHeader can be used, whether it was there or has just been made; false means
// the page or its scroll view is missing, and callers then give up without an error.
bool XQWebViewRefresh::makePullHeader()
{
    if (m_refreshHeader)
        return true;
    auto page = m_page.lock();
    auto scroll = page ? page->scrollView() : nullptr;
    if (!scroll)
        return false;
    m_refreshHeader = XQRefreshHeader::initWithScrollView(scroll);
    m_refreshHeader->setBgColor(pullHeaderColor);
    // The header learns of drags through scroll view delegate messages, so it has to be registered
    // with the page.
    page->setScrollViewDelegate(m_refreshHeader);
    return true;
}

bool XQWebViewRefresh::makeSwipeHeader()
{
    if (m_refreshHeaderSwipe)
        return true;
    auto page = m_page.lock();
    auto scroll = page ? page->scrollView() : nullptr;
    std::shared_ptr<ui::View> container = page && page->webView() ? page->webView()->pageView() : nullptr;
    if (!scroll || !container)
        return false;
    m_refreshHeaderSwipe = XQRefreshHeaderSwipe::initWithContainerView(container, scroll);
    return true;
}

bool XQWebViewRefresh::makeFooter()
{
    if (m_refreshFooter)
        return true;
    auto page = m_page.lock();
    auto scroll = page ? page->scrollView() : nullptr;
    if (!scroll)
        return false;
    m_refreshFooter = XQRefreshFooter::initWithScrollView(scroll);
    page->setScrollViewDelegate(m_refreshFooter);
    return true;
}

void XQWebViewRefresh::setRefreshHeaderPullInfo(const std::shared_ptr<XQMethodContext>& context)
{
    const base::Value& param = paramOf(context);
    if (!boolValueForKey(param, "visible", true)) {
        dropView(m_refreshHeader);
        return;
    }
    if (!makePullHeader())
        return;
    // Replaced with each request, so the latest context answers the next pull.
    m_refreshHeader->setRefreshingBlock(answerNotFinal(context));
    // Without a usable image the header keeps the arrow it has.
    if (auto image = imageForParameter(param))
        m_refreshHeader->setArrowImage(image);
    applyTexts(*m_refreshHeader, param);
}

void XQWebViewRefresh::setRefreshHeaderSwipeInfo(const std::shared_ptr<XQMethodContext>& context)
{
    const base::Value& param = paramOf(context);
    if (!boolValueForKey(param, "visible", true)) {
        dropView(m_refreshHeaderSwipe);
        return;
    }
    if (!makeSwipeHeader())
        return;
    // The defaults are applied with each request, so a colour left out goes back to its default
    // here, whereas the pull header keeps texts that are left out.
    m_refreshHeaderSwipe->setBgColor(XQColor::colorFromNSString(stringValueForKey(param, "bgColor", "#fff")));
    m_refreshHeaderSwipe->setProgressColor(
        XQColor::colorFromNSString(stringValueForKey(param, "pathColor", "#0F9D58")));
    m_refreshHeaderSwipe->setRefreshingBlock(answerNotFinal(context));
}

// Makes the header when there is none; no refreshing block has been set on it then, so the page
// gets no callback from it.
void XQWebViewRefresh::refreshHeaderLoading(const std::shared_ptr<XQMethodContext>&)
{
    if (isSwipeStyle()) {
        if (makeSwipeHeader())
            m_refreshHeaderSwipe->beginRefreshing();
    } else if (makePullHeader()) {
        m_refreshHeader->beginRefreshing();
    }
}

void XQWebViewRefresh::refreshHeaderLoadDone(const std::shared_ptr<XQMethodContext>&)
{
    if (isSwipeStyle()) {
        if (m_refreshHeaderSwipe)
            m_refreshHeaderSwipe->finishRefreshing();
    } else if (m_refreshHeader) {
        m_refreshHeader->finishRefreshing();
    }
}

void XQWebViewRefresh::setRefreshFooterInfo(const std::shared_ptr<XQMethodContext>& context)
{
    const base::Value& param = paramOf(context);
    if (!boolValueForKey(param, "visible", true)) {
        dropView(m_refreshFooter);
        return;
    }
    if (!makeFooter())
        return;
    m_refreshFooter->setRefreshingBlock(answerNotFinal(context));
    // Unlike the header, the footer is given a null image too, which clears its arrow.
    m_refreshFooter->setArrowImage(imageForParameter(param));
    applyTexts(*m_refreshFooter, param);
}

void XQWebViewRefresh::refreshFooterLoading(const std::shared_ptr<XQMethodContext>&)
{
    if (makeFooter())
        m_refreshFooter->beginRefreshing();
}

void XQWebViewRefresh::refreshFooterLoadDone(const std::shared_ptr<XQMethodContext>&)
{
    if (m_refreshFooter)
        m_refreshFooter->finishRefreshing();
}

// The type "page" selects the bar, any other the centred box. Height, title and text are read when
// the view is first made; the bar's colour and the box's position are set again with each call.
void XQWebViewRefresh::showProgressView()
{
    auto page = m_page.lock();
    if (!page || !page->progress())
        return;
    const base::Value& settings = *page->progress();
    if (stringValueForKey(settings, "type", "default") == "page") {
        if (!m_webViewProgressView) {
            double height = numberValueForKey(settings, "height", base::NumberKind::Length, 3);
            m_webViewProgressView
                = std::make_shared<XQWebViewProgressView>(ui::Rect(0, 0, page->bounds().size.width, height));
        }
        // Starts at a tenth, because 0 would leave the bar invisible until the first progress
        // event.
        m_webViewProgressView->setProgress(0.1f);
        page->addSubview(m_webViewProgressView);
        if (auto color = XQColor::colorFromNSString(stringValueForKey(settings, "color", "")))
            m_webViewProgressView->setProgressColor(*color);
        return;
    }
    if (!m_progressView) {
        m_progressView = XQProgress::initWithView(*page);
        m_progressView->setAnimationType(0);
        m_progressView->setTitle(stringValueForKey(settings, "title", engineLocalizedString("加载中...")));
        m_progressView->setSubTitle(stringValueForKey(settings, "text", ""));
    }
    ui::Size size = page->bounds().size;
    m_progressView->setFrame(ui::Rect((size.width - XQProgress::boxSide) * 0.5,
        (size.height - XQProgress::boxSide) * 0.5, XQProgress::boxSide, XQProgress::boxSide));
    // A box already on screen is just raised; show() is called only when it has to be added to the
    // page again.
    if (auto parent = m_progressView->superview()) {
        parent->bringSubviewToFront(m_progressView.get());
    } else {
        page->addSubview(m_progressView);
        m_progressView->show();
    }
}

void XQWebViewRefresh::hideProgressView()
{
    if (m_progressView)
        m_progressView->hide();
    // The value 1 hides the bar, which stays in the page for the next load.
    if (m_webViewProgressView)
        m_webViewProgressView->setProgress(1);
}

void XQWebViewRefresh::updateProgressView(float progress)
{
    if (!m_webViewProgressView)
        return;
    if (auto parent = m_webViewProgressView->superview())
        parent->bringSubviewToFront(m_webViewProgressView.get());
    m_webViewProgressView->setProgress(progress, true);
}

namespace {

// Initializing this constant runs install during static initialization, so no other code has to
// call it. The comma expression only supplies a value.
[[maybe_unused]] const bool installedLoadFeedback = (XQWebViewRefresh::install(), true);

} // namespace
