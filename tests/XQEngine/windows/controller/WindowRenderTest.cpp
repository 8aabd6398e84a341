// One window drawn as the screen shows it: the navigation bar with the window's title, the main
// page, a frame over it and a frame group below, written to
// <build>/test-output/windows/window.png for a look.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"

#include <gtest/gtest.h>

using windowtest::callFrom;
using windowtest::WindowTest;

namespace {

// Takes a fresh picture of every page, which the renderer then draws.
bool snapshotPages(const std::vector<std::shared_ptr<XQWebView>>& pages)
{
    size_t pending = 0;
    for (const auto& page : pages) {
        if (!page->wkWebView())
            return false;
        ++pending;
        page->wkWebView()->takeSnapshot([&pending](std::shared_ptr<ui::Image>) { --pending; });
    }
    return windowtest::waitFor([&] { return pending == 0; });
}

} // namespace

TEST_F(WindowTest, RenderAWindowWithBarFrameAndFrameGroup)
{
    auto root = makeWindow("root",
        { { "url", pageURL("index.html") }, { "hideTopBar", false }, { "title", "Window" },
            { "appBackground", "#ffffff" } },
        0);
    root->startLoadWithCompletion([](bool, const auto&) {});
    showRoot(root);
    clock.advance(0.5); // the bar slides in
    window->layoutIfNeeded();
    EXPECT_FALSE(widgetController->isNavigationBarHidden());
    auto bar = widgetController->navigationBar();

    root->openFrame(callFrom(root->webView(),
        { { "name", "frame" }, { "url", "frame.html" },
            { "rect", { { "x", 24 }, { "y", 120 }, { "w", 200 }, { "h", 140 } } } }));
    base::Value pages = base::Value::array();
    for (int i = 0; i < 3; ++i)
        pages.push_back(
            { { "name", "p" + std::to_string(i) }, { "url", "page" + std::to_string(i) + ".html" } });
    root->openFrameGroup(callFrom(root->webView(),
        { { "name", "group" }, { "frames", pages }, { "preload", 1 }, { "background", "#888888" },
            { "rect", { { "x", 0 }, { "y", 300 }, { "h", 260 } } } }));
    window->layoutIfNeeded();

    auto frame = root->getFrame(base::Value("frame"));
    auto group = root->frameGroupDict().at("group");
    ASSERT_TRUE(frame && group);
    std::vector<std::shared_ptr<XQWebView>> shown = { root->webView(), frame, group->getFrameAtIndex(0) };
    for (const auto& page : shown) {
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(loaded(*page)) << page->viewName();
    }
    // The bar sits on top; the main page starts below it.
    EXPECT_GE(root->webView()->frame().y() + root->view()->frame().y(), bar->frame().maxY() - 0.5);
    EXPECT_EQ(frame->frame(), ui::Rect(24, 120, 200, 140));
    EXPECT_EQ(group->frame().y(), 300);
    EXPECT_EQ(group->frame().height(), 260);

    ASSERT_TRUE(snapshotPages(shown));
    std::string path = std::string(XQ_BINARY_DIR) + "/test-output/windows/window.png";
    ASSERT_TRUE(ui::Renderer::writePNG(*window, path));
    auto image = ui::Image::fromFile(path, ui::Screen::main().scale());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), window->bounds().size);
}
