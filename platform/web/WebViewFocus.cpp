// The page's focused field and the toolkit keyboard: WebKitGTK's view does not say which element
// has the focus, so a script in every main-frame document reports (on the view's own message
// channel) whether an editable element has it, and the view takes or gives up the first
// responder, and so the keyboard, as that changes. Fields inside frames are not reported.

#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <utility>

namespace web {

namespace {

    // focusin is reported at once; focusout on the next task, once the focus has settled, so that
    // moving from one field to another reports the new field alone. A field blurred and focused
    // again before that is reported again (the view may have given it up meanwhile). A window
    // losing the focus keeps its active element, so that reports nothing.
    const char* const focusScript = R"JS((function () {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var channel = handlers && handlers.xqPageFocus;
    if (!channel || window !== window.top)
        return;
    var notTyped = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset',
        'submit'];
    function editable(element) {
        if (!element || element.disabled)
            return false;
        if (element.isContentEditable)
            return true;
        var tag = element.tagName;
        if (tag === 'SELECT')
            return true; // its picker takes the keyboard's place
        if (tag === 'TEXTAREA')
            return !element.readOnly;
        if (tag === 'INPUT')
            return !element.readOnly && notTyped.indexOf(String(element.type).toLowerCase()) < 0;
        return false;
    }
    var reported = null, blurred = false;
    function report(afterBlur) {
        var active = document.activeElement;
        var now = editable(active) ? active : null;
        var again = afterBlur && blurred;
        blurred = false;
        if (now === reported && !again)
            return;
        reported = now;
        channel.postMessage({ editable: !!now });
    }
    document.addEventListener('focusin', function () { report(true); }, true);
    document.addEventListener('focusout', function () {
        blurred = true;
        setTimeout(function () { report(false); }, 0);
    }, true);
})();)JS";

    const char* const blurScript
        = "(function () { var e = document.activeElement; if (e && e.blur) e.blur(); })();";

} // namespace

const char* WebView::pageFocusHandlerName()
{
    return "xqPageFocus";
}

const std::string& WebView::pageFocusScript()
{
    static const std::string text = focusScript;
    return text;
}

void WebView::pageFocusDidChange(const base::Value& report)
{
    auto editable = report.is_object() ? report.find("editable") : report.end();
    if (editable == report.end() || !editable->is_boolean() || !editable->get<bool>()) {
        editableElementDidBlur();
        return;
    }
    // Another field while the keyboard is up for this page: it shows again for the new one.
    if (std::exchange(m_editableElementFocused, true) && isFirstResponder()) {
        ui::Keyboard::shared().inputDidChangeField(*this);
        return;
    }
    becomeFirstResponder();
}

void WebView::editableElementDidBlur()
{
    if (!std::exchange(m_editableElementFocused, false))
        return;
    // The page has no focused field any more: nothing to blur.
    if (isFirstResponder())
        ui::View::resignFirstResponder();
    ui::Keyboard::shared().inputDidResignFirstResponder(*this);
}

bool WebView::canBecomeFirstResponder() const
{
    return m_editableElementFocused && !m_closed && window() != nullptr;
}

bool WebView::becomeFirstResponder()
{
    bool was = isFirstResponder();
    bool is = ui::View::becomeFirstResponder();
    if (is && !was)
        ui::Keyboard::shared().inputDidBecomeFirstResponder(*this);
    return is;
}

bool WebView::resignFirstResponder()
{
    if (!ui::View::resignFirstResponder())
        return false;
    if (std::exchange(m_editableElementFocused, false)) {
        // Given up from the toolkit's side: the page's field goes with the keyboard.
        evaluateJavaScript(blurScript);
        ui::Keyboard::shared().inputDidResignFirstResponder(*this);
    }
    return true;
}

} // namespace web
