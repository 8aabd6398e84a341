/*
 * Starts the engine afresh for each start-up test and gives the test a view of the page that
 * results. A test writes its main widget first, then calls start, which makes the delegate, puts
 * it in the application slot and launches it. The page helpers then walk from that delegate's
 * window to the root container and its web view, giving null while a link is absent. The engine's
 * state lives in process-wide singletons, so the same reset runs before and after a test.
 */
#include "tests/XQEngine/app/startup/StartupTestSupport.h"

#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/app/XQApplicationMain.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"

#include <memory>
#include <optional>

namespace startuptest {

std::vector<std::string>& launchLog()
{
    static std::vector<std::string> log;
    return log;
}

void StartupTest::SetUp()
{
    // A skip here leaves the test body out, but TearDown still runs, so it has to cope with a null
    // delegate.
    if (!web::WebView::isAvailable())
        GTEST_SKIP() << "the start page loads in WebKit, which needs a display (run under xvfb-run)";
    // The log is one static for the process, so entries of an earlier start would otherwise break
    // the exact comparisons tests make.
    launchLog().clear();
    resetEngine();
}

// Some tests call this and then SetUp in mid-body to start again. The sandbox and clock are
// fixture members, so files and clock time carry over to the next start.
void StartupTest::TearDown()
{
    if (m_delegate && m_delegate->window()) {
        m_delegate->window()->setRootViewController(nullptr);
        m_delegate->window()->setHidden(true);
    }
    // Drops only the fixture's reference; a test's local pointer may keep the delegate alive
    // through the reset.
    m_delegate.reset();
    resetEngine();
    widgettest::CapturedAlerts quiet;
    XQWgtManager::manager().refreshMainWidget();
}

void StartupTest::resetEngine()
{
    XQLaunchWindowManager::sharedManager().resetForTesting();
    XQPrivacyPolicyManager::resetForTesting();
    XQAppDelegate::resetForTesting();
    XQAppDelegateSlot::shared().resetForTesting();
    XQModuleManager::resetSharedManagerForTesting();
    ui::ViewController::resetForTesting();
    ui::Application::shared().resetForTesting();
}

void StartupTest::writeMainWidget(
    const std::map<std::string, std::string>& preferences, const std::vector<std::string>& accessOrigins)
{
    std::string inner = "<content src=\"index.html\"/>\n";
    for (const auto& origin : accessOrigins)
        inner += "<access origin=\"" + origin + "\"/>\n";
    // Text goes in unescaped, so it must already be valid inside an XML attribute. The map yields
    // preferences sorted by name.
    for (const auto& [name, value] : preferences)
        inner += "<preference name=\"" + name + "\" value=\"" + value + "\"/>\n";
    widgettest::writeWidget(m_scope.bundlePath() + "/widget", widgettest::config("A6000000000009", inner));
    writeBundleFile("widget/index.html",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>start</title></head>"
        "<body style=\"background:#8ac\"><h1>Start</h1></body></html>");
    // The widget manager keeps its choice for the process: this test's widget is chosen anew.
    widgettest::CapturedAlerts quiet;
    XQWgtManager::manager().refreshMainWidget();
}

void StartupTest::writeBundleFile(const std::string& relativePath, const std::string& text)
{
    widgettest::writeText(m_scope.bundlePath() + "/" + relativePath, text);
}

std::shared_ptr<XQAppDelegate> StartupTest::start(
    const base::Value& launchOptions, const std::function<void(XQAppDelegate&)>& beforeLaunch)
{
    m_delegate = std::dynamic_pointer_cast<XQAppDelegate>(XQApplicationMain::makeEngineDelegate());
    EXPECT_TRUE(m_delegate);
    if (!m_delegate)
        return nullptr;
    XQAppDelegateSlot::shared().setDelegate(m_delegate);
    if (beforeLaunch)
        beforeLaunch(*m_delegate);
    // A failed launch is recorded as a test failure, yet the delegate is still returned: a
    // non-null result shows only that it was made.
    EXPECT_TRUE(XQApplicationMain::launch(m_delegate, launchOptions));
    return m_delegate;
}

std::shared_ptr<KIVWidgetContainer> StartupTest::rootContainer() const
{
    if (!m_delegate || !m_delegate->window())
        return nullptr;
    return std::dynamic_pointer_cast<KIVWidgetContainer>(m_delegate->window()->rootViewController());
}

std::shared_ptr<XQWebView> StartupTest::rootPage() const
{
    auto container = rootContainer();
    auto root = container ? container->rootWindow() : nullptr;
    return root ? root->webView() : nullptr;
}

bool StartupTest::waitForRootPage(double seconds)
{
    return xqtest::waitFor(
        [this] {
            // Looked up anew at each poll, since the page may not exist yet or a restart may
            // replace it.
            auto page = rootPage();
            return page && page->loadFinished();
        },
        seconds);
}

base::Value StartupTest::evaluate(XQWebView& page, const std::string& script)
{
    // Shared, so that an answer arriving after the wait has given up writes nowhere stale.
    auto result = std::make_shared<std::optional<base::Value>>();
    page.evaluateJavaScript(script, [result](const base::Value& value, const auto&) { *result = value; });
    xqtest::waitFor([&] { return result->has_value(); });
    // With no answer in time this is a default value, so a caller's comparison fails instead of
    // hanging.
    return result->value_or(base::Value());
}

} // namespace startuptest
