// Navigation decisions: which navigations the page performs itself and which addresses go to the
// system, the host delegate's first word on every WebKit event, server trust and client
// certificates, and the end of a web content process.

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/bridge/XQWebViewHostDelegate.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/web/WebContext.h"

#include <algorithm>

namespace {

constexpr const char* processDidTerminateNotification = "webViewWebContentProcessDidTerminateNotification";

bool logEnabled()
{
    return XQEngine::engine()->configuration()->enableLog();
}

std::string schemeOf(const std::string& url)
{
    auto reference = XQURLReference::parse(url);
    return reference ? lowercaseString(reference->scheme()) : std::string();
}

// Addresses the page loads itself although they are neither http, https nor file: the engine's
// own schemes (served by the web context) and documents the page made (data, blob).
bool isInPageScheme(const std::string& scheme)
{
    return scheme == "data" || scheme == "blob" || web::WebContext::shared().isSchemeRegistered(scheme);
}

// The resource specifier of a URL: everything after "scheme:".
std::string resourceSpecifier(const std::string& url)
{
    size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(colon + 1);
}

} // namespace

// The host -----------------------------------------------------------------------------------------

std::shared_ptr<XQWebViewHostDelegate> XQWebView::hostDelegate() const
{
    return std::dynamic_pointer_cast<XQWebViewHostDelegate>(webViewDelegate());
}

bool XQWebView::validatesServerCertificate() const
{
    auto pageWidget = widget();
    return !pageWidget || pageWidget->checkSslTrusted();
}

bool XQWebView::isDebugMode() const
{
    if (XQAppUtilsDevice::isQuilLet() || XQAppUtilsDevice::isCustomQuilLet())
        return true;
    auto pageWidget = widget();
    return pageWidget && boolValueForKey(pageWidget->preference(), "debug", false);
}

// The navigation rule ------------------------------------------------------------------------------

std::optional<bool> XQWebView::webView(XQWebView&, const web::URLRequest& request, int)
{
    if (m_restoreUserAgent) {
        setApplicationUserAgent()(*m_restoreUserAgent);
        m_restoreUserAgent.reset();
    }
    if (logEnabled())
        base::Log::line("request URL is: " + request.url);

    std::string scheme = schemeOf(request.url);
    if (scheme == "http" || scheme == "https" || scheme == "file") {
        bool mainDocument = request.mainDocumentURL == request.url;
        if (mainDocument)
            m_shouldLoadScript = true;
        m_httpsRequest = request;
        if (mainDocument) {
            m_currentRequest = request;
            m_url = request.url;
            m_loadState = 4; // told to the window when WebKit starts this main-frame load
            ++m_mainDocumentDecisions;
        }
        return true;
    }
    if (scheme.empty())
        return true;
    if (scheme == "about") {
        if (m_data)
            m_shouldLoadScript = true;
        return true;
    }
    if (isInPageScheme(scheme))
        return true;
    // Telephone, mail, messages and other applications: never in the page.
    openInSystem(request.url, scheme);
    return false;
}

void XQWebView::openInSystem(const std::string& url, const std::string& scheme)
{
    auto pageWidget = widget();
    if (pageWidget && !pageWidget->URLSchemeIsAllowed(scheme))
        return;
    std::string specifier = resourceSpecifier(url);
    if (scheme == "tel" && m_useWKWebView && !specifier.empty()) {
        ui::Application::shared().openURL("telprompt:" + specifier);
        return;
    }
    ui::Application::shared().openURL(url);
}

void XQWebView::webViewDidStartLoad(XQWebView&)
{
    didStartLoad();
}

void XQWebView::webViewDidFinishLoad(XQWebView&)
{
    didFinishLoad();
}

void XQWebView::webView(XQWebView&, const web::WebError& error)
{
    didFailLoadWithError(error);
}

// WebKit's navigation ------------------------------------------------------------------------------

// Addresses of widget files reach the container as the file addresses WebKit loads them for.
std::string XQWebView::pageAddressForWebKit(const std::string& url) const
{
    return m_wkWebView ? m_wkWebView->fileURLForWebURL(url) : url;
}

void XQWebView::decidePolicyForNavigationAction(
    web::WebView&, const web::NavigationAction& action, web::PolicyDecisionHandler decide)
{
    // A disposed container loads nothing more (its bridge and modules are gone).
    if (m_haveDispose) {
        decide(web::NavigationPolicy::Cancel);
        return;
    }
    if (auto host = hostDelegate()) {
        std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
        auto shared = std::make_shared<web::PolicyDecisionHandler>(decide);
        bool taken = host->decidePolicyForNavigationAction(
            *this, action, [weakSelf, action, shared](web::NavigationPolicy policy, bool handled) {
                if (!*shared)
                    return;
                web::PolicyDecisionHandler answer = std::exchange(*shared, {});
                auto self = weakSelf.lock();
                if (handled || !self) {
                    answer(handled ? policy : web::NavigationPolicy::Cancel);
                    return;
                }
                self->xqWebView(action, std::move(answer));
            });
        if (taken)
            return;
        // Not taken: the container decides, unless the host answered all the same.
        if (!*shared)
            return;
        decide = std::exchange(*shared, {});
    }
    xqWebView(action, std::move(decide));
}

void XQWebView::xqWebView(const web::NavigationAction& action, web::PolicyDecisionHandler decide)
{
    web::URLRequest request = action.request;
    request.url = pageAddressForWebKit(action.request.url);
    if (!action.request.mainDocumentURL.empty())
        request.mainDocumentURL = pageAddressForWebKit(action.request.mainDocumentURL);
    else if (action.isMainFrame())
        request.mainDocumentURL = request.url;
    // WebKit's "other" (-1) is the legacy "other" (5); the other types keep their values.
    int type = action.type == web::NavigationType::Other ? 5 : static_cast<int>(action.type);
    uint64_t decisionsBefore = m_mainDocumentDecisions;
    bool shouldLoadScriptBefore = m_shouldLoadScript;
    auto requestBefore = m_currentRequest;
    auto urlBefore = m_url;
    unsigned loadStateBefore = m_loadState;
    bool allowed = webView(*this, request, type).value_or(true);
    // A refused navigation leaves the document as it was; an allowed one becomes the document
    // when WebKit starts loading it in the main frame.
    if (m_mainDocumentDecisions != decisionsBefore)
        deferMainDocument(allowed ? std::optional<std::string>(action.request.url) : std::nullopt,
            shouldLoadScriptBefore, requestBefore, urlBefore, loadStateBefore);
    // Allowed loads stay in the page: WebKitGTK hands no address to another application, so
    // allowing with or without universal links is the same answer.
    decide(allowed ? web::NavigationPolicy::Allow : web::NavigationPolicy::Cancel);
}

void XQWebView::decidePolicyForNavigationResponse(
    web::WebView&, const web::NavigationResponse& response, web::PolicyDecisionHandler decide)
{
    if (auto host = hostDelegate()) {
        if (host->decidePolicyForNavigationResponse(*this, response, decide))
            return;
    }
    if (response.response.isHTTP())
        storeResponseCookies()(response.response);
    decide(web::NavigationPolicy::Allow);
}

void XQWebView::deferMainDocument(const std::optional<std::string>& webKitURL, bool shouldLoadScriptBefore,
    std::optional<web::URLRequest> requestBefore, std::optional<std::string> urlBefore,
    unsigned loadStateBefore)
{
    if (webKitURL && m_currentRequest)
        m_pendingMainDocuments.push_back({ *webKitURL, *m_currentRequest, m_url, m_loadState });
    m_shouldLoadScript = shouldLoadScriptBefore;
    m_currentRequest = std::move(requestBefore);
    m_url = std::move(urlBefore);
    m_loadState = loadStateBefore;
}

void XQWebView::didStartProvisionalNavigation(web::WebView& view)
{
    if (auto host = hostDelegate())
        host->didStartProvisionalNavigation(*this);
    // Only main-frame loads start here: the decision for this one names the new document (the
    // last one when WebKit wrote the address differently).
    if (m_pendingMainDocuments.empty())
        return;
    std::string provisional = view.url();
    auto pending = std::find_if(m_pendingMainDocuments.rbegin(), m_pendingMainDocuments.rend(),
        [&](const PendingMainDocument& candidate) { return candidate.webKitURL == provisional; });
    const PendingMainDocument& chosen
        = pending != m_pendingMainDocuments.rend() ? *pending : m_pendingMainDocuments.back();
    m_shouldLoadScript = true;
    m_currentRequest = chosen.request;
    m_url = chosen.url;
    unsigned state = chosen.loadState;
    m_pendingMainDocuments.clear();
    setLoadState(state);
}

void XQWebView::didReceiveServerRedirect(web::WebView&)
{
    if (auto host = hostDelegate())
        host->didReceiveServerRedirectForProvisionalNavigation(*this);
}

void XQWebView::didCommitNavigation(web::WebView&)
{
    if (auto host = hostDelegate())
        host->didCommitNavigation(*this);
    webViewDidStartLoad(*this);
    setLoadState(0);
}

void XQWebView::didFinishNavigation(web::WebView&)
{
    if (auto host = hostDelegate())
        host->didFinishNavigation(*this);
    webViewDidFinishLoad(*this);
    setLoadState(2);
}

void XQWebView::didFailProvisionalNavigation(web::WebView&, const web::WebError& error)
{
    if (auto host = hostDelegate())
        host->didFailProvisionalNavigation(*this, error);
    webView(*this, error);
}

void XQWebView::didFailNavigation(web::WebView&, const web::WebError& error)
{
    if (auto host = hostDelegate())
        host->didFailNavigation(*this, error);
    webView(*this, error);
}

// Authentication -----------------------------------------------------------------------------------

void XQWebView::didReceiveAuthenticationChallenge(
    web::WebView&, const web::AuthenticationChallenge& challenge, web::AuthenticationHandler answer)
{
    using Scheme = web::AuthenticationScheme;
    if (challenge.scheme == Scheme::ServerTrustEvaluationRequested) {
        // WebKit evaluates the trust against the system's authorities (shouldAllowServerTrust
        // hears a certificate that does not pass); a second challenge after a failure ends it.
        answer(challenge.isRetry ? web::AuthenticationAnswer::cancel()
                                 : web::AuthenticationAnswer::defaultHandling());
        return;
    }
    if (challenge.scheme == Scheme::ClientCertificateRequested) {
        if (auto credential = clientCredentialForHost()(challenge.host); credential && !credential->empty()) {
            answer(web::AuthenticationAnswer::clientCertificate(*credential));
            return;
        }
    }
    answer(web::AuthenticationAnswer::defaultHandling());
}

bool XQWebView::shouldAllowServerTrust(web::WebView&, const web::ServerTrust& trust)
{
    if (validatesServerCertificate()) {
        if (logEnabled())
            base::Log::line("untrusted server certificate refused for " + trust.host);
        return false;
    }
    // The widget turned evaluation off: the certificate is taken as it is, once. Asked again for
    // the same certificate, the answer did not help and the load ends.
    std::string key = trust.host + "\n" + trust.certificatePEM;
    if (std::find(m_acceptedTrusts.begin(), m_acceptedTrusts.end(), key) != m_acceptedTrusts.end())
        return false;
    m_acceptedTrusts.push_back(std::move(key));
    base::Log::line("checkSslTrusted is off: the server certificate of " + trust.host
        + " is accepted without evaluation");
    return true;
}

// The content process ------------------------------------------------------------------------------

void XQWebView::webContentProcessDidTerminate(web::WebView&, web::ProcessTerminationReason)
{
    if (logEnabled())
        base::Log::line(std::string("webViewWebContentProcessDidTerminate ") + m_viewName);
    if (auto host = hostDelegate())
        host->webViewWebContentProcessDidTerminate(*this);

    if (XQEngine::engine()->isNativeSDK()) {
        m_isRecoveryMode = true;
        loadURL(m_url);
        base::NotificationCenter::defaultCenter().post(processDidTerminateNotification, this);
        return;
    }
    if (ui::Application::shared().applicationState() == ui::ApplicationState::Background) {
        setNeedRebootApp()();
        return;
    }
    auto pageWidget = widget();
    std::string mode = stringValueForKey(
        pageWidget ? pageWidget->preference() : base::Value::object(), "WKWebViewRecoveryMode", "reload");
    if (mode == "rebootApp") {
        rebootApp()();
    } else if (mode == "reload") {
        m_isRecoveryMode = true;
        loadURL(m_url);
    }
}

// The native page engine's script errors -----------------------------------------------------------

void XQWebView::view(XQNativePageEngine&, const std::string& exception)
{
    if (isDebugMode())
        showScriptError()(exception, "JavaScript Error");
}
