// The kiv methods that work on the page itself: its history, the focus of its inputs, page-wise
// scrolling, its load time, its events and its channel to an embedding host.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/public/KIVScriptMessage.h"
#include "XQEngine/public/KIVScriptMessageDelegate.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ScrollView.h"

#include <functional>

namespace {

// The page's event listener; none when the page is gone or has none.
std::shared_ptr<XQEventListener> eventListenerOf(const XQModule& module)
{
    auto page = module.xqWebView();
    return page ? std::dynamic_pointer_cast<XQEventListener>(page->eventListener()) : nullptr;
}

// A focus script waits this much longer than the window transition running when it is asked.
constexpr double focusDelayAfterTransition = 0.15;

} // namespace

void XQKIV::jsmethod_historyBack(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto target = std::dynamic_pointer_cast<XQWebView>(xqWebView());
    auto frameName = stringValueForKey(param, "frameName");
    if (frameName && !frameName->empty()) {
        auto window = pageWindow();
        target = window ? window->getFrame(base::Value(*frameName)) : nullptr;
    }
    bool status = target && target->canGoBack();
    if (status && !boolValueForKey(param, "query", false))
        target->goBack();
    context->callbackWithRet(base::Value { { "status", status } }, std::nullopt, true);
}

void XQKIV::jsmethod_historyForward(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto target = std::dynamic_pointer_cast<XQWebView>(xqWebView());
    // Here a frame name counts as soon as it is given, so an empty one finds no frame.
    if (auto frameName = stringValueForKey(param, "frameName")) {
        auto window = pageWindow();
        target = window && !frameName->empty() ? window->getFrame(base::Value(*frameName)) : nullptr;
    }
    bool status = target && target->canGoForward();
    if (status && !boolValueForKey(param, "query", false))
        target->goForward();
    context->callbackWithRet(base::Value { { "status", status } }, std::nullopt, true);
}

std::string XQKIV::focusScript(const std::string& inputId, bool focus)
{
    // The id goes in as a string literal: quotes or script in it stay text.
    std::string literal = base::Value(inputId).dump(-1, ' ', false, base::Value::error_handler_t::replace);
    return "var aInput = document.getElementById(" + literal + ");if(aInput){aInput."
        + (focus ? "focus" : "blur") + "();}";
}

void XQKIV::jsmethod_setFocus(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto focus = stringValueForKey(param, "focus");
    auto inputId = stringValueForKey(param, "inputId");
    if (!focus || !inputId)
        return;
    std::string script = focusScript(*inputId, boolValueForKey(param, "focus", false));
    auto navigation = widgetController();
    auto transition = navigation ? navigation->transitionCoordinator() : std::nullopt;
    if (transition && transition->animated) {
        // The field can take the focus once the window has arrived.
        std::weak_ptr<XQModule> weakSelf = weak_from_this();
        base::RunLoop::main().performAfter(
            transition->transitionDuration + focusDelayAfterTransition, [weakSelf, script] {
                if (auto self = weakSelf.lock())
                    self->evalJs(script);
            });
        return;
    }
    evalJs(script);
}

std::optional<double> XQKIV::pageUpOffset(double y, double h, bool top)
{
    if (!(y > 0))
        return std::nullopt;
    return y > h && !top ? y - h : 0;
}

std::optional<double> XQKIV::pageDownOffset(double y, double h, double c, bool bottom)
{
    if (y + h >= c)
        return std::nullopt;
    double end = c - h;
    return bottom || y + h >= end ? end : y + h;
}

namespace {

// Scrolls the page's scroll view to the offset `next` gives for (y, h, c), animated as "animate"
// says, and answers {"scrolled"}.
void scrollPage(const XQModule& module, const std::shared_ptr<XQModuleMethodContext>& context,
    const std::function<std::optional<double>(float y, float h, float c)>& next)
{
    auto page = module.xqWebView();
    auto scroll = page ? page->scrollView() : nullptr;
    std::optional<double> offset;
    if (scroll) {
        // The platform computes in single precision.
        offset = next(static_cast<float>(scroll->contentOffset().y),
            static_cast<float>(scroll->bounds().height()), static_cast<float>(scroll->contentSize().height));
        if (offset)
            scroll->setContentOffset(ui::Point { scroll->contentOffset().x, *offset },
                boolValueForKey(context->param(), "animate", true));
    }
    context->callbackWithRet(base::Value { { "scrolled", offset.has_value() } }, std::nullopt, true);
}

} // namespace

void XQKIV::jsmethod_pageUp(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    bool top = boolValueForKey(context->param(), "top", false);
    scrollPage(*this, context, [top](float y, float h, float) { return pageUpOffset(y, h, top); });
}

void XQKIV::jsmethod_pageDown(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    bool bottom = boolValueForKey(context->param(), "bottom", false);
    scrollPage(
        *this, context, [bottom](float y, float h, float c) { return pageDownOffset(y, h, c, bottom); });
}

void XQKIV::jsmethod_pageLoadElapsed(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    auto page = std::dynamic_pointer_cast<XQWebView>(xqWebView());
    int64_t duration = page ? page->pageLoadTime() : 0;
    context->callbackWithRet(base::Value { { "duration", duration } }, std::nullopt, true);
}

void XQKIV::jsmethod_accessNative(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    auto delegate = KIVManager::sharedManager()->scriptMessageDelegate();
    auto page = std::dynamic_pointer_cast<KIVWebView>(xqWebView());
    if (!delegate || !page)
        return;
    delegate->didReceiveScriptMessage(page, KIVScriptMessage::initWithModuleMethodContext(context));
}

void XQKIV::jsmethod_addEventListener(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto listener = eventListenerOf(*this))
        listener->addEventListener(context);
}

void XQKIV::jsmethod_removeEventListener(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto listener = eventListenerOf(*this))
        listener->removeEventListener(context);
}

void XQKIV::jsmethod_sendEvent(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto listener = eventListenerOf(*this))
        listener->sendEvent(context);
}
