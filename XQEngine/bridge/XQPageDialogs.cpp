#include "XQEngine/bridge/XQPageDialogs.h"

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/bridge/XQWebViewHostDelegate.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/Log.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <deque>

namespace {

// The page dialogs waiting to be shown, and the one on screen. A page's script waits for its
// dialog, but several pages may ask at once: they are shown one after the other.
struct DialogQueue {
    std::deque<std::shared_ptr<ui::AlertController>> waiting;
    std::weak_ptr<ui::AlertController> showing;
};

DialogQueue& dialogQueue()
{
    static DialogQueue queue;
    return queue;
}

// Answers an alert that cannot be shown as its cancel button would (or its only button).
void cancelUnshown(ui::AlertController& alert)
{
    std::shared_ptr<ui::AlertAction> chosen;
    for (const auto& action : alert.actions()) {
        if (action->style() == ui::AlertActionStyle::Cancel)
            chosen = action;
    }
    if (!chosen && !alert.actions().empty())
        chosen = alert.actions().front();
    if (chosen && chosen->handler())
        chosen->handler()(*chosen);
}

void presentNextDialog()
{
    DialogQueue& queue = dialogQueue();
    while (!queue.showing.lock() && !queue.waiting.empty()) {
        auto alert = queue.waiting.front();
        queue.waiting.pop_front();
        auto window = ui::Application::shared().keyWindow();
        auto root = window ? window->rootViewController() : nullptr;
        auto top = root ? root->topPresentedViewController() : nullptr;
        if (!top) {
            base::Log::line("a page dialog has no window to show in: cancelled");
            cancelUnshown(*alert);
            continue;
        }
        queue.showing = alert;
        top->presentViewController(alert, true);
    }
}

// Runs when a dialog's button was pressed and the alert has gone: the next one may show.
void dialogDidEnd(const ui::AlertController* alert)
{
    DialogQueue& queue = dialogQueue();
    if (queue.showing.lock().get() == alert)
        queue.showing.reset();
    presentNextDialog();
}

std::shared_ptr<ui::AlertController> pageAlert(const std::string& message)
{
    return ui::AlertController::create("", message, ui::AlertControllerStyle::Alert);
}

// A button whose press completes the dialog and lets the next one show.
std::shared_ptr<ui::AlertAction> dialogAction(const std::string& key, ui::AlertActionStyle style,
    const std::shared_ptr<ui::AlertController>& alert, std::function<void()> complete)
{
    const ui::AlertController* identity = alert.get();
    return ui::AlertAction::create(
        engineLocalizedString(key), style, [identity, complete = std::move(complete)](ui::AlertAction&) {
            complete();
            dialogDidEnd(identity);
        });
}

} // namespace

base::HookPoint<XQWebView::AlertPresenter>& XQWebView::alertPresenter()
{
    static base::HookPoint<AlertPresenter> hook(
        "XQWebView.alertPresenter", [](const std::shared_ptr<ui::AlertController>& alert) {
            if (!alert)
                return;
            dialogQueue().waiting.push_back(alert);
            presentNextDialog();
        });
    return hook;
}

std::shared_ptr<XQWebView> XQPageDialogs::livePage() const
{
    auto page = m_page.lock();
    return page && !page->haveDispose() ? page : nullptr;
}

void XQPageDialogs::runJavaScriptAlert(
    web::WebView&, const web::ScriptDialog& dialog, web::AlertCompletion done)
{
    auto page = livePage();
    if (!page) {
        done();
        return;
    }
    if (auto host = page->hostDelegate()) {
        if (host->runJavaScriptAlertPanelWithMessage(*page, dialog.message, done))
            return;
    }
    auto alert = pageAlert(dialog.message);
    alert->addAction(dialogAction("好", ui::AlertActionStyle::Default, alert, [done] { done(); }));
    XQWebView::alertPresenter()(alert);
}

void XQPageDialogs::runJavaScriptConfirm(
    web::WebView&, const web::ScriptDialog& dialog, web::ConfirmCompletion done)
{
    auto page = livePage();
    if (!page) {
        done(false);
        return;
    }
    if (auto host = page->hostDelegate()) {
        if (host->runJavaScriptConfirmPanelWithMessage(*page, dialog.message, done))
            return;
    }
    auto alert = pageAlert(dialog.message);
    alert->addAction(dialogAction("取消", ui::AlertActionStyle::Cancel, alert, [done] { done(false); }));
    alert->addAction(dialogAction("好", ui::AlertActionStyle::Default, alert, [done] { done(true); }));
    XQWebView::alertPresenter()(alert);
}

void XQPageDialogs::runJavaScriptPrompt(
    web::WebView&, const web::ScriptDialog& dialog, web::PromptCompletion done)
{
    auto page = m_page.lock();
    if (!page) {
        done(std::string());
        return;
    }
    if (auto answer = page->answerBridgePrompt(dialog.message)) {
        done(std::move(answer));
        return;
    }
    if (page->haveDispose()) {
        done(std::string());
        return;
    }
    runTextInputPrompt(*page, dialog, std::move(done));
}

void XQPageDialogs::runTextInputPrompt(
    XQWebView& page, const web::ScriptDialog& dialog, web::PromptCompletion done)
{
    if (auto host = page.hostDelegate()) {
        if (host->runJavaScriptTextInputPanelWithPrompt(page, dialog.message, dialog.defaultText, done))
            return;
    }
    auto alert = pageAlert(dialog.message);
    std::string preset = dialog.defaultText;
    auto field = alert->addTextField([preset](ui::AlertTextField& textField) { textField.setText(preset); });
    std::weak_ptr<ui::AlertTextField> weakField = field;
    alert->addAction(
        dialogAction("取消", ui::AlertActionStyle::Cancel, alert, [done] { done(std::nullopt); }));
    alert->addAction(dialogAction("好", ui::AlertActionStyle::Default, alert, [done, weakField] {
        auto strongField = weakField.lock();
        done(strongField ? strongField->text() : std::string());
    }));
    XQWebView::alertPresenter()(alert);
}

// New windows and permissions ----------------------------------------------------------------------

void XQPageDialogs::createWebView(web::WebView&, const web::NavigationAction& action)
{
    // A link or script that asks for a new window opens in this page.
    auto page = livePage();
    if (!page || !page->wkWebView() || action.request.url.empty())
        return;
    page->wkWebView()->loadRequest(action.request);
}

void XQPageDialogs::decidePermission(
    web::WebView&, const web::PermissionRequest& request, web::PermissionDecisionHandler decide)
{
    // Only the system's own prompt may grant a page the camera or the microphone.
    if (request.kind == web::PermissionKind::MediaCapture) {
        XQWebView::systemPermissionPrompt()(request, std::move(decide));
        return;
    }
    decide(false);
}
