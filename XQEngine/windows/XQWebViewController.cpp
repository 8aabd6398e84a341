/*
 * Drives one window from creation to teardown. The window's settings gather in m_attributeDict.
 * The first start of loading builds the main page container, places it and applies the whole
 * dictionary, while later changes are merged into the dictionary and applied on their own. The
 * container is null until that first load, so the attribute, geometry and page methods test for it
 * and still do their other work. Appearance callbacks from the toolkit run the open handler and
 * pass show and hide events to the pages, and the status bar methods keep values that the toolkit
 * asks for afterwards. Destruction runs the close handler first and then disposes of the pages.
 */
#include "XQEngine/windows/XQWebViewController.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQNavigationControllerExtension.h"
#include "XQEngine/windows/XQTabLayoutPages.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

#include <cmath>

namespace {

constexpr const char* defaultAppBackground = "systemBackgroundColor";
// The status bar of a call in progress is 40 points high; the window lays out for the usual 20.
constexpr double inCallStatusBarHeight = 40;
constexpr double statusBarHeight = 20;

// Lets a setter tell "not mentioned in this call", which must leave the current value alone, from
// a value that was given.
bool hasKey(const base::Value& dict, std::string_view key)
{
    return objectForKey(dict, key) != nullptr;
}

// A widget preference as the dictionary getters read it; none when the widget has none.
const base::Value* widgetPreference(const std::shared_ptr<XQWidget>& widget, std::string_view key)
{
    return widget ? objectForKey(widget->preference(), key) : nullptr;
}

// Without a widget, or without the preference, the answer is true: the page extends under the
// status bar.
bool widgetStatusBarAppearance(const std::shared_ptr<XQWidget>& widget)
{
    return widget ? boolValueForKey(widget->preference(), "iOS7StatusBarAppearance", true) : true;
}

// The result is compared here with whole major versions (12 and 13), so the fraction does not
// matter.
double systemVersionNumber()
{
    return XQValueConversion::floatFromString(XQAppUtils::getSystemVersion());
}

// The merge is shallow: a nested dictionary is replaced whole. Merging {"animation": {"subType":
// "x"}} over {"title": "A", "animation": {"duration": 300}} keeps the title but loses the
// duration. A target that is not a dictionary is replaced by the source.
void mergeInto(base::Value& target, const base::Value& source)
{
    if (!target.is_object()) {
        target = source;
        return;
    }
    for (const auto& [key, value] : source.items())
        target[key] = value;
}

ui::LayoutItem guideItem(const std::shared_ptr<ui::LayoutGuide>& guide)
{
    return ui::LayoutItem(guide);
}

} // namespace

// Creation -----------------------------------------------------------------------------------------

std::shared_ptr<XQWebViewController> XQWebViewController::init()
{
    return std::make_shared<XQWebViewController>();
}

XQWebViewController::XQWebViewController()
    : m_attributeDict(base::Value::object())
{
    XQNavigationControllerExtension::install();
    base::Value style = base::Bundle::main().infoValue("UIStatusBarStyle");
    // A missing or non-text entry leaves the Default style from the member's initial value.
    if (style.is_string() && style.get_ref<const std::string&>() != "UIStatusBarStyleDefault")
        m_statusBarStyle = ui::StatusBarStyle::LightContent;
    m_statusBarHidden = ui::Application::shared().isStatusBarHidden();
    m_statusBarAnimation = ui::StatusBarAnimation::Fade;
    XQViewControllerExtension::setSlidBackEnabled(*this, true);
    XQViewControllerExtension::setSlidBackType(*this, XQViewControllerExtension::SlidBackType::Anywhere);
}

XQWebViewController::~XQWebViewController()
{
    dispose();
}

// Runs from the destructor, when the parts of derived classes are already gone, so nothing called
// here can reach their overrides. The close handler goes first, while the frames and the main page
// still exist.
void XQWebViewController::dispose()
{
    if (m_closeHandler) {
        auto handler = std::move(m_closeHandler);
        // A moved-from std::function is left in an unspecified state, so the member is cleared
        // explicitly. With the handler in a local, the member is already empty while it runs.
        m_closeHandler = nullptr;
        handler();
    }
    disposeFramesAndGroups();
    if (m_webView)
        m_webView->dispose();
}

// The context takes the widget controller and widget as they are at the first call and is not
// rebuilt here, so both must be set before anything asks for it.
const std::shared_ptr<XQPageContext>& XQWebViewController::pageContext()
{
    if (!m_pageContext)
        m_pageContext = XQPageContext::initWithViewController(
            sharedAs<XQWebViewController>(), m_wgtCtrl.lock(), m_widget);
    return m_pageContext;
}

// Loading ------------------------------------------------------------------------------------------

void XQWebViewController::startLoad()
{
    startLoadWithCompletion(nullptr);
}

void XQWebViewController::startLoadWithCompletion(XQWebView::LoadCompletion completion)
{
    if (!m_webView) {
        auto container
            = KIVWebView::initWithFrame(initialWindowFrame(), m_attributeDict, pageContext(), m_openBaseUrl);
        // The member must be set before the calls below: setupWinAttr skips the page while it is
        // null, and the frame and constraint updates return without doing anything.
        m_webView = container;
        m_webView->setViewType(XQPageKind::WindowPage);
        view()->addSubview(m_webView);
        initBackgroundColor();
        setupWinAttr();
        updateWindowFrame();
        // The frame gives the container its first size. The constraints then take over its
        // placement, so this order matters.
        updateWindowConstraints();
        // A window that appeared before its page was made (the start page of a widget
        // container) had no page to tell: a native page hears it now, once.
        if (appearanceState() == ui::AppearanceState::Appeared)
            XQTabLayoutPages::onShow(*m_webView);
    } else {
        // On a later load the container, its background and its constraints stay, and the
        // attributes are applied again in full.
        setupWinAttr();
    }
    m_webView->startLoadWithCompletion(std::move(completion));
}

// Attributes ---------------------------------------------------------------------------------------

void XQWebViewController::setupWinAttr()
{
    // Works on a copy, so a change to m_attributeDict made while the attributes are being applied
    // does not alter the dictionary in use. A stored value that is not a dictionary counts as an
    // empty one.
    base::Value attributes = m_attributeDict.is_object() ? m_attributeDict : base::Value::object();
    if (m_webView)
        m_webView->setupAttribute(attributes, m_openBaseUrl);
    setupControllerAttribute(attributes, m_openBaseUrl);
    m_haveSetupAttribute = true;
}

void XQWebViewController::setupControllerAttribute(
    const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    // Absent keys change nothing, so a value set directly on the controller survives a load that
    // does not mention it.
    if (hasKey(attributes, "hideBottomBar"))
        setHidesBottomBarWhenPushed(boolValueForKey(attributes, "hideBottomBar", false));
    const base::Value* animation = objectForKey(attributes, "animation");
    if (animation && animation->is_object()) {
        const base::Value* type = objectForKey(*animation, "type");
        const base::Value* subType = objectForKey(*animation, "subType");
        // The dictionary gives milliseconds and XQAnimation takes seconds: a "duration" of 300
        // becomes 0.3, and a missing one becomes 500 / 1000 = 0.5. A missing type or subtype falls
        // back to a push from the right.
        XQAnimation open(XQAnimation::getAnimationType(type ? *type : base::Value(), XQAnimation::Type::Push),
            XQAnimation::getAnimationSubType(
                subType ? *subType : base::Value(), XQAnimation::SubType::FromRight),
            numberValueForKey(
                *animation, "duration", base::NumberKind::Milliseconds, defaultOpenDurationMilliseconds)
                / 1000.0);
        m_openAnimation = open;
    }
    setControllerAttribute(attributes, baseUrl);
}

// The dictionary may be the whole set of attributes or just the keys of one change, so each
// setting is applied by itself and a missing key must not be read as a reset to a default.
void XQWebViewController::setControllerAttribute(
    const base::Value& attributes, const std::optional<std::string>& /*baseUrl*/)
{
    if (auto title = stringValueForKey(attributes, "title"))
        navigationItem()->setTitle(*title);

    // The call's own value wins, then the widget's preference. With neither, the controller keeps
    // what it has, at first the value set in the constructor.
    const base::Value* slidBackEnabled = objectForKey(attributes, "slidBackEnabled");
    if (!slidBackEnabled)
        slidBackEnabled = widgetPreference(m_widget, "slidBackEnabled");
    if (slidBackEnabled)
        XQViewControllerExtension::setSlidBackEnabled(*this, boolValueOf(*slidBackEnabled, true));

    const base::Value* slidBackType = objectForKey(attributes, "slidBackType");
    if (!slidBackType)
        slidBackType = widgetPreference(m_widget, "slidBackType");
    if (slidBackType) {
        // Case does not matter, so "Edge" works too. Text other than "edge" selects Anywhere.
        bool edge = lowercaseString(stringValueOf(*slidBackType, "")) == "edge";
        XQViewControllerExtension::setSlidBackType(*this,
            edge ? XQViewControllerExtension::SlidBackType::Edge
                 : XQViewControllerExtension::SlidBackType::Anywhere);
    }

    if (hasKey(attributes, "hideHomeIndicator")) {
        m_hideHomeIndicator = boolValueForKey(attributes, "hideHomeIndicator", false);
        // The toolkit reads the flag through prefersHomeIndicatorAutoHidden, so it has to be told
        // to ask again.
        setNeedsUpdateOfHomeIndicatorAutoHidden();
    }
    // The key only triggers the update. The value is read from m_attributeDict by
    // statusBarAppearance() when topConstraint() is rebuilt, so callers must merge the change into
    // m_attributeDict before coming here.
    if (hasKey(attributes, "statusBarAppearance"))
        updateWindowConstraints();
    if (auto style = stringValueForKey(attributes, "statusBarStyle")) {
        // Text other than "dark" gives light content. For "dark", DarkContent exists from iOS 13
        // on, where Default follows the system's light or dark appearance. On version 12 "dark"
        // therefore uses Default, which draws dark text there.
        ui::StatusBarStyle value = ui::StatusBarStyle::LightContent;
        if (*style == "dark")
            value
                = systemVersionNumber() >= 13 ? ui::StatusBarStyle::DarkContent : ui::StatusBarStyle::Default;
        setStatusBarStyle(value);
    }
}

void XQWebViewController::setAttribute(const base::Value& attributes)
{
    if (!attributes.is_object())
        return;
    // Merging comes before applying, because the status bar layout reads the merged dictionary.
    // The page and the controller then get just the changed keys.
    mergeInto(m_attributeDict, attributes);
    if (m_webView)
        m_webView->setAttribute(attributes, std::nullopt);
    setControllerAttribute(attributes, std::nullopt);
}

void XQWebViewController::setWinAttr(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    if (!param.is_object())
        return;
    // Taken from the page that made the call, which may be a frame and not the window's main page.
    // It is none when the call has no page container.
    std::optional<std::string> baseUrl = callingPageURL(context);
    mergeInto(m_attributeDict, param);
    if (m_webView)
        m_webView->setAttribute(param, baseUrl);
    setControllerAttribute(param, baseUrl);
}

// An empty value counts as none and moves on to the next source. This runs when the container is
// created, and setControllerAttribute does not read "appBackground", so a later change of that key
// does not recolour this view from here.
void XQWebViewController::initBackgroundColor()
{
    std::string background = stringValueForKey(m_attributeDict, "appBackground", "");
    if (background.empty() && m_widget)
        background = stringValueForKey(m_widget->preference(), "appBackground", "");
    if (background.empty())
        background = defaultAppBackground;
    XQViewLayout::setBackground(*view(), base::Value(background));
}

void XQWebViewController::setNavigationBarAttr()
{
    // Without a widget the navigation controller's bar is left as it is.
    if (!m_widget || !m_attributeDict.is_object())
        return;
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(hideTopBar(), true);
}

// Geometry -----------------------------------------------------------------------------------------

bool XQWebViewController::hideTopBar() const
{
    return boolValueForKey(m_attributeDict, "hideTopBar", true);
}

// True puts the page under the status bar, false starts it below. A visible top bar always gives
// false. Compatible mode then decides by system version alone and ignores the attribute. Otherwise
// the window's attribute wins over the widget's preference.
bool XQWebViewController::statusBarAppearance() const
{
    if (!hideTopBar())
        return false;
    if (XQAppUtils::isCompatibleMode())
        return systemVersionNumber() >= 12;
    return boolValueForKey(m_attributeDict, "statusBarAppearance", widgetStatusBarAppearance(m_widget));
}

// The top offset used for the container's frame. With a 20-point status bar showing, the widget
// preference false, no compatible mode and a widget controller that is not presented, the result
// is 20. A visible top bar gives 0 before anything else is looked at.
double XQWebViewController::initialWindowTop() const
{
    if (!hideTopBar())
        return 0;
    double height = ui::Application::shared().statusBarFrame().height();
    // Only a height of exactly 40 is replaced by 20. Other heights, such as 44, pass through
    // unchanged.
    if (height == inCallStatusBarHeight)
        height = statusBarHeight;
    if (XQAppUtils::isCompatibleMode())
        return height;
    if (widgetStatusBarAppearance(m_widget) || ui::Application::shared().isStatusBarHidden())
        return 0;
    auto controller = m_wgtCtrl.lock();
    if (controller && controller->isPresented())
        return 0;
    return height;
}

double XQWebViewController::initialWindowBottom() const
{
    return 0;
}

ui::Rect XQWebViewController::initialWindowFrame()
{
    ui::Rect bounds = view()->frame();
    double top = initialWindowTop();
    double bottom = initialWindowBottom();
    // Sizes are cut to whole points before the offsets are taken off: a view of 375.5 by 812.7
    // with top 20 and bottom 0 gives a page of 375 by 792.
    return ui::Rect(0, top, std::trunc(bounds.width()), std::trunc(bounds.height()) - top - bottom);
}

std::shared_ptr<ui::LayoutConstraint> XQWebViewController::topConstraint()
{
    // The guide covers the bars at the top of the view. Its top edge is the view's own top, so the
    // page runs under the status bar, and its bottom edge is where the free area starts.
    auto attribute = statusBarAppearance() ? ui::LayoutAttribute::Top : ui::LayoutAttribute::Bottom;
    return ui::LayoutConstraint::create(
        m_webView, ui::LayoutAttribute::Top, guideItem(topLayoutGuide()), attribute, 1, 0);
}

std::shared_ptr<ui::LayoutConstraint> XQWebViewController::bottomConstraint()
{
    // Tied to the guide's bottom edge, not its top, so the page reaches the lower edge of the view
    // and runs beneath whatever bar the guide covers.
    return ui::LayoutConstraint::create(m_webView, ui::LayoutAttribute::Bottom,
        guideItem(bottomLayoutGuide()), ui::LayoutAttribute::Bottom, 1, 0);
}

void XQWebViewController::updateWindowFrame()
{
    if (m_webView)
        m_webView->setFrame(initialWindowFrame());
}

void XQWebViewController::updateWindowConstraints()
{
    if (!m_webView)
        return;
    // The old set has to go first, or its top constraint could stay active beside a new one that
    // asks for the other edge of the guide.
    removeConstraints();
    // Otherwise the toolkit would derive constraints from the container's frame, and these would
    // conflict with the ones below.
    m_webView->setTranslatesAutoresizingMaskIntoConstraints(false);
    const auto& root = view();
    m_constraints = {
        topConstraint(),
        ui::LayoutConstraint::create(
            m_webView, ui::LayoutAttribute::Right, root, ui::LayoutAttribute::Right, 1, 0),
        bottomConstraint(),
        ui::LayoutConstraint::create(
            m_webView, ui::LayoutAttribute::Left, root, ui::LayoutAttribute::Left, 1, 0),
    };
    ui::LayoutConstraint::activate(m_constraints);
}

void XQWebViewController::removeConstraints()
{
    if (m_constraints.empty())
        return;
    ui::LayoutConstraint::deactivate(m_constraints);
    m_constraints.clear();
}

// Appearance ---------------------------------------------------------------------------------------

void XQWebViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Keeps the platform from shifting the content of scroll views to make room for bars. The
    // window places its page itself.
    setAutomaticallyAdjustsScrollViewInsets(false);
    view()->setClipsToBounds(true);
    view()->setBackgroundColor(ui::Color::clear());
    auto controller = m_wgtCtrl.lock();
    // Windows of one widget controller share its orientation controller. A window without a
    // controller, or whose controller has none, gets its own. Either way this replaces one set
    // before the view loaded.
    std::shared_ptr<XQOrientationController> shared
        = controller ? controller->orientationController() : nullptr;
    m_orientationController = shared ? shared : XQOrientationController::init();
}

void XQWebViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The bar belongs to the navigation controller and is shared by the windows on its stack, so
    // each window sets it again whenever it is about to appear.
    setNavigationBarAttr();
}

void XQWebViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Passed once in the window's life. The flag means "has appeared at least once", not "is
    // visible now", as viewDidDisappear does not clear it.
    if (!m_viewDidAppear) {
        m_viewDidAppear = true;
        m_firstViewDidAppear = true;
        m_viewAppearTimestamp = base::RunLoop::main().now();
    }
    // The handler is taken out of the member before it runs, so it runs once, and a handler it
    // sets in turn waits for the next appearance. It runs before the pages hear of the appearance.
    if (m_openHandler) {
        auto handler = std::move(m_openHandler);
        m_openHandler = nullptr;
        handler();
    }
    for (const auto& page : shownPages()) {
        if (auto listener = std::dynamic_pointer_cast<XQEventListener>(page->eventListener()))
            listener->windowDidAppear();
    }
    // A native main page hears its page event too (tab pages hear theirs from their layout).
    if (m_webView)
        XQTabLayoutPages::onShow(*m_webView);
}

void XQWebViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    for (const auto& page : shownPages()) {
        if (auto listener = std::dynamic_pointer_cast<XQEventListener>(page->eventListener()))
            listener->windowDidDisappear();
    }
    if (m_webView)
        XQTabLayoutPages::onHide(*m_webView);
}

// Answers true until the first call after the appearance has used up the flag, and on every call
// within the grace time. With an appearance at 100, calls at 101 and 101.5 both get true. A first
// call at 150 gets true and the next one false.
bool XQWebViewController::firstTriggerViewAppearEvent()
{
    if (!m_viewDidAppear)
        return false;
    if (m_firstViewDidAppear || base::RunLoop::main().now() - m_viewAppearTimestamp < viewAppearGrace) {
        m_firstViewDidAppear = false;
        return true;
    }
    return false;
}

void XQWebViewController::motionBegan(ui::MotionType motion, const ui::Event* event)
{
    if (motion == ui::MotionType::Shake) {
        // A shake ends here and is not handed to the base class, unlike other motions.
        base::NotificationCenter::defaultCenter().post(shakedNotification);
        return;
    }
    ui::ViewController::motionBegan(motion, event);
}

// Status bar ---------------------------------------------------------------------------------------

void XQWebViewController::setStatusBarStyle(ui::StatusBarStyle style)
{
    if (style == m_statusBarStyle)
        return;
    m_statusBarStyle = style;
    setNeedsStatusBarAppearanceUpdate();
}

void XQWebViewController::setStatusBarHidden(bool hidden, ui::StatusBarAnimation animation)
{
    // Stored even when the hidden flag does not change, since the toolkit reads it through
    // preferredStatusBarUpdateAnimation.
    m_statusBarAnimation = animation;
    if (hidden == m_statusBarHidden)
        return;
    m_statusBarHidden = hidden;
    double duration = animation == ui::StatusBarAnimation::None ? 0 : 0.3;
    // A weak reference, so a running animation does not keep a closed window alive.
    std::weak_ptr<XQWebViewController> weakSelf = sharedAs<XQWebViewController>();
    ui::View::animate(duration, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->setNeedsStatusBarAppearanceUpdate();
    });
}

ui::StatusBarStyle XQWebViewController::preferredStatusBarStyle() const
{
    return m_statusBarStyle;
}

bool XQWebViewController::prefersStatusBarHidden() const
{
    return m_statusBarHidden;
}

ui::StatusBarAnimation XQWebViewController::preferredStatusBarUpdateAnimation() const
{
    return m_statusBarAnimation;
}

bool XQWebViewController::prefersHomeIndicatorAutoHidden() const
{
    return m_hideHomeIndicator;
}

// Transitions --------------------------------------------------------------------------------------

std::optional<XQAnimation> XQWebViewController::closeAnimationForAnimation(
    const std::optional<base::Value>& animation) const
{
    bool hasDictionary = animation && animation->is_object();
    XQAnimation close;
    if (m_openAnimation) {
        close = XQAnimation(m_openAnimation->type(), m_openAnimation->subtype(), m_openAnimation->duration());
        // Reversed, so by default the window leaves the way it came in.
        close.setReverse(true);
        if (!hasDictionary)
            return close;
    } else {
        if (!hasDictionary)
            return std::nullopt;
        // Without an open animation to turn round, the closing call's dictionary is applied over a
        // reversed half-second push from the right.
        close = XQAnimation(XQAnimation::Type::Push, XQAnimation::SubType::FromRight, 0.5);
        close.setReverse(true);
    }
    const base::Value& dict = *animation;
    const base::Value* type = objectForKey(dict, "type");
    // A type or subtype named by the closing call describes the closing movement itself, so it
    // plays forwards. A dictionary with just a duration keeps the reversal: after a 0.3 second
    // open, {"duration": 200} plays the same animation reversed in 0.2 seconds.
    if (type && type->is_string()) {
        close.setType(XQAnimation::getAnimationType(*type, close.type()));
        close.setReverse(false);
    }
    const base::Value* subType = objectForKey(dict, "subType");
    if (subType && subType->is_string()) {
        close.setSubtype(XQAnimation::getAnimationSubType(*subType, close.subtype()));
        close.setReverse(false);
    }
    // The present duration goes in as milliseconds for the fallback, and the result is turned back
    // into seconds.
    if (hasKey(dict, "duration"))
        close.setDuration(
            numberValueForKey(dict, "duration", base::NumberKind::Milliseconds, close.duration() * 1000.0)
            / 1000.0);
    return close;
}

// Pages --------------------------------------------------------------------------------------------

std::optional<std::string> XQWebViewController::execScript(
    const base::Value& script, const base::Value& frameName)
{
    if (!script.is_string())
        return std::nullopt;
    std::shared_ptr<XQWebView> target = m_webView;
    // An empty or non-text name means the main page. A name that matches no frame gives no result
    // and does not fall back to the main page.
    if (frameName.is_string() && !frameName.get_ref<const std::string&>().empty())
        target = getFrame(frameName);
    if (!target)
        return std::nullopt;
    return target->stringByEvaluatingJavaScriptFromString(script.get_ref<const std::string&>());
}

void XQWebViewController::loadData(
    const base::Value& data, const std::optional<std::string>& baseUrl, const base::Value& frameName)
{
    if (!data.is_string())
        return;
    std::shared_ptr<XQWebView> target = m_webView;
    // The target is chosen as in execScript, so data for an unknown frame is dropped.
    if (frameName.is_string() && !frameName.get_ref<const std::string&>().empty())
        target = getFrame(frameName);
    if (target)
        target->loadHTMLString(data.get_ref<const std::string&>(), baseUrl);
}

std::string XQWebViewController::getCurrentPage() const
{
    if (!m_webView || !m_webView->url())
        return {};
    const std::string& address = *m_webView->url();
    auto reference = XQURLReference::parse(address);
    if (!reference || !reference->isFileURL())
        return address;
    std::string path = reference->path();
    if (!m_widget || !m_widget->isFileInside(path))
        return path;
    std::string folder = m_widget->folderPath();
    // With the folder "/data/w/", the file "/data/w/pages/a.js" becomes "pages/a". If the folder
    // is not a literal prefix of the path, the whole path is kept. Files outside the widget have
    // returned above with their ".js" intact.
    std::string page = path.starts_with(folder) ? path.substr(folder.size()) : path;
    if (page.ends_with(".js"))
        page.resize(page.size() - 3);
    return page;
}

bool XQWebViewController::handleSlidBackEventIfNeed()
{
    // The pages are collected first, so the shared pointers keep each one alive even if a listener
    // closes a frame during the loop.
    std::vector<std::shared_ptr<XQWebView>> pages;
    if (m_webView)
        pages.push_back(m_webView);
    for (const auto& frame : allFrames())
        pages.push_back(frame);
    bool handled = false;
    for (const auto& page : pages) {
        if (auto listener = std::dynamic_pointer_cast<XQEventListener>(page->eventListener()))
            handled = listener->handleSlidBackEventIfNeed() || handled;
    }
    return handled;
}

std::shared_ptr<XQWebView> XQWebViewController::callingPage(
    const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto module = context ? context->module() : nullptr;
    if (!module)
        return nullptr;
    return std::dynamic_pointer_cast<XQWebView>(module->xqWebView());
}

std::optional<std::string> XQWebViewController::callingPageURL(
    const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto page = callingPage(context);
    // None covers two cases: the call came from no page container, or the page has no address yet.
    return page ? page->url() : std::nullopt;
}
