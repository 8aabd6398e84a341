// "viewappear" and "viewdisappear" reach a real page: the page registers through its bridge
// (kiv.addEventListener), the window reports its appearances to its pages.

#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"
#include "tests/support/PageScripts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The page records everything it hears in the global array events, which the tests read back.
// Because 'ready' is pushed after both addEventListener calls, a list that holds it shows that
// both registrations have already been made.
const char* listeningPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Events</title></head><body>
<script>
var events = [];
window.kivready = function () {
    kiv.addEventListener({ name: 'viewappear' }, function () { events.push('viewappear'); });
    kiv.addEventListener({ name: 'viewdisappear' }, function () { events.push('viewdisappear'); });
    events.push('ready');
};
</script></body></html>
)";

class PageEventsTest : public windowtest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked about
        // here; going on would prepare a bridge for a test that has neither widget nor display.
        if (IsSkipped())
            return;
        // The page half of the bridge (built into the build tree) and the bridge module.
        std::string scripts = std::string(XQ_BINARY_DIR) + "/Engine.bundle";
        ASSERT_TRUE(std::filesystem::exists(scripts + "/kiv.js"))
            << "build the engine scripts (xqenginescripts) first";
        base::Locale::setPreferredLanguages({ "en-US" });
        xqtest::installEngineScripts(sandbox);
        ASSERT_TRUE(base::FileUtils::writeAtomically(
            sandbox.bundlePath() + "/module.json", R"([{"name": "kiv", "class": "XQKIV"}])"));
        // The shared manager is dropped after module.json is written, so that one made from here
        // on finds this test's module list.
        XQModuleManager::resetSharedManagerForTesting();
        ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file("events.html"), listeningPage));
    }
    void TearDown() override
    {
        // The base goes first because it releases the windows and the widget controller; the
        // shared engine state is reset once they are let go. TearDown also runs after a skipped
        // SetUp, so each step here must cope with a set-up that stopped early.
        WindowTest::TearDown();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
        base::Locale::setPreferredLanguages({});
    }

    // The array comes back as one compact JSON text, so an expected list must be written without
    // spaces, as in ["ready","viewappear"].
    base::Value events(XQWebView& page) { return evaluate(page, "JSON.stringify(events)"); }
    bool waitForEvents(XQWebView& page, const char* expected)
    {
        // The whole list is compared, so a doubled or misplaced event never matches and the wait
        // fails. A match ends the wait at once, so an extra event that arrives later shows up in
        // the next check.
        return windowtest::waitFor([&] { return events(page) == expected; });
    }
};

} // namespace

TEST_F(PageEventsTest, AppearAndDisappearReachThePage)
{
    auto root = makeWindow("root", { { "url", pageURL("events.html") } }, 0);
    bool loadedPage = false;
    root->startLoadWithCompletion([&](bool success, const auto&) { loadedPage = success; });
    ASSERT_TRUE(windowtest::waitFor([&] { return loadedPage; }));
    auto page = root->webView();
    // Waiting for 'ready' before the window is shown makes sure the listeners exist first;
    // otherwise the appearance could come before the registration and the order would depend on
    // timing.
    ASSERT_TRUE(waitForEvents(*page, R"(["ready"])")) << events(*page);

    // Shown: the page hears "viewappear".
    showRoot(root);
    ASSERT_TRUE(waitForEvents(*page, R"(["ready","viewappear"])")) << events(*page);

    // Covered by a second window: "viewdisappear"; uncovered again: "viewappear".
    auto second = makeWindow("second", { { "url", pageURL("second.html") } });
    // The result of this load is ignored: what matters to the first page is that another window is
    // pushed over it.
    second->startLoadWithCompletion([](bool, const auto&) {});
    widgetController->pushViewController(second, false);
    ASSERT_TRUE(waitForEvents(*page, R"(["ready","viewappear","viewdisappear"])")) << events(*page);
    widgetController->popViewController(false);
    ASSERT_TRUE(waitForEvents(*page, R"(["ready","viewappear","viewdisappear","viewappear"])"))
        << events(*page);
}

TEST_F(PageEventsTest, ALateRegistrationTakesTheFirstAppearanceOnce)
{
    // second.html has no script of its own, so nothing listens when the window appears. The test
    // registers by hand later on.
    auto root = makeWindow("root", { { "url", pageURL("second.html") } }, 0);
    bool loadedPage = false;
    root->startLoadWithCompletion([&](bool success, const auto&) { loadedPage = success; });
    ASSERT_TRUE(windowtest::waitFor([&] { return loadedPage; }));
    auto page = root->webView();
    // The load can finish before the bridge can be used, and the registrations below are plain
    // script calls that need kiv to be there.
    ASSERT_TRUE(
        windowtest::waitFor([&] { return evaluate(*page, "!!(window.kiv && kiv.isReady)") == true; }));
    showRoot(root);
    clock.advance(3);

    // Three seconds on, the first registration still gets the event at once; the next does not.
    evaluate(*page,
        "var events = []; kiv.addEventListener({ name: 'viewappear' }, function () { events.push('first'); "
        "}); 0");
    ASSERT_TRUE(waitForEvents(*page, R"(["first"])")) << events(*page);
    // The trailing 0 makes the script's result a plain number, whatever addEventListener returns.
    evaluate(
        *page, "kiv.addEventListener({ name: 'viewappear' }, function () { events.push('second'); }); 0");
    evaluate(*page, "0"); // one more round trip
    // An event that must not come cannot be waited for, so the test lets real time pass before it
    // looks. Checking straight away would also pass if 'second' were merely late.
    xqtest::runFor(0.3);
    EXPECT_EQ(events(*page), R"(["first"])");
}
