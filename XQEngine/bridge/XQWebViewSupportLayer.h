#pragma once

#include "platform/base/Value.h"
#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ScrollView;
class ScrollViewDelegate;
}
class XQObject;
class XQPageWidgetController;
class XQPageWindow;
class XQWidget;

// What modules and the event listener may use of a page container (XQWebView adopts it): answers
// to the page's callbacks, script evaluation, the page's window, widget controller, widget,
// address, event listener and scroll view.
//
// Results and errors are optional values: none is "absent", a null value is the null object.
// The result operations may be called from any thread; everything else on the main thread.
class XQWebViewSupportLayer {
public:
    virtual ~XQWebViewSupportLayer() = default;

    // Runs the page's callback of that id with result and error; with the final flag the page
    // forgets the callback. Ids below 1 are refused (logged "cbId is error!").
    virtual void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete)
        = 0;
    // The same with a text result: string type 0 means the text is JSON for the page to parse;
    // any other value hands it over as a plain string.
    virtual void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
        int32_t stringType, const std::optional<base::Value>& err, bool doDelete)
        = 0;
    // The page forgets the callback without an answer.
    virtual void deleteCallback(int64_t cbId) = 0;

    // Evaluates a script in the page, ignoring its result.
    virtual void evalJs(const std::string& script) = 0;
    virtual void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion = {}) = 0;

    // Adds a delegate of the page's scroll view (held weakly).
    virtual void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate) = 0;

    virtual std::shared_ptr<XQPageWidgetController> wgtCtrl() const = 0;
    virtual std::shared_ptr<XQPageWindow> viewController() const = 0;
    virtual std::shared_ptr<XQWidget> widget() const = 0;
    // The page's address.
    virtual const std::optional<std::string>& url() const = 0;
    virtual const std::shared_ptr<XQObject>& eventListener() const = 0;
    virtual std::shared_ptr<ui::ScrollView> scrollView() const = 0;
};
