#pragma once

#include "platform/base/HookPoint.h"
#include "platform/ui/Color.h"
#include "platform/web/UIDelegate.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQWebView;

// A page container's dialogs, as WebKit's UI delegate of its page: alert, confirm and the page's
// own prompt go to the host delegate when it offers them, else show as the engine's alert
// (dialogPresenter, which the interface elements install), one at a time; a prompt beginning
// "xq://?" is a synchronous bridge call; a new window loads in the same page; capture requests go
// to the system's own prompt (XQWebView::systemPermissionPrompt). A disposed or gone container,
// or an application without a window to show over, answers every dialog at once as its cancel
// button would. Main thread.
class XQPageDialogs : public web::UIDelegate {
public:
    // One page dialog: an empty title, the page's message, its buttons (the first is the cancel
    // button when there are two) and, for a prompt, the field's first text.
    struct Dialog {
        std::string message;
        std::vector<std::string> buttons;
        std::optional<std::string> fieldText;
        // The light or dark style of the page's window, which the dialog takes.
        std::optional<ui::InterfaceStyle> interfaceStyle;
    };
    // The pressed button's position and the field's text (empty without a field).
    using Answer = std::function<void(size_t index, const std::string& fieldText)>;
    // Shows the dialog and answers once. The engine's alert controller with its presentation
    // queue replaces the default, which shows the toolkit's alert controller through
    // XQWebView::alertPresenter.
    using DialogPresenter = void(const Dialog& dialog, Answer answer);
    static base::HookPoint<DialogPresenter>& dialogPresenter();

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
    // Shows the dialog, or answers it as cancelled when there is no window to show over.
    static void present(const Dialog& dialog, Answer answer);
    // The page's own prompt (not a bridge call) as an alert with a text field.
    void runTextInputPrompt(XQWebView& page, const web::ScriptDialog& dialog, web::PromptCompletion done);
    // The container while it lives and is not disposed.
    std::shared_ptr<XQWebView> livePage() const;

    std::weak_ptr<XQWebView> m_page;
};
