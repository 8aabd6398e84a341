#pragma once

#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQAnimation.h"
#include "platform/base/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class LayoutConstraint;
class View;
}
class KIVWebViewDelegate;
class XQFrameGroupView;
class XQHandler;
class XQModuleMethodContext;
class XQObject;
class XQOrientationController;
class XQPageContext;
class XQPageWidgetController;
class XQWebViewControllerRotationDelegate;
class XQWidget;

// A window: one full-screen page of a widget on the widget controller's stack. It owns its main
// page container (a KIVWebView of view type 0), the frames and frame groups laid over that page,
// its open and close transitions and its rotation rules, and it answers the screen questions of
// the toolkit (status bar, home indicator, orientations) for its pages.
//
// Creators set the widget, name, kind and attributes (and the widget controller and base URL
// where they have them), then call startLoad(). The base class of every window and layout class.
// Main thread only.
//
// Window attributes read here (the whole dictionary also goes to the main page container):
// "title", "hideTopBar" (default true), "statusBarAppearance", "statusBarStyle",
// "slidBackEnabled", "slidBackType", "hideHomeIndicator", "hideBottomBar", "animation",
// "appBackground"; "singleInstance", "hidden", "below" and "delay" belong to the window
// operations.
class XQWebViewController : public ui::ViewController, public XQPageWindow {
public:
    using Handler = std::function<void()>;
    using FrameDict = std::map<std::string, std::shared_ptr<XQWebView>>;
    using FrameGroupDict = std::map<std::string, std::shared_ptr<XQFrameGroupView>>;
    using FrameListenerDict = std::map<std::string, std::shared_ptr<XQModuleMethodContext>>;
    using Constraints = std::vector<std::shared_ptr<ui::LayoutConstraint>>;

    // A window with no frames, slide back enabled anywhere (type 0) and the initial status-bar
    // values: light content when the information key "UIStatusBarStyle" names another style than
    // "UIStatusBarStyleDefault", the application's current hidden flag, fade.
    static std::shared_ptr<XQWebViewController> init();
    XQWebViewController();
    ~XQWebViewController() override;

    // Loading -------------------------------------------------------------------------------------
    // The first call creates the main page container, sets the background, applies the
    // attributes and places the container; every call applies the attributes and asks the
    // container to load (it reloads the same URL only when "reload" asks for it). A layout
    // without a page of its own overrides it.
    void startLoad();
    virtual void startLoadWithCompletion(XQWebView::LoadCompletion completion);

    // Attributes ------------------------------------------------------------------------------------
    // Merges a dictionary into the attributes and applies it (anything else is ignored).
    void setAttribute(const base::Value& attributes);
    // The same for a page's setWinAttr call: the call's parameters, the calling page's URL as base.
    void setWinAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    // The whole attributes to the main page container's setupAttribute and to
    // setupControllerAttribute; then haveSetupAttribute.
    void setupWinAttr();
    // Each start of loading: "hideBottomBar", "animation"; then setControllerAttribute.
    virtual void setupControllerAttribute(
        const base::Value& attributes, const std::optional<std::string>& baseUrl);
    // Every application: "title", "slidBackEnabled", "slidBackType", "hideHomeIndicator",
    // "statusBarAppearance", "statusBarStyle".
    virtual void setControllerAttribute(
        const base::Value& attributes, const std::optional<std::string>& baseUrl);
    // The view's background: "appBackground", else the widget preference, else the system
    // background colour.
    void initBackgroundColor();
    // Hides or shows the navigation controller's own bar (animated) by "hideTopBar".
    virtual void setNavigationBarAttr();

    // Geometry of the main page container --------------------------------------------------------
    bool hideTopBar() const;
    virtual bool statusBarAppearance() const;
    virtual double initialWindowTop() const;
    virtual double initialWindowBottom() const;
    virtual ui::Rect initialWindowFrame();
    virtual std::shared_ptr<ui::LayoutConstraint> topConstraint();
    virtual std::shared_ptr<ui::LayoutConstraint> bottomConstraint();
    virtual void updateWindowFrame();
    virtual void updateWindowConstraints();
    void removeConstraints();

    // Status bar, home indicator, rotation ---------------------------------------------------------
    ui::StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(ui::StatusBarStyle style);
    bool statusBarHidden() const { return m_statusBarHidden; }
    ui::StatusBarAnimation statusBarAnimation() const { return m_statusBarAnimation; }
    // StatusBarAnimation::None: no animation.
    void setStatusBarHidden(bool hidden, ui::StatusBarAnimation animation);
    bool hideHomeIndicator() const { return m_hideHomeIndicator; }
    void setHideHomeIndicator(bool hide) { m_hideHomeIndicator = hide; }

    ui::StatusBarStyle preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override;
    ui::StatusBarAnimation preferredStatusBarUpdateAnimation() const override;
    bool prefersHomeIndicatorAutoHidden() const override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    // {"orientation": "portrait_up" | "portrait_down" | "landscape_left" | "landscape_right" |
    // "auto_portrait" | "auto_landscape" | "auto"}; other values and unsupported positions change
    // nothing.
    void setScreenOrientation(const base::Value& param) override;
    void setViewControllerRotationDelegate(const std::shared_ptr<XQObject>& delegate) override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;
    void viewWillTransitionToSize(const ui::Size& size, double duration) override;

    // Transitions ---------------------------------------------------------------------------------
    // The open animation reversed, changed by the closing call's {"type", "subType", "duration"};
    // none without an open animation and without a dictionary.
    std::optional<XQAnimation> closeAnimationForAnimation(const std::optional<base::Value>& animation) const;
    const std::optional<XQAnimation>& openAnimation() const { return m_openAnimation; }
    void setOpenAnimation(std::optional<XQAnimation> animation) { m_openAnimation = std::move(animation); }
    const std::optional<XQAnimation>& closeAnimation() const { return m_closeAnimation; }
    void setCloseAnimation(std::optional<XQAnimation> animation) { m_closeAnimation = std::move(animation); }

    // Pages ---------------------------------------------------------------------------------------
    // Runs a script (text only) in the named frame, else in the main page; the result text (none
    // from WebKit pages, which do not wait) or none.
    std::optional<std::string> execScript(const base::Value& script, const base::Value& frameName);
    // Loads an HTML text (text only) in the named frame, else in the main page.
    void loadData(
        const base::Value& data, const std::optional<std::string>& baseUrl, const base::Value& frameName);
    // The main page's address: a widget file relative to the widget's folder (".js" dropped),
    // another file's path, another URL's text; "" without one.
    std::string getCurrentPage() const;
    // Asks every page of the window (main page first); true when any intercepts the gesture.
    bool handleSlidBackEventIfNeed();
    bool firstTriggerViewAppearEvent() override;
    // Created on first use from the window, its widget controller and widget.
    const std::shared_ptr<XQPageContext>& pageContext();
    std::string description() const { return m_ctrlName; }

    // Frames (XQWebViewControllerFrames.cpp) ---------------------------------------------------------
    // Bridge calls; each takes the call context and answers only where said.
    void openFrame(const std::shared_ptr<XQModuleMethodContext>& context);
    void closeFrame(const std::shared_ptr<XQModuleMethodContext>& context);
    void setFrameAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    void setFrameClient(const std::shared_ptr<XQModuleMethodContext>& context);
    void bringFrameToFront(const std::shared_ptr<XQModuleMethodContext>& context);
    void sendFrameToBack(const std::shared_ptr<XQModuleMethodContext>& context);
    // Animates a frame's alpha and transform; answers {} once when it ends.
    void animation(const std::shared_ptr<XQModuleMethodContext>& context);
    void openFrame(const base::Value& attributes, const std::optional<std::string>& baseUrl) override;

    // The frame of that name (frame groups searched too, unless excluded); none for a name that
    // is not text.
    std::shared_ptr<XQWebView> getFrame(const base::Value& name) const;
    std::shared_ptr<XQWebView> getFrame(const base::Value& name, bool excludeFrameGroup) const;
    // The frames of frameDict, then every group's frames.
    std::vector<std::shared_ptr<XQWebView>> allFrames() const;
    bool haveAddWebViewClient(XQWebView& frame) const override;
    void webViewDidLoadStateChanged(XQWebView& webView) override;

    std::shared_ptr<ui::View> getViewByName(const base::Value& name);
    std::shared_ptr<ui::View> getViewByName(const base::Value& name, bool fixed) override;
    bool addSubview(const std::shared_ptr<ui::View>& view, const base::Value& name, bool fixed) override;

    // Native pages: frames and groups their components lay out themselves.
    std::shared_ptr<XQWebView> embeddedFrameWithAttribute(
        const base::Value& attributes, const std::optional<std::string>& baseUrl);
    void removeFrame(const std::shared_ptr<XQWebView>& frame);

    // Frame groups (XQWebViewControllerFrameGroups.cpp) ---------------------------------------------
    void openFrameGroup(const std::shared_ptr<XQModuleMethodContext>& context);
    void closeFrameGroup(const std::shared_ptr<XQModuleMethodContext>& context);
    void setFrameGroupIndex(const std::shared_ptr<XQModuleMethodContext>& context);
    void setFrameGroupAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    std::shared_ptr<XQFrameGroupView> embeddedFrameGroupWithBaseUrl(
        const std::optional<std::string>& baseUrl);
    void removeFrameGroup(const std::shared_ptr<XQFrameGroupView>& frameGroup);

    // Whether the window is a tab layout window ("ui_layout" then names its own view).
    virtual bool isTabLayoutWindow() const { return false; }

    // Fields ---------------------------------------------------------------------------------------
    bool viewDidAppear() const { return m_viewDidAppear; }
    bool firstViewDidAppear() const { return m_firstViewDidAppear; }
    double viewAppearTimestamp() const { return m_viewAppearTimestamp; }
    bool singleInstance() const { return m_singleInstance; }
    void setSingleInstance(bool value) { m_singleInstance = value; }
    bool haveSetupAttribute() const { return m_haveSetupAttribute; }
    void setHaveSetupAttribute(bool value) { m_haveSetupAttribute = value; }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const { return m_wgtCtrl.lock(); }
    void setWgtCtrl(const std::shared_ptr<XQPageWidgetController>& controller) { m_wgtCtrl = controller; }
    const std::shared_ptr<XQWidget>& widget() const { return m_widget; }
    void setWidget(std::shared_ptr<XQWidget> widget) { m_widget = std::move(widget); }
    std::shared_ptr<XQWebView> webView() const override { return m_webView; }
    void setWebView(std::shared_ptr<XQWebView> webView) { m_webView = std::move(webView); }
    XQWindowKind ctrlType() const override { return m_ctrlType; }
    void setCtrlType(XQWindowKind type) { m_ctrlType = type; }
    std::string ctrlName() const override { return m_ctrlName; }
    void setCtrlName(std::string name) { m_ctrlName = std::move(name); }
    const base::Value& attributeDict() const { return m_attributeDict; }
    void setAttributeDict(base::Value attributes) { m_attributeDict = std::move(attributes); }
    const std::optional<std::string>& openBaseUrl() const { return m_openBaseUrl; }
    void setOpenBaseUrl(std::optional<std::string> url) { m_openBaseUrl = std::move(url); }
    // Runs once at the next viewDidAppear.
    const Handler& openHandler() const { return m_openHandler; }
    void setOpenHandler(Handler handler) { m_openHandler = std::move(handler); }
    // Runs when the window is destroyed.
    const Handler& closeHandler() const { return m_closeHandler; }
    void setCloseHandler(Handler handler) { m_closeHandler = std::move(handler); }
    // Run by the bridge's closeWin and navigateBack instead of closing, when set.
    const Handler& navigateBackHandler() const { return m_navigateBackHandler; }
    virtual void setNavigateBackHandler(Handler handler) { m_navigateBackHandler = std::move(handler); }
    std::shared_ptr<KIVWebViewDelegate> webViewDelegate() const override { return m_webViewDelegate.lock(); }
    void setWebViewDelegate(const std::shared_ptr<KIVWebViewDelegate>& delegate)
    {
        m_webViewDelegate = delegate;
    }
    const std::shared_ptr<XQOrientationController>& orientationController() const
    {
        return m_orientationController;
    }
    void setOrientationController(std::shared_ptr<XQOrientationController> controller)
    {
        m_orientationController = std::move(controller);
    }
    const Constraints& constraints() const { return m_constraints; }
    FrameDict& frameDict() { return m_frameDict; }
    const FrameDict& frameDict() const { return m_frameDict; }
    FrameGroupDict& frameGroupDict() { return m_frameGroupDict; }
    const FrameGroupDict& frameGroupDict() const { return m_frameGroupDict; }
    FrameListenerDict& frameListenerDict() { return m_frameListenerDict; }
    const std::vector<std::shared_ptr<XQHandler>>& rotationDelegates() const { return m_rotationDelegates; }

    // ui::ViewController ---------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    bool canBecomeFirstResponder() const override { return true; }
    // A shake posts "kEventsShakedNotification".
    void motionBegan(ui::MotionType motion, const ui::Event* event) override;

    static constexpr const char* shakedNotification = "kEventsShakedNotification";
    // A page that registers "viewappear" this soon after the first appearance still gets it.
    static constexpr double viewAppearGrace = 2.0;
    // The open animation's duration when "animation" gives none (milliseconds).
    static constexpr double defaultOpenDurationMilliseconds = 500;

protected:
    // Every page of the window that shows now: the main page, the frames, each group's current
    // frame.
    std::vector<std::shared_ptr<XQWebView>> shownPages() const;
    // The page container that made the call, when it is a page container.
    static std::shared_ptr<XQWebView> callingPage(const std::shared_ptr<XQModuleMethodContext>& context);
    static std::optional<std::string> callingPageURL(const std::shared_ptr<XQModuleMethodContext>& context);

private:
    void dispose();
    void disposeFramesAndGroups();
    std::shared_ptr<XQFrameGroupView> frameGroupForCall(
        const std::shared_ptr<XQModuleMethodContext>& context) const;
    std::shared_ptr<XQWebView> frameForCall(
        const std::shared_ptr<XQModuleMethodContext>& context, bool excludeFrameGroup) const;
    bool isInFrameGroup(const XQWebView& frame) const;
    void notifyRotationDelegates(const std::function<void(XQWebViewControllerRotationDelegate&)>& call);

    ui::StatusBarStyle m_statusBarStyle = ui::StatusBarStyle::Default;
    bool m_statusBarHidden = false;
    ui::StatusBarAnimation m_statusBarAnimation = ui::StatusBarAnimation::Fade;
    bool m_viewDidAppear = false;
    bool m_firstViewDidAppear = false;
    double m_viewAppearTimestamp = 0;
    bool m_hideHomeIndicator = false;
    bool m_singleInstance = false;
    bool m_haveSetupAttribute = false;
    std::weak_ptr<XQPageWidgetController> m_wgtCtrl;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<XQPageContext> m_pageContext;
    std::shared_ptr<XQWebView> m_webView;
    XQWindowKind m_ctrlType = XQWindowKind::WidgetRoot;
    std::string m_ctrlName;
    base::Value m_attributeDict;
    std::optional<std::string> m_openBaseUrl;
    Handler m_openHandler;
    Handler m_closeHandler;
    Handler m_navigateBackHandler;
    FrameGroupDict m_frameGroupDict;
    std::optional<XQAnimation> m_openAnimation;
    std::optional<XQAnimation> m_closeAnimation;
    std::weak_ptr<KIVWebViewDelegate> m_webViewDelegate;
    std::shared_ptr<XQOrientationController> m_orientationController;
    Constraints m_constraints;
    FrameDict m_frameDict;
    FrameListenerDict m_frameListenerDict;
    std::vector<std::shared_ptr<XQHandler>> m_rotationDelegates;
};
