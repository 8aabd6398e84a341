#pragma once

#include "platform/web/URLRequest.h"
#include "platform/web/WebError.h"

#include <functional>
#include <string>

namespace web {

class WebView;

// Why a navigation happens. The values are the platform's (Other is -1).
enum class NavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

// Where a navigation goes. WebKitGTK tells new-window requests apart from navigations in the
// page, but not a sub-frame's navigation from the main frame's: in-page navigations are reported
// as MainFrame unless the layer knows better (see NavigationAction::targetFrame).
enum class TargetFrame { MainFrame, SubFrame, NewWindow };

struct NavigationAction {
    URLRequest request; // mainDocumentURL: the request's URL for the main frame, else the page's
    NavigationType type = NavigationType::Other;
    TargetFrame targetFrame = TargetFrame::MainFrame;
    // For a new window: the target name the page gave ("_blank", a window name); "" otherwise.
    std::string targetFrameName;
    bool isUserGesture = false;
    bool isRedirect = false;
    unsigned mouseButton = 0; // 0 none, 1 primary, 2 middle, 3 secondary
    unsigned modifiers = 0; // GdkModifierType bits

    bool isMainFrame() const { return targetFrame == TargetFrame::MainFrame; }
};

struct NavigationResponse {
    URLResponse response;
    bool isMainFrame = true;
    bool canShowMIMEType = true;
};

// Download turns the load into a download, which the context cancels for now (no download
// handling exists above this layer; nothing is written to disk).
enum class NavigationPolicy { Allow, Cancel, Download };
// Answers a decision once, at once or later (main thread). A handler that is dropped without an
// answer gives the default: Allow for actions, Allow or Cancel (by canShowMIMEType) for responses.
using PolicyDecisionHandler = std::function<void(NavigationPolicy)>;

enum class AuthenticationScheme {
    Default,
    HTTPBasic,
    HTTPDigest,
    HTMLForm,
    NTLM,
    Negotiate,
    ClientCertificateRequested,
    ClientCertificatePINRequested,
    ServerTrustEvaluationRequested,
    Unknown
};

struct AuthenticationChallenge {
    AuthenticationScheme scheme = AuthenticationScheme::Unknown;
    std::string host;
    unsigned port = 0;
    std::string realm;
    bool isForProxy = false;
    bool isRetry = false; // a previous answer for this load was refused
};

struct AuthenticationAnswer {
    enum class Kind {
        // Continue without a credential (the server's own answer, a 401 page, is shown).
        PerformDefaultHandling,
        // Stop the load (it fails with -999).
        Cancel,
        // A user and password (HTTP schemes), or a client certificate and its key.
        UseCredential,
    };
    Kind kind = Kind::PerformDefaultHandling;
    std::string user;
    std::string password;
    std::string certificatePEM; // client certificate then its private key, PEM
    bool persistForSession = true; // else for this request only

    static AuthenticationAnswer defaultHandling() { return {}; }
    static AuthenticationAnswer cancel() { return { Kind::Cancel, {}, {}, {}, true }; }
    static AuthenticationAnswer credential(std::string user, std::string password)
    {
        return { Kind::UseCredential, std::move(user), std::move(password), {}, true };
    }
    static AuthenticationAnswer clientCertificate(std::string pem)
    {
        return { Kind::UseCredential, {}, {}, std::move(pem), true };
    }
};
// Once, at once or later; dropped unanswered: PerformDefaultHandling.
using AuthenticationHandler = std::function<void(AuthenticationAnswer)>;

enum class ProcessTerminationReason { Crashed, ExceededMemoryLimit, TerminatedByAPI };

// What a page's loads tell their owner (the page container). Every method has a default, so a
// delegate overrides what it needs. Main thread; never called after WebView::close().
//
// Order of one main-frame load: decidePolicyForNavigationAction -> didStartProvisionalNavigation
// -> (didReceiveServerRedirect)* -> decidePolicyForNavigationResponse -> didCommitNavigation ->
// didFinishNavigation; a failure before the commit is didFailProvisionalNavigation, after it
// didFailNavigation, and no didFinishNavigation follows a failure.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;

    virtual void decidePolicyForNavigationAction(
        WebView&, const NavigationAction&, PolicyDecisionHandler decide)
    {
        decide(NavigationPolicy::Allow);
    }
    virtual void decidePolicyForNavigationResponse(
        WebView&, const NavigationResponse& response, PolicyDecisionHandler decide)
    {
        decide(response.canShowMIMEType ? NavigationPolicy::Allow : NavigationPolicy::Cancel);
    }
    virtual void didStartProvisionalNavigation(WebView&) { }
    virtual void didReceiveServerRedirect(WebView&) { }
    virtual void didCommitNavigation(WebView&) { }
    virtual void didFinishNavigation(WebView&) { }
    virtual void didFailProvisionalNavigation(WebView&, const WebError&) { }
    virtual void didFailNavigation(WebView&, const WebError&) { }

    // HTTP authentication and client certificates. Server trust is not asked here: see
    // shouldAllowServerTrust.
    virtual void didReceiveAuthenticationChallenge(
        WebView&, const AuthenticationChallenge&, AuthenticationHandler answer)
    {
        answer(AuthenticationAnswer::defaultHandling());
    }

    // A load met a server certificate that is not trusted. True allows the certificate for the
    // host (WebContext::allowCertificateForHost) and loads the address again; false (the default)
    // fails the load with -1202 (the error carries the ServerTrust). Asked for each view: WebKit
    // keeps an allowance for every view, so a document of this view that commits over a
    // certificate only another view allowed asks again, and a refusal then fails the load (-1202,
    // didFailNavigation) and replaces the document by an empty one.
    virtual bool shouldAllowServerTrust(WebView&, const ServerTrust&) { return false; }

    virtual void webContentProcessDidTerminate(WebView&, ProcessTerminationReason) { }
};

} // namespace web
