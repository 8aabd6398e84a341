/*
 * Decides when the single launch window exists. Creation passes through initLaunchView, which does
 * nothing in embedded mode or while a window is kept, and the removal calls end in
 * removeLaunchViewWithAnimation, where the conditions for a removal are tested. The automatic
 * removal is a delayed main run-loop call that tests the main widget's preference when it fires,
 * not when it is scheduled. Link taps on adverts go to an installed opener.
 */
#include "XQEngine/app/XQLaunchWindowManager.h"

#include "XQEngine/app/XQLaunchWindow.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQOrientation.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace {
// Scheduling and cancelling must use the same key: it lets the cancel call drop this delayed call
// and leave others of the same owner alone.
constexpr const char* autoRemovalKey = "removeLaunchViewIfAutoLaunch";
}

XQLaunchWindowManager& XQLaunchWindowManager::sharedManager()
{
    // Held by a pointer that is not deleted, so callbacks that capture `this` stay valid up to
    // process exit.
    static XQLaunchWindowManager* const manager = new XQLaunchWindowManager;
    return *manager;
}

base::HookPoint<bool()>& XQLaunchWindowManager::embeddedMode()
{
    static base::HookPoint<bool()> hook(
        "XQLaunchWindowManager.embeddedMode", [] { return XQEngine::engine()->isNativeSDK(); });
    return hook;
}

void XQLaunchWindowManager::fixStatusBarOrientation()
{
    auto& application = ui::Application::shared();
    bool statusBarLandscape = ui::isLandscape(application.statusBarOrientation());
    // Acts just when the two disagree. An initial landscape with the bar already in landscape is
    // left alone, whichever side it is on.
    bool initialPortrait = XQOrientation::initialInterfaceOrientationIsPortrait();
    if (initialPortrait && statusBarLandscape)
        application.setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
    else if (!initialPortrait && !statusBarLandscape)
        application.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
}

void XQLaunchWindowManager::initLaunchView()
{
    // The first pair of brackets fetches the hook, the second calls it.
    if (m_launchWindow || embeddedMode()())
        return;
    fixStatusBarOrientation();
    m_launchWindow = XQLaunchWindow::create(ui::Screen::main().bounds());
    m_launchWindow->makeKeyAndVisible();
}

void XQLaunchWindowManager::removeLaunchView()
{
    removeLaunchViewWithAnimation(base::Value());
}

void XQLaunchWindowManager::removeLaunchViewWithAnimation(const base::Value& animation)
{
    if (XQPrivacyPolicyManager::sharedManager().showingPrivacy() || !m_launchWindow
        || !m_launchWindow->canRemove())
        return;
    // Kept for the call: an immediate removal drops the window before it returns.
    auto window = m_launchWindow;
    // Weak, so that the completion does not itself keep the window alive.
    std::weak_ptr<XQLaunchWindow> removed = window;
    window->removeLaunchViewWithAnimation(animation, [this, removed] {
        // A window made meanwhile (showLaunchView) stays.
        if (m_launchWindow && m_launchWindow == removed.lock())
            m_launchWindow.reset();
    });
}

void XQLaunchWindowManager::removeLaunchViewIfAutoLaunch()
{
    auto widget = XQWidget::mainWidget();
    // With no main widget yet, the answer is the same as for a missing preference: remove.
    bool autoLaunch = !widget || boolValueForKey(widget->preference(), "autoLaunch", true);
    if (autoLaunch)
        removeLaunchView();
}

void XQLaunchWindowManager::scheduleRemoveLaunchViewIfAutoLaunch(double delay)
{
    base::RunLoop::main().performAfter(
        delay, [this] { removeLaunchViewIfAutoLaunch(); }, this, base::RunLoopMode::Common, autoRemovalKey);
}

void XQLaunchWindowManager::cancelRemoveLaunchViewIfAutoLaunch()
{
    base::RunLoop::main().cancelDelayedCalls(this, autoRemovalKey);
}

void XQLaunchWindowManager::showLaunchView()
{
    if (XQLaunchWindow::shouldShowAD())
        initLaunchView();
}

void XQLaunchWindowManager::addCustomLaunchView(const std::shared_ptr<ui::View>& view)
{
    if (m_launchWindow)
        m_launchWindow->addCustomLaunchView(view);
}

void XQLaunchWindowManager::showAdView(const std::string& url)
{
    if (m_adPageOpener) {
        m_adPageOpener(url);
        return;
    }
    base::Log::line("The launch advert page is not available: " + url);
}

void XQLaunchWindowManager::resetForTesting()
{
    // Without a key this cancels the delayed calls made with this owner, not just the automatic
    // removal.
    base::RunLoop::main().cancelDelayedCalls(this);
    // Hidden first, because another holder of the shared pointer could keep the window on screen
    // after the reset.
    if (m_launchWindow)
        m_launchWindow->setHidden(true);
    m_launchWindow.reset();
    m_adPageOpener = nullptr;
}
