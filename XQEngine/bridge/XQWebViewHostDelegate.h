#pragma once

#include "platform/web/NavigationDelegate.h"
#include "platform/web/UIDelegate.h"

#include <functional>
#include <optional>
#include <string>

class XQWebView;

// The navigation, load and dialog methods an embedding host's web-view delegate may add to
// KIVWebViewDelegate's load callbacks. A host that wants them derives its delegate from both
// classes; the page container finds them on the delegate it resolves (XQWebView::webViewDelegate).
//
// Every method is optional. The ones that answer a bool tell whether the host took the call:
// false (the default) leaves it to the container, which then must not see the completion called.
// The container passes itself as the web view. Main thread.
class XQWebViewHostDelegate {
public:
    virtual ~XQWebViewHostDelegate() = default;

    // The host's decision on a navigation: `decision(policy, true)` gives WebKit the policy
    // unchanged; `decision(any, false)` lets the container decide.
    using NavigationDecision = std::function<void(web::NavigationPolicy policy, bool handled)>;
    virtual bool decidePolicyForNavigationAction(
        XQWebView& /*webView*/, const web::NavigationAction& /*action*/, NavigationDecision /*decision*/)
    {
        return false;
    }
    // Taken by the host, the host alone decides on the response.
    virtual bool decidePolicyForNavigationResponse(XQWebView& /*webView*/,
        const web::NavigationResponse& /*response*/, web::PolicyDecisionHandler /*decide*/)
    {
        return false;
    }

    // Load events, heard before the container handles them.
    virtual void didStartProvisionalNavigation(XQWebView& /*webView*/) { }
    virtual void didReceiveServerRedirectForProvisionalNavigation(XQWebView& /*webView*/) { }
    virtual void didCommitNavigation(XQWebView& /*webView*/) { }
    virtual void didFinishNavigation(XQWebView& /*webView*/) { }
    virtual void didFailNavigation(XQWebView& /*webView*/, const web::WebError& /*error*/) { }
    virtual void didFailProvisionalNavigation(XQWebView& /*webView*/, const web::WebError& /*error*/) { }
    virtual void webViewWebContentProcessDidTerminate(XQWebView& /*webView*/) { }

    // The page's dialogs: taken by the host, the host answers through the completion.
    virtual bool runJavaScriptAlertPanelWithMessage(
        XQWebView& /*webView*/, const std::string& /*message*/, web::AlertCompletion /*done*/)
    {
        return false;
    }
    virtual bool runJavaScriptConfirmPanelWithMessage(
        XQWebView& /*webView*/, const std::string& /*message*/, web::ConfirmCompletion /*done*/)
    {
        return false;
    }
    virtual bool runJavaScriptTextInputPanelWithPrompt(XQWebView& /*webView*/, const std::string& /*prompt*/,
        const std::string& /*defaultText*/, web::PromptCompletion /*done*/)
    {
        return false;
    }
};
