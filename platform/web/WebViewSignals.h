#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace web {

class WebView;

// A text WebKit or GLib hands over that may be null: empty then.
inline std::string textOf(const char* value)
{
    return value ? value : "";
}

// The GTK signals of one web view, turned into the view's delegate calls, handler calls and
// property notifications. Internal to WebView: it connects once and disconnects everything in
// disconnectAll(), after which nothing reaches the view.
class WebViewSignals {
public:
    WebViewSignals(WebView& view, WebKitWebView* webView);
    ~WebViewSignals();
    WebViewSignals(const WebViewSignals&) = delete;
    WebViewSignals& operator=(const WebViewSignals&) = delete;

    // window.webkit.messageHandlers.<name> of the page, delivered to WebView::dispatchScriptMessage.
    bool registerMessageHandler(const std::string& name);
    void unregisterMessageHandler(const std::string& name);

    // Answers dialogs still waiting with their defaults (the page's script would wait for ever).
    void finishPendingDialogs();
    void disconnectAll();

    struct PendingDialog;
    struct MessageChannel;

private:
    void connect(void* instance, const char* signal, void* callback);

    WebView& m_view;
    WebKitWebView* m_webView;
    std::vector<std::pair<void*, unsigned long>> m_handlers;
    std::map<std::string, std::unique_ptr<MessageChannel>> m_channels;
    std::vector<std::weak_ptr<PendingDialog>> m_dialogs;
    bool m_connected = true;

    friend struct SignalHandlers;
};

} // namespace web
