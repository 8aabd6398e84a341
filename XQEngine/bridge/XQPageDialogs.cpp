/*
 * Puts a page's alert, confirm and prompt calls on screen and carries the pressed button back to
 * the script as its completion. A call goes first to the live page's host delegate; when that
 * declines, present receives a Dialog together with an answer that maps the button's position to
 * the script's result. The default presenter builds an alert from it and hands it to a single
 * queue shared by all pages, where a finished alert brings up the next. New windows load in the
 * same page, and permissions other than media capture are refused.
 */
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
    // Held weakly, so an alert released without a button press stops counting as on screen and
    // cannot block the queue for good.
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
    // A one-button alert from the default presenter has no cancel action, so its only button
    // stands in and the waiting script still gets its completion.
    if (!chosen && !alert.actions().empty())
        chosen = alert.actions().front();
    if (chosen && chosen->handler())
        chosen->handler()(*chosen);
}

void presentNextDialog()
{
    DialogQueue& queue = dialogQueue();
    // Goes round again only after an alert that had to be cancelled; while one is on screen the
    // waiting ones stay untouched.
    while (!queue.showing.lock() && !queue.waiting.empty()) {
        auto alert = queue.waiting.front();
        // Taken off before it is shown or cancelled: cancelUnshown runs a button's handler, which
        // can re-enter this function through dialogDidEnd and must not meet the same alert again.
        queue.waiting.pop_front();
        auto window = ui::Application::shared().keyWindow();
        auto root = window ? window->rootViewController() : nullptr;
        auto top = root ? root->topPresentedViewController() : nullptr;
        if (!top) {
            base::Log::line("a page dialog has no window to show in: cancelled");
            cancelUnshown(*alert);
            continue;
        }
        // Recorded before presenting, so that a nested call already finds the place taken.
        queue.showing = alert;
        top->presentViewController(alert, true);
    }
}

// Runs when a dialog's button was pressed and the alert has gone: the next one may show.
void dialogDidEnd(const ui::AlertController* alert)
{
    DialogQueue& queue = dialogQueue();
    // Only the recorded alert gives up the place. One that was cancelled unshown ends here too,
    // and must not clear the mark of another alert that its completion brought up.
    if (queue.showing.lock().get() == alert)
        queue.showing.reset();
    presentNextDialog();
}

// A button whose press completes the dialog and lets the next one show.
std::shared_ptr<ui::AlertAction> dialogAction(const std::string& title, ui::AlertActionStyle style,
    const std::shared_ptr<ui::AlertController>& alert, std::function<void()> complete)
{
    // A bare address, used for comparison and never dereferenced. A shared pointer in the handler
    // would make the alert, which holds its actions, keep itself alive.
    const ui::AlertController* identity = alert.get();
    return ui::AlertAction::create(
        title, style, [identity, complete = std::move(complete)](ui::AlertAction&) {
            // The script is answered while this alert still holds the place, so a dialog it asks
            // for at once joins the queue behind those already waiting.
            complete();
            dialogDidEnd(identity);
        });
}

// Whether the application shows a window with an interface a dialog could come up over.
bool hasInterfaceWindow()
{
    for (const auto& window : ui::Application::shared().windows()) {
        // Windows at alert level or above do not count, nor do those without a root view
        // controller, since a dialog needs an ordinary interface beneath it.
        if (window->windowLevel() < ui::WindowLevelAlert && window->rootViewController())
            return true;
    }
    return false;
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

base::HookPoint<XQPageDialogs::DialogPresenter>& XQPageDialogs::dialogPresenter()
{
    static base::HookPoint<DialogPresenter> hook(
        "XQPageDialogs.dialogPresenter", [](const Dialog& dialog, Answer answer) {
            auto alert = ui::AlertController::create("", dialog.message, ui::AlertControllerStyle::Alert);
            // Weak because the button handlers capture it and the alert holds both. Without a
            // field it stays empty and the answer's text is an empty string.
            std::weak_ptr<ui::AlertTextField> weakField;
            if (dialog.fieldText) {
                std::string preset = *dialog.fieldText;
                weakField
                    = alert->addTextField([preset](ui::AlertTextField& field) { field.setText(preset); });
            }
            // One Answer shared by the handlers of all buttons, instead of a copy in each.
            auto shared = std::make_shared<Answer>(std::move(answer));
            for (size_t index = 0; index < dialog.buttons.size(); ++index) {
                // With two buttons, position 0 gets the cancel style and position 1 the default
                // one; a lone button at position 0 is a default one.
                auto style = dialog.buttons.size() > 1 && index == 0 ? ui::AlertActionStyle::Cancel
                                                                     : ui::AlertActionStyle::Default;
                alert->addAction(
                    dialogAction(dialog.buttons[index], style, alert, [shared, index, weakField] {
                        auto field = weakField.lock();
                        (*shared)(index, field ? field->text() : std::string());
                    }));
            }
            XQWebView::alertPresenter()(alert);
        });
    return hook;
}

void XQPageDialogs::present(const Dialog& dialog, Answer answer)
{
    // Checked ahead of the hook, so it holds for an installed presenter too. Position 0 is the
    // cancel button or the only one: a confirm then yields false, a prompt no value, and an alert
    // simply completes.
    if (!hasInterfaceWindow()) {
        base::Log::line("a page dialog has no window to show in: cancelled");
        answer(0, std::string());
        return;
    }
    dialogPresenter()(dialog, std::move(answer));
}

std::shared_ptr<XQWebView> XQPageDialogs::livePage() const
{
    // The returned shared pointer keeps the container alive while the caller works with it.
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
    // A host that returns true has taken the dialog over and the completion with it. It is passed
    // without a move, because the engine's own alert needs it when the host declines.
    if (auto host = page->hostDelegate()) {
        if (host->runJavaScriptAlertPanelWithMessage(*page, dialog.message, done))
            return;
    }
    present({ dialog.message, { engineLocalizedString("好") }, std::nullopt, page->effectiveInterfaceStyle() },
        [done](size_t, const std::string&) { done(); });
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
    // The order of the buttons decides the result: position 1 confirms, position 0 gives false.
    present({ dialog.message, { engineLocalizedString("取消"), engineLocalizedString("好") }, std::nullopt,
                page->effectiveInterfaceStyle() },
        [done](size_t index, const std::string&) { done(index == 1); });
}

void XQPageDialogs::runJavaScriptPrompt(
    web::WebView&, const web::ScriptDialog& dialog, web::PromptCompletion done)
{
    // Locked directly instead of through livePage, because a bridge call is offered to a container
    // even after its disposal; the disposal check comes only after that.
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
    present({ dialog.message, { engineLocalizedString("取消"), engineLocalizedString("好") },
                dialog.defaultText, page.effectiveInterfaceStyle() },
        [done](size_t index, const std::string& text) {
            // Confirming passes the text on even when it is empty, while cancelling passes no
            // value, so the two stay distinguishable.
            if (index == 1)
                done(text);
            else
                done(std::nullopt);
        });
}

// New windows and permissions ----------------------------------------------------------------------

void XQPageDialogs::createWebView(web::WebView&, const web::NavigationAction& action)
{
    // A link or script that asks for a new window opens in this page.
    auto page = livePage();
    // A request without an address, such as a script opening a blank window, is dropped and leaves
    // the current page in place.
    if (!page || !page->wkWebView() || action.request.url.empty())
        return;
    page->wkWebView()->loadRequest(action.request);
}

void XQPageDialogs::decidePermission(
    web::WebView&, const web::PermissionRequest& request, web::PermissionDecisionHandler decide)
{
    // Only the system's own prompt may grant a page the camera or the microphone.
    if (request.kind == web::PermissionKind::MediaCapture) {
        // The decision handler moves to the prompt, which answers in its own time; nothing is
        // decided here.
        XQWebView::systemPermissionPrompt()(request, std::move(decide));
        return;
    }
    decide(false);
}
