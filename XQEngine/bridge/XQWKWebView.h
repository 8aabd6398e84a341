#pragma once

#include "XQEngine/bridge/XQWebViewProtocol.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"
#include "platform/web/CookieStore.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XQPageContext;
class XQWidget;

// The WebKit web view of a page that runs on the WebKit engine. On top of the platform's web view
// it gives pages the engine's URL schemes (XQURLProtocol), media that plays without a tap, a
// clear background, the cookies of the shared cookie storage and of KIVWebViewCookieManager
// copied into WebKit before every load, and the file access the widget asks for.
//
// WebKit cannot take over "file" addresses, so a page or base address inside the page's widget
// folder is loaded through the "widget" scheme instead (convertToWebURL); the page container
// keeps seeing the file address (fileURLForWebURL maps WebKit's addresses back).
//
// Every view shares the one web context (its web content processes, cookies and schemes). Main
// thread only.
class XQWKWebView : public web::WebView, public XQWebViewProtocol {
    struct PrivateTag { };

public:
    // initWithFrame:attribute:pageContext: with no attributes and no page context.
    static std::shared_ptr<XQWKWebView> initWithFrame(const ui::Rect& frame);
    // A configured view for the page's attributes ("allowAccessFromFile", "syncCookie") and
    // context (its widget).
    static std::shared_ptr<XQWKWebView> initWithFrame(const ui::Rect& frame, const base::Value& attribute,
        const std::shared_ptr<XQPageContext>& pageContext);

    XQWKWebView(PrivateTag, const ui::Rect& frame, const web::WebViewSettings& settings, bool syncCookie,
        std::shared_ptr<XQWidget> widget);
    ~XQWKWebView() override;

    // The live view with the identifier (web::WebView::identifier), or none.
    static std::shared_ptr<XQWKWebView> webViewWithIdentifier(uint64_t identifier);

    static bool supportCustomProtocol() { return true; }
    static bool useHttpServerMode() { return true; }
    // A "file" address of a file inside the page's widget, as the "widget" address WebKit loads
    // (widget:///<path in the widget>, query and fragment kept); any other text unchanged.
    std::string convertToWebURL(std::string_view url) const;
    // The inverse: a "widget" address of a page of this view as the file address it stands for;
    // any other text unchanged.
    std::string fileURLForWebURL(std::string_view url) const;
    // Whether the page now shown (current) is the page of the new address: the converted current
    // text contains the converted new text.
    bool currentUrl(std::string_view current, std::string_view newUrl) const;

    // The shared HTTP cookie storage's cookies for an address, which every load copies into
    // WebKit with the cookie manager's. Installed by the networking layer; none until then.
    using SharedCookiesForURL = std::vector<web::Cookie>(const std::string& url);
    static base::HookPoint<SharedCookiesForURL>& sharedCookiesForURL();

    // Seconds a load waits at most for WebKit to take the copied cookies.
    static constexpr double cookieCopyTimeout = 3.0;

    bool syncCookie() const { return m_syncCookie; }
    void setSyncCookie(bool sync) { m_syncCookie = sync; }
    bool isClearCookie() const { return m_isClearCookie; }
    void setIsClearCookie(bool clear) { m_isClearCookie = clear; }
    std::shared_ptr<void> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<void> delegate) { m_delegate = std::move(delegate); }
    // The keyboard's accessory bar; WebKitGTK shows none, so this only keeps the page's choice.
    bool hideInputAccessoryView() const { return m_hideInputAccessoryView; }
    void setHideInputAccessoryView(bool hide) { m_hideInputAccessoryView = hide; }
    // The widget whose files the view's pages are.
    const std::shared_ptr<XQWidget>& widget() const { return m_widget; }

    // Runs the cookie steps (the cookie manager's delegate first, when it takes them over), then
    // loads the request through WebKit.
    void loadRequest(const web::URLRequest& request) override;
    // Copies the cookies for the request into WebKit, then runs the completion exactly once: when
    // WebKit has taken them all, or after cookieCopyTimeout while the view still exists.
    void injectCookies(const web::URLRequest& request, std::function<void()> completionHandler);
    // Tells the cookie manager's delegate of a change of WebKit's cookie store.
    void cookiesDidChangeInCookieStore(web::CookieStore& cookieStore);

    // XQWebViewProtocol
    std::shared_ptr<ui::View> pageView() override { return shared(); }
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    void loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
        const std::string& textEncodingName, const std::optional<std::string>& baseURL) override;
    void reload() override { web::WebView::reload(); }
    void stopLoading() override { web::WebView::stopLoading(); }
    void goBack() override { web::WebView::goBack(); }
    void goForward() override { web::WebView::goForward(); }
    bool canGoBack() const override { return web::WebView::canGoBack(); }
    bool canGoForward() const override { return web::WebView::canGoForward(); }
    bool isLoading() const override { return web::WebView::isLoading(); }
    // Evaluates the script without waiting; always none.
    std::optional<std::string> stringByEvaluatingJavaScriptFromString(const std::string& script) override;
    void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion) override;
    std::string URL() const override { return fileURLForWebURL(url()); }
    std::string title() const override { return web::WebView::title(); }
    double estimatedProgress() const override { return web::WebView::estimatedProgress(); }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return web::WebView::scrollView(); }

    // Passed on only when the view now has a window: leaving one does not stop the page.
    void didMoveToWindow() override;

private:
    void loadConverted(const web::URLRequest& request);

    bool m_syncCookie = true;
    bool m_isClearCookie = false;
    bool m_hideInputAccessoryView = false;
    std::weak_ptr<void> m_delegate;
    std::shared_ptr<XQWidget> m_widget;
    web::CookieStore::ObserverId m_cookieObserver = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
