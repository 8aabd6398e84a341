/*
 * Builds the web views that show widget pages and prepares what they load. Addresses of files in
 * the widget's folder become "widget" addresses, which XQURLProtocol serves; it finds the asking
 * page through the table of live views kept here. A request passes through the host's cookie
 * delegate, then the copying of cookies into the shared store, and only then reaches the base
 * class with its address converted. HTML text and raw data skip the cookie steps. Waiting steps
 * hold the view weakly, so a view that goes away meanwhile drops its load.
 */
#include "XQEngine/bridge/XQWKWebView.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQURLProtocol.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/network/KIVWebViewCookieManager.h"
#include "XQEngine/public/KIVWebViewCookieProtocol.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/RunLoop.h"
#include "platform/web/WebContext.h"

#include <map>

namespace {

// Entries are weak, so the table keeps no view alive; initWithFrame adds them and the destructor
// removes them. The map is never freed, so it stays usable for views destroyed late in the
// process.
std::map<uint64_t, std::weak_ptr<XQWKWebView>>& liveViews()
{
    static auto* views = new std::map<uint64_t, std::weak_ptr<XQWKWebView>>;
    return *views;
}

// Once per process: the engine's schemes go to the URL protocol, which finds the asking page here.
void routeEngineSchemes()
{
    static bool routed = false;
    if (routed)
        return;
    routed = true;
    XQURLProtocol::pageForWebView().install([](uint64_t identifier) {
        XQURLProtocol::RequestPage page;
        // For an unknown or dying view the page stays blank: no widget and no address.
        if (auto view = XQWKWebView::webViewWithIdentifier(identifier)) {
            page.widget = view->widget();
            page.url = view->url();
        }
        return page;
    });
    if (XQWKWebView::supportCustomProtocol())
        XQURLProtocol::registerSchemes(web::WebContext::shared());
}

// File access for pages loaded from file addresses: only what the page or its widget asks for.
bool allowsFileAccess(const base::Value& attribute, const std::shared_ptr<XQWidget>& widget)
{
    // The view's attribute wins over the widget's preference, even when it says no; with neither
    // set, access is denied.
    std::optional<std::string> value = stringValueForKey(attribute, "allowAccessFromFile");
    if (!value && widget)
        value = stringValueForKey(widget->preference(), "allowAccessFromFile");
    return value && XQValueConversion::boolFromString(*value);
}

// Both parts are appended as parsed, outside the encodeURI that callers apply to the path. A part
// that is present but empty still yields its "?" or "#".
std::string queryAndFragment(const XQURLReference& reference)
{
    std::string text;
    if (reference.query())
        text += "?" + *reference.query();
    if (reference.fragment())
        text += "#" + *reference.fragment();
    return text;
}

} // namespace

base::HookPoint<XQWKWebView::SharedCookiesForURL>& XQWKWebView::sharedCookiesForURL()
{
    static base::HookPoint<SharedCookiesForURL> hook("XQWKWebView.sharedCookiesForURL");
    return hook;
}

std::shared_ptr<XQWKWebView> XQWKWebView::initWithFrame(const ui::Rect& frame)
{
    return initWithFrame(frame, base::Value(), nullptr);
}

std::shared_ptr<XQWKWebView> XQWKWebView::initWithFrame(
    const ui::Rect& frame, const base::Value& attribute, const std::shared_ptr<XQPageContext>& pageContext)
{
    routeEngineSchemes();
    auto widget = pageContext ? pageContext->widget() : nullptr;
    web::WebViewSettings settings;
    settings.mediaPlaybackRequiresUserGesture = false;
    settings.drawsTransparentBackground = true;
    // Without an attribute object and a page context, both file settings keep the defaults of
    // WebViewSettings.
    if (attribute.is_object() && pageContext) {
        bool fileAccess = allowsFileAccess(attribute, widget);
        settings.allowFileAccessFromFileURLs = fileAccess;
        settings.allowUniversalAccessFromFileURLs = fileAccess;
    }
    // Cookies are copied unless the attribute turns it off; a missing key means yes.
    const base::Value* syncValue = objectForKey(attribute, "syncCookie");
    bool syncCookie = !syncValue || boolValueForKey(attribute, "syncCookie", true);
    auto view = std::make_shared<XQWKWebView>(PrivateTag {}, frame, settings, syncCookie, std::move(widget));
    // Done here and not in the constructor, because a weak pointer to the view exists only once
    // make_shared has returned.
    liveViews()[view->identifier()] = view;
    std::weak_ptr<XQWKWebView> weakView = view;
    // The callback holds the view weakly; a strong pointer would let the cookie store keep the
    // view alive, and the destructor that removes the observer would never run.
    view->m_cookieObserver = web::WebContext::shared().cookieStore().addObserver([weakView] {
        if (auto strong = weakView.lock())
            strong->cookiesDidChangeInCookieStore(web::WebContext::shared().cookieStore());
    });
    return view;
}

XQWKWebView::XQWKWebView(PrivateTag, const ui::Rect& frame, const web::WebViewSettings& settings,
    bool syncCookie, std::shared_ptr<XQWidget> widget)
    : web::WebView(frame, settings)
    , m_syncCookie(syncCookie)
    , m_widget(std::move(widget))
{
    setOpaque(false);
    setBackgroundColor(std::nullopt);
}

XQWKWebView::~XQWKWebView()
{
    *m_alive = false;
    base::RunLoop::main().cancelDelayedCalls(this);
    liveViews().erase(identifier());
    if (m_cookieObserver)
        web::WebContext::shared().cookieStore().removeObserver(m_cookieObserver);
}

std::shared_ptr<XQWKWebView> XQWKWebView::webViewWithIdentifier(uint64_t identifier)
{
    auto found = liveViews().find(identifier);
    return found == liveViews().end() ? nullptr : found->second.lock();
}

// Addresses ----------------------------------------------------------------------------------------

std::string XQWKWebView::convertToWebURL(std::string_view url) const
{
    auto reference = XQURLReference::parse(url);
    if (!m_widget || !reference || !reference->isFileURL())
        return std::string(url);
    std::string path = XQPathResolver::normalizedPath(reference->path());
    std::string folder = XQPathResolver::normalizedPath(m_widget->folderPath());
    if (folder.empty() || !XQPathResolver::isPathInside(path, folder) || path.size() <= folder.size())
        return std::string(url);
    std::string relative = path.substr(folder.size());
    if (!relative.starts_with('/'))
        relative.insert(relative.begin(), '/');
    return "widget://" + encodeURI(relative) + queryAndFragment(*reference);
}

std::string XQWKWebView::fileURLForWebURL(std::string_view url) const
{
    if (!m_widget || !url.starts_with("widget:"))
        return std::string(url);
    auto reference = XQURLReference::parse(XQURLProtocol::canonicalURL(url));
    if (!reference)
        return std::string(url);
    std::string folder = XQPathResolver::normalizedPath(m_widget->folderPath());
    // The joined path is normalised before the test below, so the test judges the final path and
    // not its spelling.
    std::string path
        = XQPathResolver::normalizedPath(XQPathResolver::joinPathComponent(folder, reference->path()));
    if (folder.empty() || !XQPathResolver::isPathInside(path, folder))
        return std::string(url);
    return "file://" + encodeURI(path) + queryAndFragment(*reference);
}

bool XQWKWebView::currentUrl(std::string_view current, std::string_view newUrl) const
{
    return convertToWebURL(current).find(convertToWebURL(newUrl)) != std::string::npos;
}

// Loading ------------------------------------------------------------------------------------------

void XQWKWebView::loadRequest(const web::URLRequest& request)
{
    // A copy, since the steps below may run after the caller's request is gone.
    web::URLRequest mutableRequest = request;
    auto cookieDelegate = KIVWebViewCookieManager::sharedManager().delegate();
    std::weak_ptr<XQWKWebView> weakSelf = sharedAs<XQWKWebView>();
    auto proceed = [weakSelf, mutableRequest] {
        auto self = weakSelf.lock();
        if (!self || self->isClosed())
            return;
        self->injectCookies(mutableRequest, [weakSelf, mutableRequest] {
            if (auto strong = weakSelf.lock(); strong && !strong->isClosed())
                strong->loadConverted(mutableRequest);
        });
    };
    // The host's delegate sets its own cookies first; the load waits for it.
    if (cookieDelegate && cookieDelegate->webView(*this, proceed))
        return;
    // Reached without a delegate or when it returned false. A delegate that returns true takes
    // over the duty to call proceed; until it does, nothing loads.
    proceed();
}

// Only the address changes. The base class is named explicitly, because this class's own
// loadRequest would start the cookie steps again.
void XQWKWebView::loadConverted(const web::URLRequest& request)
{
    web::URLRequest converted = request;
    converted.url = XQURLProtocol::canonicalURL(convertToWebURL(request.url));
    web::WebView::loadRequest(converted);
}

void XQWKWebView::injectCookies(const web::URLRequest& request, std::function<void()> completionHandler)
{
    if (!m_syncCookie) {
        completionHandler();
        return;
    }
    std::vector<web::Cookie> cookies;
    if (sharedCookiesForURL().isSet())
        cookies = sharedCookiesForURL()(request.url);
    const auto& stored = KIVWebViewCookieManager::sharedManager().storedCookies();
    cookies.insert(cookies.end(), stored.begin(), stored.end());
    // With no cookies there is no callback to count down, and the load would wait for the time
    // limit.
    if (cookies.empty()) {
        completionHandler();
        return;
    }

    // One completion, whichever comes first: the last cookie taken, or the time limit.
    struct Copy {
        size_t remaining;
        bool done = false;
        std::function<void()> completion;
        void finish()
        {
            // The last cookie and the time limit can both arrive; the second finds done set and
            // does nothing.
            if (done)
                return;
            done = true;
            auto run = std::move(completion);
            run();
        }
    };
    auto copy = std::make_shared<Copy>();
    // Set before any cookie is added, as a callback may come at once. Two shared and three stored
    // cookies give 5.
    copy->remaining = cookies.size();
    copy->completion = std::move(completionHandler);
    std::weak_ptr<bool> alive = m_alive;
    // Registered under this, so the destructor can cancel it.
    base::RunLoop::main().performAfter(
        cookieCopyTimeout,
        [copy, alive] {
            if (alive.lock())
                copy->finish();
        },
        this, base::RunLoopMode::Common, "cookieCopy");
    for (const web::Cookie& cookie : cookies) {
        web::WebContext::shared().cookieStore().addCookie(cookie, [copy](bool, const std::string&) {
            // A cookie that fails counts too, so one refusal does not hold up the load until the
            // time limit.
            if (--copy->remaining == 0)
                copy->finish();
        });
    }
}

void XQWKWebView::cookiesDidChangeInCookieStore(web::CookieStore& cookieStore)
{
    if (auto cookieDelegate = KIVWebViewCookieManager::sharedManager().delegate())
        cookieDelegate->webView(*this, cookieStore);
}

// The base address is converted like a request's, so relative links in the text resolve to widget
// addresses.
void XQWKWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    web::WebView::loadHTMLString(html, baseURL ? XQURLProtocol::canonicalURL(convertToWebURL(*baseURL)) : "");
}

void XQWKWebView::loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
    const std::string& textEncodingName, const std::optional<std::string>& baseURL)
{
    web::WebView::loadData(data, mimeType, textEncodingName,
        baseURL ? XQURLProtocol::canonicalURL(convertToWebURL(*baseURL)) : "");
}

// Scripts ------------------------------------------------------------------------------------------

std::optional<std::string> XQWKWebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    // Starts the script without waiting, so the answer is always none; callers that need the
    // result use evaluateJavaScript with a completion.
    web::WebView::evaluateJavaScript(script);
    return std::nullopt;
}

void XQWKWebView::evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion)
{
    web::WebView::evaluateJavaScript(script, std::move(completion));
}

void XQWKWebView::didMoveToWindow()
{
    // The base class hears only of entering a window; leaving one is not passed on.
    if (window())
        web::WebView::didMoveToWindow();
}
