/*
 * Runs the application's start in two stages. The first puts up the launch picture and hands the
 * privacy gate two callbacks; the gate decides when they run. One callback does the launch work:
 * modules, an opening URL, the main window, the IDE link, a local notification and the registered
 * handlers. The other starts reporting and the authentication check, whose answer may also release
 * the first page. When the engine is embedded in a host application, the launch picture, main
 * window and authentication check are left out. Delayed steps are registered on the main run loop
 * under this object, so they can be cancelled with it.
 */
#include "XQEngine/app/XQLaunchSequence.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQOrientation.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

constexpr double launchViewRemovalDelay = 3;
constexpr double customLoaderRemovalDelay = 0.2;
constexpr double ideServiceDelay = 1.5;
constexpr const char* customLoaderRemovalKey = "removeLaunchView";

bool isEmbedded()
{
    return XQEngine::engine()->isNativeSDK();
}

} // namespace

XQLaunchSequence::XQLaunchSequence(XQAppDelegate& delegate)
    : m_delegate(delegate)
{
}

// Drops the pending launch-view removal and IDE start, which are registered with this object as
// their owner.
XQLaunchSequence::~XQLaunchSequence()
{
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQLaunchSequence::xqApplication(const base::Value& launchOptions)
{
    m_launchWorkDone = true;
    XQModuleManager::sharedManager()->excuteLaunchClassMethod(launchOptions);

    if (auto url = stringValueForKey(launchOptions, XQLaunchOptionsURLKey)) {
        const base::Value* annotation = objectForKey(launchOptions, XQLaunchOptionsAnnotationKey);
        m_delegate.urls().openURL(*url, stringValueForKey(launchOptions, XQLaunchOptionsSourceApplicationKey),
            annotation ? *annotation : base::Value(), true);
    }

    // showFpsInfo adds its label to the window that initMainView creates, so the order matters.
    if (!isEmbedded()) {
        initMainView();
        showFpsInfo();
    }
    startIDEService();

    if (const base::Value* notification = objectForKey(launchOptions, XQLaunchOptionsLocalNotificationKey))
        m_delegate.notifications().didReceiveLocalNotification(
            XQLocalNotification::fromDictionary(*notification), true, nullptr);

    // Handlers without the selector are skipped. The first argument, where the application object
    // would stand, is passed as an empty value.
    for (const auto& handler : m_delegate.handlers().appHandleArray()) {
        if (!handler->xq_respondsSelector("application:didFinishLaunchingWithOptions:"))
            continue;
        auto invocation = XQInvocation::invocationWithSelector(
            "application:didFinishLaunchingWithOptions:", { XQValue(), launchOptions });
        invocation->invokeWithTarget(*handler);
    }

    m_delegate.handlers().changeAppDelegateProxy();
}

void XQLaunchSequence::didFinishLaunchingWithOptions(const base::Value& launchOptions)
{
    if (!isEmbedded()) {
        fixLandscapeStatusBar();
        initLaunchView();
    }
    // The gate may call back after this method has returned, so the delegate is held weakly and
    // the options are copied instead of keeping the caller's reference.
    std::weak_ptr<XQAppDelegate> weakSelf = m_delegate.weak_from_this();
    base::Value options = launchOptions;
    XQPrivacyPolicyManager::sharedManager().gateLaunchWork(
        [weakSelf, options] {
            if (auto self = weakSelf.lock())
                self->launch().xqApplication(options);
        },
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->launch().startCloudService();
        });
}

// Reporting depends only on its own switch, while the authentication check also needs a main
// window of our own, because its answer is what starts the page held back in buildMainContainer.
void XQLaunchSequence::startCloudService()
{
    m_servicesStarted = true;
    if (XQAppDelegateServices::enableReport()())
        XQAppDelegateServices::startStatistic()();
    if (isEmbedded())
        return;
    if (XQAppDelegateServices::enableMSMAuth()())
        XQAppDelegateServices::checkAuthStatus()();
}

void XQLaunchSequence::fixLandscapeStatusBar()
{
    const base::Value& hidden = base::Bundle::main().infoValue("UIStatusBarHidden");
    // The toggle below ends with the bar visible, so an application that sets UIStatusBarHidden to
    // true has to skip it.
    if (hidden.is_boolean() && hidden.get<bool>())
        return;
    auto& application = ui::Application::shared();
    application.setStatusBarHidden(true);
    application.setStatusBarHidden(false);
}

void XQLaunchSequence::initLaunchView()
{
    XQLaunchWindowManager::sharedManager().initLaunchView();
}

// Can be called again: an earlier window loses its root controller and is hidden before the new
// one takes its place. If the custom loader's widget is missing, a message is shown instead of a
// page, with its own, shorter delay before the launch view goes.
void XQLaunchSequence::initMainView()
{
    if (m_window) {
        m_window->setRootViewController(nullptr);
        m_window->setHidden(true);
    }
    auto window = ui::Window::create(ui::Screen::main().bounds());
    window->setAutoresizesSubviews(true);
    m_window = window;

    if (XQAppUtils::isCustomQuilLet() && XQWgtManager::manager().customLoaderWidgetNotFound()) {
        showCustomLoaderMessage(window);
        return;
    }
    XQLaunchWindowManager::sharedManager().scheduleRemoveLaunchViewIfAutoLaunch(launchViewRemovalDelay);
    buildMainContainer(window);
}

// Both delayed removals of the launch view are cancelled first, so neither fires after the window
// is gone. The IDE start is registered under another key and stays pending.
void XQLaunchSequence::releaseMainWindow()
{
    XQLaunchWindowManager::sharedManager().cancelRemoveLaunchViewIfAutoLaunch();
    base::RunLoop::main().cancelDelayedCalls(this, customLoaderRemovalKey);
    if (m_fpsLabel)
        m_fpsLabel->removeFromSuperview();
    m_fpsLabel.reset();
    if (m_window) {
        m_window->setRootViewController(nullptr);
        m_window->setHidden(true);
    }
    m_window.reset();
}

// Without a main widget the background falls back to an empty value. If no container can be made,
// the window is still shown but nothing is loaded.
void XQLaunchSequence::buildMainContainer(const std::shared_ptr<ui::Window>& window)
{
    auto widget = XQWidget::mainWidget();
    const base::Value* background = widget ? objectForKey(widget->preference(), "appBackground") : nullptr;
    auto container = KIVWidgetContainer::widgetContainerWithWidget(widget);
    if (container && XQOrientation::initialSupportAutorotate())
        container->orientationController()->setCanAutorotate(true);
    window->setRootViewController(container);
    XQViewLayout::setBackground(*window, background ? *background : base::Value());
    window->makeKeyAndVisible();
    if (!container)
        return;
    // With the enterprise check on, its answer starts the first page (showAuthView) unless it
    // has already come.
    if (!XQAppDelegateServices::enableMSMAuth()() || XQAppDelegateServices::checkAuthStatusFinished()())
        container->startLoad();
}

// Shows the text in a bare container on which startLoad is not called. The label leaves 10 points
// on each side: on a screen 390 wide it is 370 wide.
void XQLaunchSequence::showCustomLoaderMessage(const std::shared_ptr<ui::Window>& window)
{
    double width = ui::Screen::main().bounds().width();
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 100, width - 20, 100));
    label->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
    label->setBackgroundColor(ui::Color::white());
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::wordWrap);
    label->setText(XQWgtManager::manager().customLoaderWidgetNotFoundDesc());

    auto container = std::make_shared<KIVWidgetContainer>();
    if (XQOrientation::initialSupportAutorotate())
        container->orientationController()->setCanAutorotate(true);
    container->setNavigationBarHidden(true);
    container->view()->setBackgroundColor(ui::Color::white());
    container->view()->addSubview(label);

    window->setRootViewController(container);
    window->makeKeyAndVisible();
    // The key lets releaseMainWindow cancel this call alone, and the delegate is checked again
    // because the call runs later.
    base::RunLoop::main().performAfter(
        customLoaderRemovalDelay,
        [] {
            if (XQAppDelegate::appDelegate())
                XQLaunchWindowManager::sharedManager().removeLaunchView();
        },
        this, base::RunLoopMode::Common, customLoaderRemovalKey);
}

// Does nothing unless the window exists and the main widget's preference turns showFpsInfo on; the
// default is off.
void XQLaunchSequence::showFpsInfo()
{
    auto widget = XQWidget::mainWidget();
    if (!m_window || !widget || !boolValueForKey(widget->preference(), "showFpsInfo", false))
        return;
    auto label = XQAppDelegateServices::makeFPSLabel()();
    if (!label)
        return;
    // The label sits against the right edge, at x 340 in a window 390 wide, and the flexible left
    // margin keeps it there when the width changes.
    label->setFrame(ui::Rect(m_window->bounds().width() - 50, 108, 50, 30));
    label->setAutoresizingMask(ui::FlexibleLeftMargin);
    m_window->addSubview(label);
    m_fpsLabel = label;
}

// Views added to the window since then may cover the label, so it is raised again.
void XQLaunchSequence::currentWidgetDidChange()
{
    if (!m_fpsLabel)
        return;
    if (auto parent = m_fpsLabel->superview())
        parent->bringSubviewToFront(m_fpsLabel.get());
}

// Any one of the three conditions is enough to start the link. The start is delayed and can still
// be cancelled through this object.
void XQLaunchSequence::startIDEService()
{
    if (!XQAppUtils::isQuilLet() && !XQAppUtils::isCustomQuilLet()
        && !XQEngine::engine()->configuration()->enableWifiSync())
        return;
    base::RunLoop::main().performAfter(
        ideServiceDelay, [] { XQAppDelegateServices::startIDESync()(); }, this, base::RunLoopMode::Default,
        "startIDEService");
}
