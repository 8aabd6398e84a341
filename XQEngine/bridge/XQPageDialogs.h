#pragma once

#include "platform/web/UIDelegate.h"

#include <memory>

class XQWebView;

// A page container's dialogs, as WebKit's UI delegate of its page: alert, confirm and the page's
// own prompt go to the host delegate when it offers them, else show as the toolkit's alert
// controller (XQWebView::alertPresenter), one at a time; a prompt beginning "xq://?" is a
// synchronous bridge call; a new window loads in the same page; capture requests go to the
// system's own prompt (XQWebView::systemPermissionPrompt). A disposed or gone container answers
// every dialog at once as its cancel button would. Main thread.
class XQPageDialogs : public web::UIDelegate {
public:
    explicit XQPageDialogs(std::weak_ptr<XQWebView> page)
        : m_page(std::move(page))
    {
    }

    void runJavaScriptAlert(
        web::WebView& webView, const web::ScriptDialog& dialog, web::AlertCompletion done) override;
    void runJavaScriptConfirm(
        web::WebView& webView, const web::ScriptDialog& dialog, web::ConfirmCompletion done) override;
    void runJavaScriptPrompt(
        web::WebView& webView, const web::ScriptDialog& dialog, web::PromptCompletion done) override;
    void createWebView(web::WebView& webView, const web::NavigationAction& action) override;
    void decidePermission(web::WebView& webView, const web::PermissionRequest& request,
        web::PermissionDecisionHandler decide) override;

private:
    // The page's own prompt (not a bridge call) as an alert with a text field.
    void runTextInputPrompt(XQWebView& page, const web::ScriptDialog& dialog, web::PromptCompletion done);
    // The container while it lives and is not disposed.
    std::shared_ptr<XQWebView> livePage() const;

    std::weak_ptr<XQWebView> m_page;
};
