#pragma once

#include "XQEngine/bridge/XQPageWidgetController.h"
#include "platform/base/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class PanGestureRecognizer;
class View;
}
class KIVWebViewDelegate;
class XQModuleMethodContext;
class XQOrientationController;
class XQWidget;

// One open widget: the navigation controller whose stack holds the widget's windows, the root
// window first. It carries the widget and what its opener passed, replaces the platform's edge
// swipe by a full-screen slide-back pan with the engine's rules, lets the windows' open and close
// animations play the transitions, and answers rotation questions from the top window (when it
// allows rotation) or from the widget's own rules. It is its own navigation delegate and the
// slide-back pan's delegate. Main thread only.
class XQWidgetController : public ui::NavigationController,
                           public ui::NavigationControllerDelegate,
                           public ui::GestureRecognizerDelegate,
                           public XQPageWidgetController {
public:
    using NavigateBackHandler = std::function<void()>;

    static std::shared_ptr<XQWidgetController> create();
    XQWidgetController();
    ~XQWidgetController() override;

    // Fields -------------------------------------------------------------------------------------
    const std::shared_ptr<XQWidget>& widget() const { return m_widget; }
    void setWidget(std::shared_ptr<XQWidget> widget) { m_widget = std::move(widget); }
    // What the opener handed the widget (a dictionary or an array), none otherwise.
    const std::optional<base::Value>& wgtParam() const { return m_wgtParam; }
    void setWgtParam(std::optional<base::Value> param) { m_wgtParam = std::move(param); }
    bool longPressToExit() const { return m_longPressToExit; }
    void setLongPressToExit(bool value) { m_longPressToExit = value; }
    // The bridge call that opened the widget; answered when the widget closes.
    const std::shared_ptr<XQModuleMethodContext>& openContext() const { return m_openContext; }
    void setOpenContext(std::shared_ptr<XQModuleMethodContext> context)
    {
        m_openContext = std::move(context);
    }
    // Created on first use; a window may replace it.
    std::shared_ptr<XQOrientationController> orientationController() override;
    void setOrientationController(const std::shared_ptr<XQOrientationController>& controller) override;
    bool isPresented() const override { return m_isPresented; }
    std::size_t windowCount() const override { return viewControllers().size(); }
    void setIsPresented(bool presented) { m_isPresented = presented; }
    // Runs instead of closing when going back from the root window.
    const NavigateBackHandler& navigateBackHandler() const { return m_navigateBackHandler; }
    virtual void setNavigateBackHandler(NavigateBackHandler handler)
    {
        m_navigateBackHandler = std::move(handler);
    }
    // Held weakly.
    std::shared_ptr<KIVWebViewDelegate> webViewDelegate() const override { return m_webViewDelegate.lock(); }
    void setWebViewDelegate(const std::shared_ptr<KIVWebViewDelegate>& delegate)
    {
        m_webViewDelegate = delegate;
    }
    // The full-screen slide-back pan, made when the view loads.
    const std::shared_ptr<ui::PanGestureRecognizer>& slidBackGestureRecognizer() const { return m_slidBack; }
    // Whether the keyboard shows while the controller is on screen.
    bool isKeyboardVisible() const { return m_keyboardVisible; }
    // The interface style forced on the controller's view (none: the system's).
    std::optional<ui::InterfaceStyle> overrideInterfaceStyle() const { return m_interfaceStyle; }
    void setOverrideInterfaceStyle(std::optional<ui::InterfaceStyle> style);

    // Behaviour ----------------------------------------------------------------------------------
    // The top window's current page; "" when the top controller is no window.
    std::string getCurrentPage() const;
    bool shouldHandleKeyboard() const { return true; }
    // The slide-back pan stays off from a push until the pushed controller has been shown.
    void pushViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated,
        Completion completion = {}) override;

    // Rotation: the top controller's answer when it allows rotation (supportRotate), else the
    // widget's orientation rules.
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    // Navigation delegate: a push plays the shown window's open animation, a pop the removed
    // window's close animation; none (the platform's slide) otherwise.
    void didShowViewController(ui::NavigationController&, ui::ViewController&, bool animated) override;
    std::shared_ptr<ui::TransitionAnimator> animationControllerForOperation(ui::NavigationController&,
        ui::NavigationOperation operation, ui::ViewController& from, ui::ViewController& to) override;

    // The slide-back rules (pans only; other recognisers may always begin).
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // In edge mode (SlidBackType::Edge) the slide back starts only this close to the left edge.
    static constexpr double slidBackEdgeWidth = 40;

private:
    void setUpSlidBackGesture();
    void startKeyboardObservation();
    void stopKeyboardObservation();
    bool slidBackRefusedByTarget(const std::shared_ptr<ui::View>& hit) const;
    void endEditing();

    std::shared_ptr<XQWidget> m_widget;
    std::optional<base::Value> m_wgtParam;
    bool m_longPressToExit = false;
    std::shared_ptr<XQModuleMethodContext> m_openContext;
    mutable std::shared_ptr<XQOrientationController> m_orientationController;
    bool m_isPresented = false;
    NavigateBackHandler m_navigateBackHandler;
    std::weak_ptr<KIVWebViewDelegate> m_webViewDelegate;
    std::shared_ptr<ui::PanGestureRecognizer> m_slidBack;
    bool m_keyboardVisible = false;
    bool m_observingKeyboard = false;
    std::optional<ui::InterfaceStyle> m_interfaceStyle;
};
