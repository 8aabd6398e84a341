#pragma once

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class XQWebViewController;
class XQWidget;

// The public widget container: how the application delegate, the bridge's widget operations, the
// privacy page and an embedding host open a widget, from a URL, an attribute dictionary or a
// widget object, with an optional page parameter. It builds the root window (kind 0, named by
// "name", default "root") from the attributes, hides its own navigation bar (windows draw their
// own), applies the widget's "interfaceStyle" preference and keeps the page parameter as
// wgtParam. Loading waits for startLoad, which the opener sends once the container is on screen.
class KIVWidgetContainer : public XQWidgetController {
public:
    // {"name": "root", "url": url (a url that is not text: "")}, with "pageParam" when the user
    // information is a dictionary or an array; then the attribute form with the main widget.
    static std::shared_ptr<KIVWidgetContainer> widgetContainerWithUrl(
        const base::Value& url, const std::optional<base::Value>& userInfo = std::nullopt);
    static std::shared_ptr<KIVWidgetContainer> initWithUrl(
        const base::Value& url, const std::optional<base::Value>& userInfo = std::nullopt);
    // The attributes with the main widget.
    static std::shared_ptr<KIVWidgetContainer> widgetContainerWithAttribute(const base::Value& attributes);
    static std::shared_ptr<KIVWidgetContainer> initWithAttribute(const base::Value& attributes);
    // None without a widget. The widget's root-window attributes, else {"name": "root", "url":
    // its start address or ""}; "pageParam" when the user information is a dictionary.
    static std::shared_ptr<KIVWidgetContainer> widgetContainerWithWidget(
        const std::shared_ptr<XQWidget>& widget, const std::optional<base::Value>& userInfo = std::nullopt);
    // Builds the container: attributes that are no dictionary count as empty, no widget means the
    // main widget (and no query parameters as "pageParam").
    static std::shared_ptr<KIVWidgetContainer> widgetContainerWithAttribute(
        const base::Value& attributes, const std::shared_ptr<XQWidget>& widget);
    static std::shared_ptr<KIVWidgetContainer> initWithAttribute(
        const base::Value& attributes, const std::shared_ptr<XQWidget>& widget);

    KIVWidgetContainer();

    bool isWidgetContainer() const override { return true; }

    // The first controller of the stack when it is a window.
    std::shared_ptr<XQWebViewController> rootWindow() const;
    // The root window's setAttribute, for a dictionary.
    void setAttribute(const base::Value& attributes);
    void startLoad();
    void startLoadWithCompletion(XQWebView::LoadCompletion completion);
    // The script's result in the named window (stack and layout panes, then the widget's window
    // cache), or the root window without a name text; none when no window is found.
    std::optional<std::string> execScript(
        const base::Value& script, const base::Value& windowName, const base::Value& frameName);
    std::optional<std::string> execScript(const base::Value& script);

    // Makes the root window of a tab layout ("navigationBar" or "tabBar" in the attributes). The
    // tab layout window installs itself here; until it does, such a root is a plain window.
    static base::HookPoint<std::shared_ptr<XQWebViewController>()>& tabLayoutWindowFactory();

private:
    void build(const base::Value& attributes, const std::shared_ptr<XQWidget>& widget);
    static std::shared_ptr<XQWebViewController> makeRootWindow(bool tabLayout);
};
