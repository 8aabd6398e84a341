#pragma once

#include "XQEngine/bridge/XQPageKinds.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class View;
}
class KIVWebViewDelegate;
class XQObject;
class XQWebView;

// What a page container uses of the window that shows it (the window class, XQWebViewController,
// implements it): the window's kind and name, its main page container, the host delegate set on
// it, the views pages fix native views on, and frames.
class XQPageWindow {
public:
    virtual ~XQPageWindow() = default;

    virtual XQWindowKind ctrlType() const = 0;
    virtual std::string ctrlName() const = 0;
    // The window's main page container.
    virtual std::shared_ptr<XQWebView> webView() const = 0;
    // The embedding host's web-view delegate set on the window; none by default.
    virtual std::shared_ptr<KIVWebViewDelegate> webViewDelegate() const { return nullptr; }
    // Whether the window is the public window class an embedding host made (KIVWindowContainer).
    virtual bool isWindowContainer() const { return false; }

    // The view a name stands for ("ui_window", "ui_layout", "ui_widget", "ui_app" or a frame
    // name), fixed or scrolling with the page; none for an unknown name.
    virtual std::shared_ptr<ui::View> getViewByName(const base::Value& name, bool fixed) = 0;
    // Adds the view as the last child of the named view; false when there is none.
    virtual bool addSubview(const std::shared_ptr<ui::View>& view, const base::Value& name, bool fixed) = 0;
    // Opens (or reuses) the frame the attributes name ("name", "url", "bounces", "opaque",
    // "pageParam", "fixedOn"), loads it and runs its open animation.
    virtual void openFrame(const base::Value& attributes, const std::optional<std::string>& baseUrl) = 0;

    // A page container of the window changed its load state (loadState); the window answers the
    // frame's load-state listener, when one is registered.
    virtual void webViewDidLoadStateChanged(XQWebView& /*webView*/) { }
    // Whether a listener registered for "viewappear" now gets the event at once: true at the
    // window's first appearance (once) or within 2 s of it.
    virtual bool firstTriggerViewAppearEvent() { return false; }
    // Whether a load-state listener is registered for the frame.
    virtual bool haveAddWebViewClient(XQWebView& /*frame*/) const { return false; }
    // The page's orientation request ({"orientation": "portrait_up" ...}).
    virtual void setScreenOrientation(const base::Value& /*param*/) { }
    // Adds an object that hears the window's rotations (it adopts
    // XQWebViewControllerRotationDelegate); held weakly, once.
    virtual void setViewControllerRotationDelegate(const std::shared_ptr<XQObject>& /*delegate*/) { }
};
