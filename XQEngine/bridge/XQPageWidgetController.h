#pragma once

#include <cstddef>
#include <memory>

class KIVWebViewDelegate;
class XQOrientationController;

// What a page container uses of the widget controller its window belongs to (the widget
// controller class implements it). The widget controller class is also a ui::NavigationController
// (the stack of the widget's windows); windows reach that side by a cast.
class XQPageWidgetController {
public:
    virtual ~XQPageWidgetController() = default;

    // The embedding host's web-view delegate set on the widget controller; none by default.
    virtual std::shared_ptr<KIVWebViewDelegate> webViewDelegate() const { return nullptr; }
    // Whether the controller is the public widget class an embedding host made
    // (KIVWidgetContainer).
    virtual bool isWidgetContainer() const { return false; }

    // The widget's rotation rules, created on first use by the implementer; a window takes them
    // over when it loads its view and replaces them (with its own) when a page sets an
    // orientation. None by default: the window then keeps rules of its own.
    virtual std::shared_ptr<XQOrientationController> orientationController() { return nullptr; }
    virtual void setOrientationController(const std::shared_ptr<XQOrientationController>& /*controller*/) { }
    // Whether the widget was presented modally (its windows then get no status-bar inset).
    virtual bool isPresented() const { return false; }
    // How many windows the controller's stack holds.
    virtual std::size_t windowCount() const { return 0; }
};
