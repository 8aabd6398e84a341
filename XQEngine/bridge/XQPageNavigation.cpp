#include "XQEngine/bridge/XQPageNavigation.h"

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/bridge/XQWebViewHostDelegate.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace {

constexpr const char* processDidTerminateNotification = "webViewWebContentProcessDidTerminateNotification";

bool logEnabled()
{
    return XQEngine::engine()->configuration()->enableLog();
}

// Addresses of widget files reach the container as the file addresses WebKit loads them for.
std::string pageAddressForWebKit(const XQWebView& page, const std::string& url)
{
    return page.wkWebView() ? page.wkWebView()->fileURLForWebURL(url) : url;
}

} // namespace

// Decisions ----------------------------------------------------------------------------------------

void XQPageNavigation::decidePolicyForNavigationAction(
    web::WebView&, const web::NavigationAction& action, web::PolicyDecisionHandler decide)
{
    // A disposed container loads nothing more (its bridge and modules are gone).
    auto page = m_page.lock();
    if (!page || page->haveDispose()) {
        decide(web::NavigationPolicy::Cancel);
        return;
    }
    if (auto host = page->hostDelegate()) {
        std::weak_ptr<XQWebView> weakPage = page;
        auto shared = std::make_shared<web::PolicyDecisionHandler>(decide);
        bool taken = host->decidePolicyForNavigationAction(
            *page, action, [weakPage, action, shared](web::NavigationPolicy policy, bool handled) {
                if (!*shared)
                    return;
                web::PolicyDecisionHandler answer = std::exchange(*shared, {});
                auto self = weakPage.lock();
                if (handled || !self) {
                    answer(handled ? policy : web::NavigationPolicy::Cancel);
                    return;
                }
                self->navigation().xqWebView(action, std::move(answer));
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

void XQPageNavigation::xqWebView(const web::NavigationAction& action, web::PolicyDecisionHandler decide)
{
    auto page = m_page.lock();
    if (!page) {
        decide(web::NavigationPolicy::Cancel);
        return;
    }
    web::URLRequest request = action.request;
    request.url = pageAddressForWebKit(*page, action.request.url);
    if (!action.request.mainDocumentURL.empty())
        request.mainDocumentURL = pageAddressForWebKit(*page, action.request.mainDocumentURL);
    else if (action.isMainFrame())
        request.mainDocumentURL = request.url;
    // WebKit's "other" (-1) is the legacy "other" (5); the other types keep their values.
    int type = action.type == web::NavigationType::Other ? 5 : static_cast<int>(action.type);
    uint64_t decisionsBefore = page->m_mainDocumentDecisions;
    DocumentBefore before { page->m_shouldLoadScript, page->m_currentRequest, page->m_url,
        page->m_loads.loadState() };
    bool allowed = page->webView(*page, request, type).value_or(true);
    // A refused navigation leaves the document as it was; an allowed one becomes the document
    // when WebKit starts loading it in the main frame.
    if (page->m_mainDocumentDecisions != decisionsBefore)
        deferMainDocument(*page, allowed ? std::optional<std::string>(action.request.url) : std::nullopt,
            std::move(before));
    // Allowed loads stay in the page: WebKitGTK hands no address to another application, so
    // allowing with or without universal links is the same answer.
    decide(allowed ? web::NavigationPolicy::Allow : web::NavigationPolicy::Cancel);
}

void XQPageNavigation::decidePolicyForNavigationResponse(
    web::WebView&, const web::NavigationResponse& response, web::PolicyDecisionHandler decide)
{
    auto page = m_page.lock();
    if (auto host = page ? page->hostDelegate() : nullptr) {
        if (host->decidePolicyForNavigationResponse(*page, response, decide))
            return;
    }
    if (response.response.isHTTP())
        XQWebView::storeResponseCookies()(response.response);
    decide(web::NavigationPolicy::Allow);
}

void XQPageNavigation::deferMainDocument(
    XQWebView& page, const std::optional<std::string>& webKitURL, DocumentBefore before)
{
    if (webKitURL && page.m_currentRequest) {
        // A child frame's own navigations land here too and never start a main-frame load: the
        // list keeps one entry per address and only the latest few.
        std::erase_if(m_pendingMainDocuments,
            [&](const PendingMainDocument& entry) { return entry.webKitURL == *webKitURL; });
        if (m_pendingMainDocuments.size() >= maxPendingMainDocuments)
            m_pendingMainDocuments.erase(m_pendingMainDocuments.begin(),
                m_pendingMainDocuments.end() - (maxPendingMainDocuments - 1));
        m_pendingMainDocuments.push_back(
            { *webKitURL, *page.m_currentRequest, page.m_url, page.m_loads.loadState() });
    }
    page.m_shouldLoadScript = before.shouldLoadScript;
    page.m_currentRequest = std::move(before.request);
    page.m_url = std::move(before.url);
    page.m_loads.setLoadState(before.loadState);
}

// Load events --------------------------------------------------------------------------------------

void XQPageNavigation::didStartProvisionalNavigation(web::WebView& view)
{
    auto page = m_page.lock();
    if (!page)
        return;
    if (auto host = page->hostDelegate())
        host->didStartProvisionalNavigation(*page);
    // Only main-frame loads start here: the decision for this one names the new document (the
    // last one when WebKit wrote the address differently).
    if (m_pendingMainDocuments.empty())
        return;
    std::string provisional = view.url();
    auto pending = std::find_if(m_pendingMainDocuments.rbegin(), m_pendingMainDocuments.rend(),
        [&](const PendingMainDocument& candidate) { return candidate.webKitURL == provisional; });
    const PendingMainDocument& chosen
        = pending != m_pendingMainDocuments.rend() ? *pending : m_pendingMainDocuments.back();
    page->m_shouldLoadScript = true;
    page->m_currentRequest = chosen.request;
    page->m_url = chosen.url;
    XQLoadState state = chosen.loadState;
    m_pendingMainDocuments.clear();
    page->setLoadState(state);
}

void XQPageNavigation::didReceiveServerRedirect(web::WebView&)
{
    auto page = m_page.lock();
    if (auto host = page ? page->hostDelegate() : nullptr)
        host->didReceiveServerRedirectForProvisionalNavigation(*page);
}

void XQPageNavigation::didCommitNavigation(web::WebView& view)
{
    auto page = m_page.lock();
    if (!page)
        return;
    // A server redirect is decided after its load started: the rule's decision for the address
    // the main frame commits is the document, still loading as the start told the window.
    if (!m_pendingMainDocuments.empty()) {
        std::string committed = view.url();
        auto redirected = std::find_if(m_pendingMainDocuments.rbegin(), m_pendingMainDocuments.rend(),
            [&](const PendingMainDocument& candidate) { return candidate.webKitURL == committed; });
        if (redirected != m_pendingMainDocuments.rend()) {
            page->m_shouldLoadScript = true;
            page->m_currentRequest = redirected->request;
            page->m_url = redirected->url;
        }
        m_pendingMainDocuments.clear();
    }
    if (auto host = page->hostDelegate())
        host->didCommitNavigation(*page);
    page->webViewDidStartLoad(*page);
    page->setLoadState(XQLoadState::Committed);
}

void XQPageNavigation::didFinishNavigation(web::WebView&)
{
    auto page = m_page.lock();
    if (!page)
        return;
    if (auto host = page->hostDelegate())
        host->didFinishNavigation(*page);
    page->webViewDidFinishLoad(*page);
    page->setLoadState(XQLoadState::Finished);
}

void XQPageNavigation::didFailProvisionalNavigation(web::WebView&, const web::WebError& error)
{
    auto page = m_page.lock();
    if (!page)
        return;
    if (auto host = page->hostDelegate())
        host->didFailProvisionalNavigation(*page, error);
    page->webView(*page, error);
}

void XQPageNavigation::didFailNavigation(web::WebView&, const web::WebError& error)
{
    auto page = m_page.lock();
    if (!page)
        return;
    if (auto host = page->hostDelegate())
        host->didFailNavigation(*page, error);
    page->webView(*page, error);
}

// Authentication -----------------------------------------------------------------------------------

void XQPageNavigation::didReceiveAuthenticationChallenge(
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
        if (auto credential = XQWebView::clientCredentialForHost()(challenge.host);
            credential && !credential->empty()) {
            answer(web::AuthenticationAnswer::clientCertificate(*credential));
            return;
        }
    }
    answer(web::AuthenticationAnswer::defaultHandling());
}

bool XQPageNavigation::shouldAllowServerTrust(web::WebView&, const web::ServerTrust& trust)
{
    auto page = m_page.lock();
    if (!page || page->validatesServerCertificate()) {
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

void XQPageNavigation::webContentProcessDidTerminate(web::WebView&, web::ProcessTerminationReason)
{
    auto page = m_page.lock();
    if (!page)
        return;
    if (logEnabled())
        base::Log::line(std::string("webViewWebContentProcessDidTerminate ") + page->viewName());
    if (auto host = page->hostDelegate())
        host->webViewWebContentProcessDidTerminate(*page);

    if (XQEngine::engine()->isNativeSDK()) {
        page->m_isRecoveryMode = true;
        page->loadURL(page->m_url);
        base::NotificationCenter::defaultCenter().post(processDidTerminateNotification, page.get());
        return;
    }
    if (ui::Application::shared().applicationState() == ui::ApplicationState::Background) {
        XQWebView::setNeedRebootApp()();
        return;
    }
    auto pageWidget = page->widget();
    std::string mode = stringValueForKey(
        pageWidget ? pageWidget->preference() : base::Value::object(), "WKWebViewRecoveryMode", "reload");
    if (mode == "rebootApp") {
        XQWebView::rebootApp()();
    } else if (mode == "reload") {
        page->m_isRecoveryMode = true;
        page->loadURL(page->m_url);
    }
}
