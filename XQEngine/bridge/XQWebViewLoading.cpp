// Page loading: starting a load, its headers and user agent, the engines' load events turned into
// one sequence of container callbacks, the error page, and the per-document reset.

#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"

namespace {

constexpr const char* errorPageFile = "error/error.html";
constexpr double fadeInDuration = 0.1;
constexpr double delayedBootstrap = 0.1;

bool isFileURL(const std::string& url)
{
    auto reference = XQURLReference::parse(url);
    return reference && reference->isFileURL();
}

} // namespace

// Starting -----------------------------------------------------------------------------------------

void XQWebView::startLoad()
{
    startLoadWithCompletion({});
}

void XQWebView::startLoadWithCompletion(LoadCompletion completion)
{
    bool givenCompletion = static_cast<bool>(completion);
    uint64_t loadEndsBefore = m_loads.loadEnds();
    m_loads.setLoadCompletion(std::move(completion));
    // A page whose engine could not be made has nothing to load with.
    if (!m_webView) {
        m_loads.runCompletion(false,
            web::WebError::make(web::URLErrorDomain, web::URLError::Unknown, "the page has no web view"));
        return;
    }

    if (m_data) {
        m_webView->loadHTMLString(*m_data, m_url);
        if (m_useNativeView) {
            m_shouldLoadScript = true;
            loadScript();
        }
        return;
    }
    if (!m_url || m_url->empty()) {
        m_loads.runCompletion(true, std::nullopt);
        return;
    }
    // The page already shown: the completion waits for a later load.
    if (newURLIsEqualCurrentURL() && !m_shouldReload)
        return;

    bool local = isLocalURL(*m_url);
    if (!isWindowPage() && local && !m_shouldReload
        && ui::Application::shared().applicationState() == ui::ApplicationState::Active)
        setAlpha(0); // faded in when loaded

    if (m_useNativeView && isFileURL(*m_url)) {
        loadNativeFile(*m_url);
        if (!m_nativeView)
            return;
    } else {
        loadURL(m_url);
    }
    if (m_useNativeView) {
        m_shouldLoadScript = true;
        loadScript();
    }

    // The first page of a window: the caller waits until it has loaded, or for at most
    // startUpWaitLimit, running the main loop meanwhile. A load that has already ended (an engine
    // that loads at once) leaves nothing to wait for.
    if (isWindowPage() && local && !givenCompletion && !isShowLaunchWindow()()
        && m_loads.loadEnds() == loadEndsBefore)
        m_loads.waitForFirstLoad(sharedAs<XQWebView>());
}

void XQWebView::loadNativeFile(const std::string& url)
{
    auto reference = XQURLReference::parse(url);
    std::string path = reference ? reference->path() : std::string();
    std::optional<std::vector<uint8_t>> bytes = base::FileUtils::readBytes(path);
    // Files inside the enciphered main widget are stored enciphered.
    auto enciphering = [&](const std::shared_ptr<XQWidget>& candidate) {
        return candidate && candidate->isMainWidget() && candidate->isSecurity()
            && candidate->isFileInside(path);
    };
    if (bytes && (enciphering(XQWidget::mainWidget()) || enciphering(widget())))
        bytes = XQWidget::fileDataInWidget(std::move(bytes));
    if (!bytes) {
        m_loads.loadEnded(false, std::nullopt);
        return;
    }
    m_currentRequest = web::URLRequest(url);
    m_nativeView->loadHTMLString(std::string(bytes->begin(), bytes->end()), m_url);
}

void XQWebView::loadURL(const std::optional<std::string>& url)
{
    if (!url || url->empty())
        return;
    web::URLRequest request(*url);
    buildUserHeaders(request);
    loadRequest(request);
}

void XQWebView::buildUserHeaders(web::URLRequest& request)
{
    std::optional<std::string> userAgent;
    if (m_headers.is_object()) {
        for (const auto& [key, value] : m_headers.items()) {
            request.headers[key] = XQValueConversion::sentText(value);
            if ((key == "User-Agent" || key == "user-agent") && value.is_string())
                userAgent = value.get<std::string>();
        }
    }
    if (!m_wkWebView)
        return;
    std::string agent = userAgent ? *userAgent : applicationUserAgent()();
    m_wkWebView->setCustomUserAgent(agent);
    if (XQEngine::engine()->configuration()->enableLog())
        base::Log::line("customUserAgent：" + agent);
}

// Ends ---------------------------------------------------------------------------------------------

bool XQWebView::isLocalURL(const std::string& url)
{
    auto reference = XQURLReference::parse(url);
    if (!reference)
        return false;
    if (reference->isFileURL())
        return true;
    auto host = reference->host();
    return host && host->starts_with("localhost");
}

bool XQWebView::newURLIsEqualCurrentURL() const
{
    if (!m_currentRequest || m_currentRequest->url.empty() || !m_url)
        return false;
    const std::string& current = m_currentRequest->url;
    if (m_wkWebView && isFileURL(*m_url))
        return m_wkWebView->currentUrl(current, *m_url);
    return current == *m_url;
}

bool XQWebView::shouldHandleError(const web::WebError& error)
{
    if (error.domain != web::URLErrorDomain)
        return false;
    return (error.code <= -1000 && error.code >= -1011) || (error.code <= -1100 && error.code >= -1101);
}

// Load events --------------------------------------------------------------------------------------

void XQWebView::didStartLoad()
{
    // WebKitGTK has no status-bar activity indicator to show; the page's own indicator starts.
    loadFeedback()(*this, LoadFeedback::Started, 0);
}

void XQWebView::didFinishLoad()
{
    if (alpha() < 1)
        ui::View::animate(fadeInDuration, [this] { setAlpha(1); });
    if (m_shouldLoadScript)
        restorePageState();
    if (shouldDelayLoadScript()) {
        std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
        base::RunLoop::main().performAfter(
            delayedBootstrap,
            [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->loadScript();
            },
            this, base::RunLoopMode::Common, "loadScript");
    } else {
        loadScript();
    }
    m_loads.loadEnded(true, std::nullopt);
    loadFeedback()(*this, LoadFeedback::Ended, 1);
}

void XQWebView::didFailLoadWithError(const web::WebError& error)
{
    setAlpha(1);
    // An untrusted server certificate is reported like every other failure: the certificate retry
    // belongs to the legacy web view, which is not offered, and WebKit's own trust decision has
    // been taken by then.
    m_loads.loadEnded(false, error);
    loadFeedback()(*this, LoadFeedback::Ended, 1);
    endRefreshHeader()(*this);
    openErrorPageIfNeeded(error);
}

void XQWebView::openErrorPageIfNeeded(const web::WebError& error)
{
    auto window = viewController();
    auto pageWidget = widget();
    if (!window || !pageWidget || !shouldHandleError(error))
        return;
    std::string errorPage = pageWidget->filePathInWidget(errorPageFile);
    std::string failedURL = m_currentRequest ? m_currentRequest->url : error.failingURL;
    if (isLocalURL(failedURL)) {
        auto reference = XQURLReference::parse(failedURL);
        if (reference && reference->path() == errorPage)
            return; // never over itself
    }
    if (!base::FileUtils::isFile(errorPage))
        return;

    base::Value pageParam = base::Value::object();
    if (!failedURL.empty())
        pageParam["failedUrl"] = failedURL;
    if (!error.message.empty())
        pageParam["description"] = error.message;
    pageParam["errorCode"] = error.code;
    if (!isWindowPage())
        pageParam["name"] = m_viewName;

    base::Value attributes = base::Value::object();
    attributes["name"] = "error_" + m_viewName;
    attributes["url"] = errorPage;
    attributes["bounces"] = false;
    attributes["opaque"] = true;
    attributes["pageParam"] = std::move(pageParam);
    attributes["fixedOn"] = m_viewType == XQPageKind::Frame ? m_viewName : std::string("ui_window");
    window->openFrame(attributes, std::nullopt);
}

// Per-document state ------------------------------------------------------------------------------

void XQWebView::loadScript()
{
    if (!m_shouldLoadScript)
        return;
    m_shouldLoadScript = false;
    bootstrapScript()(*this);
    m_didLoadScript = true;
    // The bootstrap told the page its size: a layout at that size has nothing new to say.
    m_metricsSize = bounds().size;
}

bool XQWebView::shouldDelayLoadScript() const
{
    if (XQEngine::engine()->isNativeSDK() || !isWindowPage())
        return false;
    auto pageWidget = widget();
    auto window = viewController();
    return pageWidget && pageWidget == XQWidget::mainWidget() && window
        && window->ctrlType() == XQWindowKind::WidgetRoot;
}

// The native page engine's load events -----------------------------------------------------------

void XQWebView::viewDidStartLoad(XQNativePageEngine&)
{
    didStartLoad();
}

void XQWebView::view(XQNativePageEngine&, float progress)
{
    m_loads.setEstimatedProgress(progress);
    loadFeedback()(*this, LoadFeedback::Progress, progress);
}

void XQWebView::viewDidFinishLoad(XQNativePageEngine&)
{
    didFinishLoad();
}

void XQWebView::view(XQNativePageEngine&, const web::WebError& error)
{
    didFailLoadWithError(error);
}
