#pragma once

// What the start-up suites share: a fresh bundle and sandbox with a main widget, the run loop on
// its manual clock, a fresh application, delegate, module registry, launch window and consent
// gate, and a way to start the engine the way the process entry does.

#include "XQEngine/app/XQAppDelegate.h"
#include "platform/base/Value.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KIVWidgetContainer;
class XQWebView;

namespace startuptest {

// What the launch hooks and handlers saw, in the order they ran.
std::vector<std::string>& launchLog();

class StartupTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The bundle's main widget: config.xml with these preferences and access origins, and an
    // index.html titled "start".
    void writeMainWidget(const std::map<std::string, std::string>& preferences = {},
        const std::vector<std::string>& accessOrigins = { "*" });
    // A file under the bundle (folders made).
    void writeBundleFile(const std::string& relativePath, const std::string& text);

    // The program's process entry (XQApplicationMain): the engine's delegate, made by its class
    // name, launched with these options, after which the application is active; `beforeLaunch`
    // runs before the launch.
    std::shared_ptr<XQAppDelegate> start(const base::Value& launchOptions = base::Value::object(),
        const std::function<void(XQAppDelegate&)>& beforeLaunch = {});

    // The main window's root container and its root page.
    std::shared_ptr<KIVWidgetContainer> rootContainer() const;
    std::shared_ptr<XQWebView> rootPage() const;
    // Waits (real time, the clock stays) until the root page has finished loading.
    bool waitForRootPage(double seconds = xqtest::eventWaitLimit);
    // The page's answer to a script.
    base::Value evaluate(XQWebView& page, const std::string& script);

    xqtest::SandboxScope m_scope { "com.xq.startup" };
    xqtest::ManualClock m_clock;
    std::shared_ptr<XQAppDelegate> m_delegate;

private:
    void resetEngine();
};

} // namespace startuptest
