// The page parameters a real page of a widget controller's window is given: its own, else, while
// the controller holds just the one window, the query parameters of the widget's address.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The page's ready flag turns true when window.kivready is called, and topPageParam polls it, so
// kiv.pageParam is not read before the bridge has announced itself.
const char* pageHTML = R"(<!DOCTYPE html><html><head><title>page</title></head><body>
<script>var ready = false; window.kivready = function () { ready = true; };</script></body></html>)";

// Builds one widget opened with the query from=link&n=2 and puts windows of it on screen. A test
// calls controllerWithWindows, then topPageParam, which reads the last entry of the shared windows
// list, then closeWindows before the next round.
class WidgetQueryPageParamTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping returns before the window is made, yet TearDown still runs; that is why
        // TearDown and closeWindows check window for null.
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "the windows' pages are web pages and need a display (run under xvfb-run)";
        ui::Application::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        xqtest::installEngineScripts(sandbox);
        XQModuleManager::resetSharedManagerForTesting();
        ASSERT_TRUE(xqtest::writeFiles(folder.file("widget"),
            { { "config.xml",
                  xqtest::widgetConfigXML("A0000000000081", "Query", "<access origin=\"*\"/>\n") },
                { "index.html", pageHTML } }));
        // Opened by an address with a query, as a link to the widget gives it.
        widget = XQWidget::initWithConfigPath(
            "file://" + folder.file("widget/config.xml") + "?from=link&n=2", false, false);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->queryObject());
        window = ui::Window::create();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The pages go first, while the engine's shared state they were built on still exists; the
        // resets follow.
        closeWindows();
        if (window)
            window->setHidden(true);
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    void closeWindows()
    {
        // Each web view that was created is disposed explicitly before the list lets go of its
        // window; a window that did not load may have none.
        for (auto& page : windows) {
            if (page->webView())
                page->webView()->dispose();
        }
        windows.clear();
        if (window)
            window->setRootViewController(nullptr);
    }

    // A widget controller with `count` windows of the widget's start page; the last one gets
    // the attributes' page parameters.
    std::shared_ptr<XQWidgetController> controllerWithWindows(
        std::size_t count, const std::optional<base::Value>& pageParam)
    {
        auto controller = XQWidgetController::create();
        controller->setWidget(widget);
        std::vector<std::shared_ptr<ui::ViewController>> stack;
        for (std::size_t i = 0; i < count; ++i) {
            auto page = XQWebViewController::init();
            page->setWidget(widget);
            // The bottom window is the widget's root kind and those above it are ordinary windows,
            // so a count of 2 gives w0 as root and w1 on top.
            page->setCtrlType(i == 0 ? XQWindowKind::WidgetRoot : XQWindowKind::Window);
            page->setCtrlName("w" + std::to_string(i));
            base::Value attributes = { { "name", page->ctrlName() }, { "url", "index.html" } };
            // With a count of 2, i + 1 == count holds for w1 alone, the window topPageParam asks
            // about.
            if (pageParam && i + 1 == count)
                attributes["pageParam"] = *pageParam;
            page->setAttributeDict(attributes);
            page->setWgtCtrl(controller);
            windows.push_back(page);
            stack.push_back(page);
        }
        controller->setViewControllers(stack);
        window->setRootViewController(controller);
        controller->view()->layoutIfNeeded();
        return controller;
    }

    // What the top window's page finds in kiv.pageParam once the bridge is ready.
    std::string topPageParam()
    {
        auto top = windows.back();
        // Empty means the load has not reported yet, and false means it failed, so the wait ends
        // on either outcome and the second check tells them apart.
        std::optional<bool> loaded;
        top->startLoadWithCompletion(
            [&](bool success, const std::optional<web::WebError>&) { loaded = success; });
        if (!xqtest::waitFor([&] { return loaded.has_value(); }, 30) || !*loaded)
            return "(not loaded)";
        auto page = top->webView();
        if (!page || !xqtest::waitForScript(*page, "ready"))
            return "(no bridge)";
        // The object comes back as text, so the expected values are exact JSON strings in which
        // key order and quotes count. An answer that is no string is dumped, so the failure
        // message shows it.
        auto answer = xqtest::evaluate(*page, "JSON.stringify(kiv.pageParam)");
        return answer.is_string() ? answer.get<std::string>() : answer.dump();
    }

    xqtest::SandboxScope sandbox;
    xqtest::TemporaryDirectory folder;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<ui::Window> window;
    std::vector<std::shared_ptr<XQWebViewController>> windows;
};

TEST_F(WidgetQueryPageParamTest, APageWithoutParametersOfTheOnlyWindowGetsTheWidgetsQuery)
{
    struct Case {
        const char* name;
        std::size_t windows;
        std::optional<base::Value> pageParam;
        const char* expected;
    };
    // The query's n arrives as the text "2", while the page's own parameter keeps its number 1.
    // The last row has the same widget query, but a second window on the stack leaves the top page
    // with an empty object.
    const Case cases[] = {
        { "the only window", 1, std::nullopt, R"({"from":"link","n":"2"})" },
        { "the only window with parameters of its own", 1, base::Value({ { "own", 1 } }), R"({"own":1})" },
        { "one of two windows", 2, std::nullopt, "{}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controllerWithWindows(c.windows, c.pageParam);
        EXPECT_EQ(topPageParam(), c.expected);
        // Empties the windows list and the root controller, so the next row counts and loads just
        // its own windows.
        closeWindows();
    }
}

} // namespace
