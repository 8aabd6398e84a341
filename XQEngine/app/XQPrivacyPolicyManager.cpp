/*
 * Holds start-up work back until the user consents, and shows the widget's own consent page
 * meanwhile. The constructor decides from the stored answer and the widget's preference whether to
 * ask at all. gateLaunchWork then runs the closures or parks them in m_agreedBlock. showPrivacy
 * makes the page's container, and a delayed handOverPage lays its view on screen. Consent goes
 * through setDidAgreePrivacyPolicy to closePrivacy, which cancels a pending hand-over, drops the
 * page and runs the parked work.
 */
#include "XQEngine/app/XQPrivacyPolicyManager.h"

#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <string>

namespace {

// Names the delayed hand-over, so that closePrivacy can cancel it by owner and key.
constexpr const char* handOverKey = "handOverPage";
constexpr double handOverDelay = 0.32;

// The manager sits in a resettable pointer rather than being a static object itself, so
// resetForTesting can destroy it and the next use makes a new one.
std::unique_ptr<XQPrivacyPolicyManager>& instance()
{
    static std::unique_ptr<XQPrivacyPolicyManager> manager;
    return manager;
}

} // namespace

XQPrivacyPolicyManager& XQPrivacyPolicyManager::sharedManager()
{
    auto& manager = instance();
    if (!manager)
        manager.reset(new XQPrivacyPolicyManager);
    return *manager;
}

void XQPrivacyPolicyManager::resetForTesting()
{
    instance().reset();
}

base::HookPoint<XQPrivacyPolicyManager::ContainerMaker>&
XQPrivacyPolicyManager::widgetContainerWithAttribute()
{
    static base::HookPoint<ContainerMaker> hook("XQPrivacyPolicyManager.widgetContainerWithAttribute");
    return hook;
}

XQPrivacyPolicyManager::XQPrivacyPolicyManager()
{
    m_didAgreePrivacyPolicy = base::UserDefaults::standard().boolForKey(agreedDefaultsKey);
    // With consent stored, both custom flags stay false, and the gate lets everything through at
    // once.
    if (m_didAgreePrivacyPolicy)
        return;
    auto widget = XQWidget::mainWidget();
    // A missing widget or preference gives an empty mode, which counts as not asking for consent.
    std::string mode
        = widget ? stringValueForKey(widget->preference(), "privacyPromptMode", "") : std::string();
    if (mode != "custom")
        return;
    m_customPrivacy = true;
    m_customPrivacyFile = base::FileUtils::isFile(XQPathResolver::filePathInBundle(privacyPagePath));
}

XQPrivacyPolicyManager::~XQPrivacyPolicyManager()
{
    // The delayed hand-over captures this, so it must not outlive the manager.
    base::RunLoop::main().cancelDelayedCalls(this);
}

// The reason is written before the last two checks are made, so it means something only when the
// result is false.
bool XQPrivacyPolicyManager::canShowPage(const char*& reason) const
{
    if (!widgetContainerWithAttribute().isSet()) {
        reason = "no widget container can show it";
        return false;
    }
    if (XQLaunchWindowManager::embeddedMode()()) {
        reason = "the host gave no container view for it";
        return static_cast<bool>(m_hostContainerView);
    }
    reason = "there is no launch window to show it on";
    return XQLaunchWindowManager::sharedManager().isShowLaunchWindow();
}

void XQPrivacyPolicyManager::gateLaunchWork(
    std::function<void()> launchWork, std::function<void()> startServices)
{
    if (m_customPrivacyFile) {
        const char* reason = nullptr;
        if (canShowPage(reason)) {
            // Both closures are parked as one block, launch work first, so consent releases them
            // in the same order as an ungated launch.
            m_agreedBlock = [launchWork, startServices] {
                if (launchWork)
                    launchWork();
                if (startServices)
                    startServices();
            };
            showPrivacy();
            // showPrivacy returns nothing; this flag tells whether the container was made.
            if (m_showingPrivacy)
                return;
            // The launch work runs below in this case. Left in the block, it would run a second
            // time on consent.
            m_agreedBlock = nullptr;
            reason = "its container could not be made";
        }
        // Waiting for a page that nobody can see would hold the start-up for ever.
        base::Log::line(std::string("WARNING: the privacy consent page cannot show (") + reason
            + "); start-up goes on and the services wait for agreedPrivacy");
    }
    if (launchWork)
        launchWork();
    // Reached with m_customPrivacy set when there is no page file or the page cannot show: only
    // the services wait, and a later consent releases them through closePrivacy.
    if (m_customPrivacy)
        m_agreedBlock = std::move(startServices);
    else if (startServices)
        startServices();
}

void XQPrivacyPolicyManager::showPrivacy()
{
    // A second call while the page is up returns here, so it makes no second container.
    if (!m_customPrivacyFile || m_showingPrivacy)
        return;
    base::Value attributes {
        { "name", "root" },
        { "url", XQPathResolver::filePathInBundle(privacyPagePath) },
        { "bgColor", "rgba(0,0,0,0)" },
        { "appBackground", "rgba(0,0,0,0)" },
    };
    auto container = widgetContainerWithAttribute()(attributes);
    if (!container) {
        base::Log::line("WARNING: the privacy consent page's container could not be made");
        return;
    }
    m_showingPrivacy = true;
    auto& pageView = *container->view();
    pageView.setFrame(m_hostContainerView && XQLaunchWindowManager::embeddedMode()()
            ? m_hostContainerView->bounds()
            : ui::Screen::main().bounds());
    pageView.setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_vc = std::move(container);
    // m_vc keeps the container alive during the delay, since nothing has its view on screen yet.
    base::RunLoop::main().performAfter(
        handOverDelay, [this] { handOverPage(); }, this, base::RunLoopMode::Common, handOverKey);
}

void XQPrivacyPolicyManager::handOverPage()
{
    if (!m_showingPrivacy || !m_vc)
        return;
    auto pageView = m_vc->view();
    if (XQLaunchWindowManager::embeddedMode()()) {
        if (m_hostContainerView)
            m_hostContainerView->addSubview(pageView);
        return;
    }
    if (!XQLaunchWindowManager::sharedManager().isShowLaunchWindow())
        base::Log::line("WARNING: the privacy consent page has no launch window to show on");
    XQLaunchWindowManager::sharedManager().addCustomLaunchView(pageView);
}

void XQPrivacyPolicyManager::setDidAgreePrivacyPolicy(bool agreed)
{
    // The answer is stored before closePrivacy runs the waiting work, so that work already finds
    // the consent recorded. False is written too, but releases nothing.
    m_didAgreePrivacyPolicy = agreed;
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(agreed, agreedDefaultsKey);
    defaults.synchronize();
    if (agreed)
        closePrivacy();
}

void XQPrivacyPolicyManager::closePrivacy()
{
    m_showingPrivacy = false;
    // Consent that comes before the page was laid on screen: it must not appear afterwards.
    base::RunLoop::main().cancelDelayedCalls(this, handOverKey);
    if (m_vc) {
        // viewIfLoaded avoids building a view only to remove it.
        if (auto pageView = m_vc->viewIfLoaded())
            pageView->removeFromSuperview();
        m_vc.reset();
    }
    m_hostContainerView.reset();
    // The block is emptied before it runs, so work that calls closePrivacy again cannot start
    // itself twice. This step does not need a page: services parked without one are released here
    // as well.
    if (auto work = std::exchange(m_agreedBlock, {}))
        work();
}
