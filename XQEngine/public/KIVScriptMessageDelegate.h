#pragma once

#include <memory>

class KIVWebView;
class KIVScriptMessage;

// An embedding host's receiver of the messages pages send to native code (the bridge method
// "accessNative"). Optional: the default does nothing, which is what happens without a delegate.
// (webView:didReceiveScriptMessage:)
class KIVScriptMessageDelegate {
public:
    virtual ~KIVScriptMessageDelegate() = default;

    virtual void didReceiveScriptMessage(
        const std::shared_ptr<KIVWebView>& webView, const std::shared_ptr<KIVScriptMessage>& message)
    {
        (void)webView;
        (void)message;
    }
};
