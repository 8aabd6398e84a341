#pragma once

#include "XQEngine/bridge/XQPageKinds.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/URLRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQWebView;

// A page container's navigation, as WebKit's navigation delegate of its page. The host delegate
// hears each event first; a navigation the host does not decide goes to the container's
// navigation rule (XQWebView::webView(XQWebView&, request, type)); schemes other than http,
// https, file and about never navigate: the rule hands them to the system. Load events reach the
// container's load tracking; server trust, client certificates and the end of the web content
// process are answered here. A disposed or gone container navigates no more. Main thread.
class XQPageNavigation : public web::NavigationDelegate {
public:
    explicit XQPageNavigation(std::weak_ptr<XQWebView> page)
        : m_page(std::move(page))
    {
    }

    void decidePolicyForNavigationAction(web::WebView& webView, const web::NavigationAction& action,
        web::PolicyDecisionHandler decide) override;
    // The container's own decision: the navigation rule.
    void xqWebView(const web::NavigationAction& action, web::PolicyDecisionHandler decide);
    void decidePolicyForNavigationResponse(web::WebView& webView, const web::NavigationResponse& response,
        web::PolicyDecisionHandler decide) override;
    void didStartProvisionalNavigation(web::WebView& webView) override;
    void didReceiveServerRedirect(web::WebView& webView) override;
    void didCommitNavigation(web::WebView& webView) override;
    void didFinishNavigation(web::WebView& webView) override;
    void didFailProvisionalNavigation(web::WebView& webView, const web::WebError& error) override;
    void didFailNavigation(web::WebView& webView, const web::WebError& error) override;
    // Client certificates from XQWebView::clientCredentialForHost; every other challenge default
    // handling.
    void didReceiveAuthenticationChallenge(web::WebView& webView,
        const web::AuthenticationChallenge& challenge, web::AuthenticationHandler answer) override;
    // A certificate the system's authorities do not trust: refused while the container
    // validatesServerCertificate; otherwise accepted without evaluation (logged), once per host
    // and certificate.
    bool shouldAllowServerTrust(web::WebView& webView, const web::ServerTrust& trust) override;
    void webContentProcessDidTerminate(web::WebView& webView, web::ProcessTerminationReason reason) override;

    // Navigations the rule allowed that WebKit has not yet started as a main-frame load (at most
    // maxPendingMainDocuments, one per address).
    size_t pendingMainDocumentCount() const { return m_pendingMainDocuments.size(); }
    static constexpr size_t maxPendingMainDocuments = 8;

private:
    // WebKitGTK does not tell a child frame's navigation from the main frame's: a navigation the
    // rule took for a new main document becomes the page's document only when WebKit starts a
    // main-frame load for it (didStartProvisionalNavigation).
    struct PendingMainDocument {
        std::string webKitURL;
        web::URLRequest request;
        std::optional<std::string> url;
        XQLoadState loadState = XQLoadState::Committed;
    };
    // What the rule changes of the container's document, to put back until WebKit starts the load.
    struct DocumentBefore {
        bool shouldLoadScript = false;
        std::optional<web::URLRequest> request;
        std::optional<std::string> url;
        XQLoadState loadState = XQLoadState::Committed;
    };
    void deferMainDocument(
        XQWebView& page, const std::optional<std::string>& webKitURL, DocumentBefore before);

    std::weak_ptr<XQWebView> m_page;
    std::vector<PendingMainDocument> m_pendingMainDocuments;
    // Certificates accepted without evaluation (host and certificate): asked again, refused.
    std::vector<std::string> m_acceptedTrusts;
};
