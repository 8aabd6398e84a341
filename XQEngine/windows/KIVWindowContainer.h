#pragma once

#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class KIVWebView;
class KIVWidgetContainer;
class XQWidget;

// The window an embedding host gets and the one the bridge makes for ordinary windows: a window
// made from a URL, a name and page parameters, or from an attribute dictionary and a widget, that
// shows its widget container, name and main page and runs scripts in any window of its stack (or
// of the window cache) by name. The base class of the layout windows. Main thread only.
//
// The factories make the class given as template argument (a layout window builds its own
// kind): KIVWindowContainer::windowContainerWithUrl<XQTabLayout>(url).
class KIVWindowContainer : public XQWebViewController {
public:
    template <class Window = KIVWindowContainer>
    static std::shared_ptr<Window> windowContainerWithUrl(const base::Value& url)
    {
        auto window = std::make_shared<Window>();
        window->initWithUrl(url);
        return window;
    }
    template <class Window = KIVWindowContainer>
    static std::shared_ptr<Window> windowContainerWithUrl(
        const base::Value& url, const base::Value& name, const base::Value& userInfo)
    {
        auto window = std::make_shared<Window>();
        window->initWithUrl(url, name, userInfo);
        return window;
    }
    template <class Window = KIVWindowContainer>
    static std::shared_ptr<Window> windowContainerWithAttribute(const base::Value& attribute)
    {
        auto window = std::make_shared<Window>();
        window->initWithAttribute(attribute);
        return window;
    }
    template <class Window = KIVWindowContainer>
    static std::shared_ptr<Window> windowContainerWithAttribute(
        const base::Value& attribute, const std::shared_ptr<XQWidget>& widget)
    {
        auto window = std::make_shared<Window>();
        window->initWithAttribute(attribute, widget);
        return window;
    }

    KIVWindowContainer() = default;

    // Configuration after construction (the factories call these). A URL that is not text becomes
    // "", a name that is not text "root"; the attributes are {"name", "url"} with "pageParam"
    // when the page parameters are a dictionary or an array.
    void initWithUrl(const base::Value& url);
    void initWithUrl(const base::Value& url, const base::Value& name, const base::Value& userInfo);
    // With the main widget.
    void initWithAttribute(const base::Value& attribute);
    // A null attribute value means none: the widget's root-window attributes then (a ".json"
    // start page), unchanged. Otherwise a copy of the dictionary (empty when it is none) with the
    // widget's start page under "url" when it has no "url". Kind 1, named by "name" ("root").
    // No widget: the main widget.
    void initWithAttribute(const base::Value& attribute, const std::shared_ptr<XQWidget>& widget);

    // The widget controller when it is a widget container, else none.
    std::shared_ptr<KIVWidgetContainer> widgetContainer() const;
    std::string name() const { return ctrlName(); }
    // The main page container (a layout window may answer another page).
    virtual std::shared_ptr<KIVWebView> currentWebView() const;

    using XQWebViewController::execScript;
    // In this window's main page.
    std::optional<std::string> execScript(const base::Value& script);
    // In the window targetWindow finds; none when there is no such window.
    std::optional<std::string> execScript(
        const base::Value& script, const base::Value& windowName, const base::Value& frameName);
    // The window a name addresses: this one when the name is not text or is this window's name,
    // else the window of that name on the navigation stack (layout panes included), else the one
    // cached for this window's widget; none otherwise.
    std::shared_ptr<XQWebViewController> targetWindow(const base::Value& windowName);

    // A public window has no back handler of its own (its widget container has one): ignored.
    void setNavigateBackHandler(Handler handler) override;

    bool isWindowContainer() const override { return true; }
};
