#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>

namespace ui {
class View;
class ViewController;
}

// The first-launch consent gate. A widget asks for consent with its preference
// "privacyPromptMode" "custom" and supplies the page "widget/pages/privacy/privacy.js" in the
// application bundle; the engine lays that page over the launch screen, holds the start-up work
// back until a page reports consent (the kiv method agreedPrivacy, setDidAgreePrivacyPolicy(true))
// and keeps the consent in the user defaults ("XQDidAgreePrivacyPolicy"), so that later launches
// go straight through.
//
// The application delegate hands its start-up work to gateLaunchWork right after it has shown the
// launch window. Embedded in a host there is no launch window: the page is shown in the host's
// container view when the host gave one (setHostContainerView); without one the start-up goes on
// with a logged warning and only the services wait for consent, as they do for a widget that asks
// for consent without a page. Main thread only.
class XQPrivacyPolicyManager {
public:
    static constexpr const char* agreedDefaultsKey = "XQDidAgreePrivacyPolicy";
    static constexpr const char* privacyPagePath = "widget/pages/privacy/privacy.js";

    // Made on first use: reads the stored consent and the main widget's preference.
    static XQPrivacyPolicyManager& sharedManager();

    XQPrivacyPolicyManager(const XQPrivacyPolicyManager&) = delete;
    XQPrivacyPolicyManager& operator=(const XQPrivacyPolicyManager&) = delete;

    bool didAgreePrivacyPolicy() const { return m_didAgreePrivacyPolicy; }
    // The widget asks for consent and none is stored.
    bool customPrivacy() const { return m_customPrivacy; }
    // customPrivacy, and the page file is in the bundle.
    bool customPrivacyFile() const { return m_customPrivacyFile; }
    // The consent page is on screen; the launch window is not removed meanwhile.
    bool showingPrivacy() const { return m_showingPrivacy; }

    // The start-up work that waits for consent; run once by closePrivacy.
    const std::function<void()>& agreedBlock() const { return m_agreedBlock; }
    void setAgreedBlock(std::function<void()> block) { m_agreedBlock = std::move(block); }

    // The consent page's widget container while it is shown.
    const std::shared_ptr<ui::ViewController>& vc() const { return m_vc; }
    void setVc(std::shared_ptr<ui::ViewController> container) { m_vc = std::move(container); }

    // The start-up gate. `launchWork` is the delegate's launch work (module launch hooks, launch
    // URL, main window, IDE sync, launch notification, application handlers, delegate proxy) and
    // `startServices` its service start (statistics, enterprise check):
    //   - a consent page that can show: both wait until consent, and the page is shown;
    //   - consent asked for without a page (or with one that cannot show): the launch work runs
    //     now and the services wait until consent;
    //   - consent stored, or not asked for: both run now.
    // Each closure runs at most once.
    void gateLaunchWork(std::function<void()> launchWork, std::function<void()> startServices);

    // Makes the consent page's container from the window attributes and starts loading it. Only
    // while customPrivacyFile; the page's view is laid over the launch window (or the host's
    // container view) 0.32 s later.
    void showPrivacy();
    // Records the answer in the user defaults at once; true also closes the page and releases
    // the waiting work. False keeps the page, and the next launch asks again.
    void setDidAgreePrivacyPolicy(bool agreed);
    // Takes the page down and runs the waiting work once.
    void closePrivacy();

    // Embedded mode: the host's view in which the consent page shows (kept until the page
    // closes); none by default.
    void setHostContainerView(std::shared_ptr<ui::View> view) { m_hostContainerView = std::move(view); }
    const std::shared_ptr<ui::View>& hostContainerView() const { return m_hostContainerView; }

    // Makes a widget container from window attributes and starts loading it: by default
    // KIVWidgetContainer's widgetContainerWithAttribute and startLoad (tests show a page of their
    // own). With none installed no consent page can show.
    using ContainerMaker = std::shared_ptr<ui::ViewController>(const base::Value& attributes);
    static base::HookPoint<ContainerMaker>& widgetContainerWithAttribute();

    // Tests: the next sharedManager() is made anew (reading the defaults and widget again).
    static void resetForTesting();

private:
    friend struct std::default_delete<XQPrivacyPolicyManager>;
    XQPrivacyPolicyManager();
    ~XQPrivacyPolicyManager();

    bool canShowPage(const char*& reason) const;
    void handOverPage();

    bool m_didAgreePrivacyPolicy = false;
    bool m_customPrivacy = false;
    bool m_customPrivacyFile = false;
    bool m_showingPrivacy = false;
    std::function<void()> m_agreedBlock;
    std::shared_ptr<ui::ViewController> m_vc;
    std::shared_ptr<ui::View> m_hostContainerView;
};
