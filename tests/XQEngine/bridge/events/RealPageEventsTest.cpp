// Events on real WebKit pages of the main widget: a page listens for "pause", "scrolltobottom"
// and a custom "foo" through the bridge; the application enters the background, the page's scroll
// model is driven to the end, the content grows, and a second page sends "foo".

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/WebView.h"
#include "tests/support/HookScope.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TestPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

namespace {

using xqtest::evaluate;
using xqtest::TestPageWindow;
using xqtest::waitFor;
using xqtest::waitForScript;

// The page records every answer in lists that the tests read back. Registration sits in listen()
// instead of running at load, so a test decides which page listens and when. The body is 3000
// points tall to give the 600-point view something to scroll.
const char* pageHTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<style>body { margin: 0 } #tall { height: 3000px }</style></head>
<body><div id="tall"></div>
<script>
var ready = false;
var got = { pause: [], bottom: [], foo: [] };
window.kivready = function () { ready = true; };
function listen() {
    kiv.addEventListener({ name: 'pause' }, function (ret) { got.pause.push(ret); });
    kiv.addEventListener({ name: 'scrolltobottom', extra: { threshold: 50 } },
        function (ret) { got.bottom.push(ret); });
    kiv.addEventListener({ name: 'foo' }, function (ret) { got.foo.push(ret); });
}
</script></body></html>
)";

class RealPageEventsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping ends SetUp here, but TearDown still runs, which is why it asks the same
        // question before undoing the widget setup.
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        ui::Application::shared().resetForTesting();
        base::Locale::setPreferredLanguages({ "en-US" });
        xqtest::installEngineScripts(m_sandbox);
        XQModuleManager::resetSharedManagerForTesting();
        // Replaces the alert for configuration errors with one that does nothing. It stays in
        // place until TearDown has refreshed the manager without the widget's files.
        m_alert.emplace(XQWgtManager::showConfigErrorAlert(), [](const auto&, const auto&, const auto&) {});
        ASSERT_TRUE(xqtest::writeFiles(inBundle("widget"),
            { { "config.xml",
                  xqtest::widgetConfigXML("A0000000000077", "Events", "<access origin=\"*\"/>\n") },
                { "index.html", pageHTML } }));
        // The manager reads the widget from the bundle, so the files must be written before this
        // call.
        XQWgtManager::manager().refreshMainWidget();
        m_widget = XQWgtManager::manager().mainWidget();
        ASSERT_TRUE(m_widget);
    }
    void TearDown() override
    {
        // A failed assertion can leave the test while the manual clock is on, so real time is
        // restored first. Pages are then disposed before the files and managers they rely on go
        // away.
        base::RunLoop::main().setManualClock(false);
        for (auto& page : m_pages)
            page->dispose();
        m_pages.clear();
        if (!web::WebView::isAvailable())
            return;
        base::FileUtils::removeRecursively(inBundle("widget"));
        XQWgtManager::manager().refreshMainWidget();
        m_alert.reset();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
        base::Locale::setPreferredLanguages({});
        ui::Application::shared().resetForTesting();
    }

    std::string inBundle(const std::string& relative) const
    {
        return base::FileUtils::joinPath(m_sandbox.bundlePath(), relative);
    }
    // Opens the widget's index page in its own window and returns once the page's ready callback
    // has run, so the bridge can be used at once. The fixture keeps window and page until the end
    // of the test.
    std::shared_ptr<KIVWebView> openPage()
    {
        auto window = std::make_shared<TestPageWindow>(ui::Rect(0, 0, 375, 600));
        m_windows.push_back(window);
        auto page = window->openMainPage(m_widget, "file://" + inBundle("widget/index.html"));
        m_pages.push_back(page);
        // A fatal assertion cannot be used in a function that returns a value, so a timeout is
        // reported and the page is returned anyway.
        EXPECT_TRUE(waitForScript(*page, "ready"));
        return page;
    }
    static std::shared_ptr<XQEventListener> listenerOf(XQWebView& page)
    {
        return std::dynamic_pointer_cast<XQEventListener>(page.eventListener());
    }

    // Declared first and so destroyed last, after the pages and windows that were loaded from its
    // bundle.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::vector<std::shared_ptr<TestPageWindow>> m_windows;
    std::vector<std::shared_ptr<KIVWebView>> m_pages;
    std::optional<xqtest::HookScope<XQWgtManager::ConfigErrorAlert>> m_alert;
};

} // namespace

TEST_F(RealPageEventsTest, APageHearsTheBackgroundItsScrollingAndAnotherPage)
{
    auto listening = openPage();
    auto sending = openPage();
    // The closing 0 gives the script a plain result to return.
    evaluate(*listening, "listen(); 0");
    // Registrations cross from the page to the native side in their own time. Waiting for all
    // three callback ids keeps the events below from being raised before anyone listens.
    ASSERT_TRUE(waitFor([&] {
        auto listener = listenerOf(*listening);
        return listener && listener->callbackId("pause") > 0 && listener->callbackId("scrolltobottom") > 0
            && listener->callbackId("foo") > 0;
    }));

    // The background notification of the application.
    ui::Application::shared().setApplicationState(ui::ApplicationState::Background);
    ASSERT_TRUE(waitForScript(*listening, "got.pause.length === 1"));
    EXPECT_EQ(evaluate(*listening, "JSON.stringify(got.pause[0])"), "{}");

    // The page's scroll model at the end, twice within a second on the loop's clock: one event.
    auto scroll = listening->scrollView();
    ASSERT_TRUE(scroll);
    // The scroll view learns the content height from the page's layout, so the end cannot be
    // computed before that has arrived.
    ASSERT_TRUE(waitFor([&] { return scroll->contentSize().height >= 3000; }));
    // Time stands still from here, so both pushes fall within the same second however slow the
    // page is.
    base::RunLoop::main().setManualClock(true);
    double viewport = scroll->bounds().size.height;
    double end = scroll->contentSize().height - viewport;
    // With 100 points left this is outside the threshold and must not count as the end.
    scroll->setContentOffset({ 0, end - 100 });
    scroll->setContentOffset({ 0, end - 40 }); // 40 points left, within the threshold of 50
    ASSERT_TRUE(waitForScript(*listening, "got.bottom.length === 1"));
    // Also within the threshold, so only the one-second limit keeps this push from producing a
    // second event.
    scroll->setContentOffset({ 0, end - 20 });
    evaluate(*listening, "0"); // a round trip: a second answer would be in by now
    base::RunLoop::main().drain();
    EXPECT_EQ(evaluate(*listening, "got.bottom.length"), 1);

    // Longer content: the next push at the new end answers at once, still within the second.
    evaluate(*listening, "document.getElementById('tall').style.height = '4000px'; 0");
    ASSERT_TRUE(waitFor([&] { return scroll->contentSize().height >= 4000; }));
    // The end moves by the 1000 points the content gained, so it is computed anew; the old offset
    // would now be far above the threshold. The clock has not moved, which shows that a changed
    // content height lifts the one-second limit.
    end = scroll->contentSize().height - viewport;
    scroll->setContentOffset({ 0, end - 10 });
    ASSERT_TRUE(waitForScript(*listening, "got.bottom.length === 2"));
    base::RunLoop::main().setManualClock(false);

    // A custom event from the other page arrives as {"value": ...}; the sender hears nothing.
    evaluate(*sending, "kiv.sendEvent({ name: 'foo', extra: { n: 1, s: 'x' } }); 0");
    ASSERT_TRUE(waitForScript(*listening, "got.foo.length === 1"));
    EXPECT_EQ(evaluate(*listening, "JSON.stringify(got.foo[0])"), R"({"value":{"n":1,"s":"x"}})");
    EXPECT_EQ(evaluate(*sending, "got.foo.length + got.pause.length"), 0);
}
