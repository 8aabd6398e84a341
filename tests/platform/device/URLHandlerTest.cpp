// The URL handler is the one way an address leaves the program: only allowed schemes are recorded
// and reach the launcher, and the application's URL opening answers through it once served.

#include "platform/device/URLHandler.h"
#include "platform/ui/Application.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OpenCase {
    // A std::string rather than a character pointer, so that a case can contain a NUL byte.
    std::string url;
    bool allowed;
};

const std::vector<OpenCase>& openCases()
{
    // Schemes match whatever their case, must begin with a letter and must start at the first
    // character. A line break or NUL refuses an address even when its scheme is allowed. The
    // explicit length 24 is 5 for "tel:1", 1 for the NUL and 18 for the rest; without it the
    // string would end at "tel:1", an allowed address.
    static const std::vector<OpenCase> cases = {
        { "tel:10086", true },
        { "tel://10086", true },
        { "telprompt://10086", true },
        { "facetime://10086", true },
        { "sms:10086", true },
        { "mailto:someone@example.org?subject=hi", true },
        { "http://127.0.0.1/page", true },
        { "HTTPS://127.0.0.1/page", true },
        { "itms-apps://itunes.example/app/id1", true },
        { "app-settings:", true },
        { "App-Prefs:root=Bluetooth", true },
        { "prefs:root=Bluetooth", true },
        { "file:///etc/passwd", false },
        { "FILE:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "data:text/html,hi", false },
        { "weixin://dl/chat", false },
        { "ssh://127.0.0.1", false },
        { "smb://127.0.0.1/share", false },
        { "/etc/passwd", false },
        { "no scheme", false },
        { ":tel", false },
        { "1tel:10086", false },
        { " tel:10086", false },
        { "-tel:10086", false },
        { "tel:1\nfile:///etc/passwd", false },
        { std::string("tel:1\0file:///etc/passwd", 24), false },
        { "", false },
    };
    return cases;
}

TEST(URLHandlerTest, OnlyAllowedSchemesAreRecordedAndLaunched)
{
    std::vector<std::string> launched;
    // Takes the launcher's place, so addresses are collected here and no outside program starts.
    xqtest::HookScope recorder(device::URLHandler::launcher(), [&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    device::URLHandler handler;
    // Launching is off by default; without this, open would record addresses but never call the
    // launcher.
    handler.setOpensExternally(true);
    std::vector<std::string> expected;
    for (const auto& c : openCases()) {
        SCOPED_TRACE(c.url);
        // The static check, canOpen and open must agree on every address.
        EXPECT_EQ(device::URLHandler::isAllowed(c.url), c.allowed);
        EXPECT_EQ(handler.canOpen(c.url), c.allowed);
        EXPECT_EQ(handler.open(c.url), c.allowed);
        if (c.allowed)
            expected.push_back(c.url);
    }
    // Comparing whole lists also proves the order, and that no refused address slipped into either
    // one.
    EXPECT_EQ(launched, expected);
    EXPECT_EQ(handler.opened(), expected);
}

TEST(URLHandlerTest, NothingIsLaunchedUnlessAskedAndAFailedLaunchIsReported)
{
    std::vector<std::string> launched;
    // Captured by reference, so changing it later alters what the launcher reports without
    // replacing the hook.
    bool starts = true;
    xqtest::HookScope recorder(device::URLHandler::launcher(), [&](const std::string& url) {
        launched.push_back(url);
        return starts;
    });
    device::URLHandler handler;
    // With external opening off, an allowed address still counts as opened, though the launcher is
    // not called.
    EXPECT_TRUE(handler.open("tel:1"));
    EXPECT_TRUE(launched.empty());
    handler.setOpensExternally(true);
    starts = false;
    // The launcher is called but reports failure, and open passes that on as its own result.
    EXPECT_FALSE(handler.open("tel:2"));
    EXPECT_EQ(launched, std::vector<std::string> { "tel:2" });
    // Clears the record and also turns external opening back off.
    handler.reset();
    EXPECT_FALSE(handler.opensExternally());
    EXPECT_TRUE(handler.opened().empty());
}

TEST(URLHandlerTest, TheServedApplicationOpensThroughTheHandler)
{
    std::vector<std::string> launched;
    xqtest::HookScope recorder(device::URLHandler::launcher(), [&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    auto& application = ui::Application::shared();
    // The application is shared by the whole process, so state left by other tests is cleared
    // first.
    application.resetForTesting();
    device::URLHandler handler;
    handler.setOpensExternally(true);
    handler.serve(application);
    // Starts as true, so finding false afterwards proves that the callback ran, and ran before
    // openURL returned.
    bool answer = true;
    EXPECT_FALSE(application.openURL("file:///etc/passwd", [&](bool opened) { answer = opened; }));
    EXPECT_FALSE(answer);
    EXPECT_FALSE(application.canOpenURL("file:///etc/passwd"));
    EXPECT_TRUE(application.canOpenURL("mailto:a@example.org"));
    EXPECT_TRUE(application.openURL("mailto:a@example.org"));
    // Only the accepted openURL call launches anything; the canOpenURL queries and the refused
    // address leave no trace.
    EXPECT_EQ(launched, std::vector<std::string> { "mailto:a@example.org" });
    // The application outlives the local handler, so it is reset while the handler it was served
    // by still exists.
    application.resetForTesting();
}

} // namespace
