#pragma once

#include "XQEngine/bridge/XQWebViewProtocol.h"
#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string_view>

namespace js {
class Context;
}
class XQNativeViewDelegate;
class XQPageContext;
namespace ui {
class GestureRecognizer;
}

// The native page engine's page view as a page container uses it. The engine registers its page
// view class with the class registry under the name className ("QNTPageView"), deriving from this
// interface; the container chooses the native engine only while that class is present, and makes
// its page view by that name. Main thread.
class XQNativePageEngine : public XQObject, public XQWebViewProtocol {
public:
    static constexpr std::string_view className = "QNTPageView";

    // Whether the program holds the native page engine (a class of that name that makes an
    // XQNativePageEngine).
    static bool isAvailable();
    // A new page view of the engine, set up with the frame and the page's context; none without
    // the engine.
    static std::shared_ptr<XQNativePageEngine> create(
        const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext);

    // Sets up a page view made by the class registry.
    virtual void initWithFrame(const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext) = 0;

    // Receives the load callbacks; held weakly.
    virtual void setDelegate(std::weak_ptr<XQNativeViewDelegate> delegate) = 0;
    // The page's JavaScript context (the engine's bridge.jsContext); none before a page runs.
    virtual js::Context* jsContext() = 0;

    // The view of the page's component with that id, or none.
    virtual std::shared_ptr<ui::View> getViewByComponentId(std::string_view /*componentId*/)
    {
        return nullptr;
    }
    // Inserts a native view into the component with that id; false when there is none.
    virtual bool insertView(const std::shared_ptr<ui::View>& /*view*/, std::string_view /*componentId*/)
    {
        return false;
    }
    // Whether a component of the page owns the view (its layout then belongs to the component).
    virtual bool isComponentView(const ui::View& /*view*/) const { return false; }

    // The page's tab in a tab layout window came into view, went out of view, or was tapped
    // ({"index", "text", "pagePath"}): the page's onshow, onhide and ontabitemtap.
    virtual void onShow() { }
    virtual void onHide() { }
    virtual void onTabItemTap(const base::Value& /*info*/) { }

    // Whether one of the container's recognisers other than its page-tap recogniser takes a
    // touch that began on `touched` (the page keeps touches its components handle themselves).
    virtual bool gestureShouldReceiveTouch(ui::GestureRecognizer& /*recognizer*/, ui::View* /*touched*/)
    {
        return true;
    }
    // The container's page-tap recogniser ended while the keyboard is up: the page ends editing
    // unless its focused input holds the keyboard.
    virtual void didPageTaped(ui::GestureRecognizer& /*recognizer*/) { }
    // The keyboard will show or hide (the notification's user info): handed to the page's root
    // scroll view when it answers it; whether it did.
    virtual bool scrollViewKeyboardWillShow(const base::Value& /*userInfo*/) { return false; }
    virtual bool scrollViewKeyboardWillHide(const base::Value& /*userInfo*/) { return false; }
};
