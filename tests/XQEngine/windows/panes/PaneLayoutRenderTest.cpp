// The two layouts drawn as the screen shows them, written to
// <build>/test-output/windows/drawer.png and slide.png for a look: a drawer with its left pane
// open over the dimmed main page, and a slide layout open to the left with a shrunk slid pane,
// both opened and worked by kiv calls from the root page.

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/XQDrawerLayoutController.h"
#include "XQEngine/windows/XQSlidLayoutController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/XQEngine/windows/panes/PaneLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PaneLayoutRenderTest : public panetest::PaneLayoutTest {
protected:
    // Waits for every page to load and takes a fresh picture of it, which the renderer draws.
    bool loadAndSnapshot(const std::vector<std::shared_ptr<XQWebView>>& pages)
    {
        size_t pending = 0;
        for (const auto& page : pages) {
            if (!ready(page) || !page->wkWebView())
                return false;
            ++pending;
            page->wkWebView()->takeSnapshot([&pending](std::shared_ptr<ui::Image>) { --pending; });
        }
        return xqtest::waitFor([&] { return pending == 0; });
    }
    void writeScreen(const std::string& name)
    {
        std::string path = std::string(XQ_BINARY_DIR) + "/test-output/windows/" + name;
        ASSERT_TRUE(ui::Renderer::writePNG(*window, path));
        auto image = ui::Image::fromFile(path, ui::Screen::main().scale());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), window->bounds().size);
    }
};

TEST_F(PaneLayoutRenderTest, RenderADrawerWithItsLeftPaneOpen)
{
    call(*root,
        kivCall("openDrawerLayout",
            { { "name", "drawer" }, { "url", "index.html" }, { "animation", { { "type", "none" } } },
                { "leftPane", { { "name", "left" }, { "url", "page0.html" }, { "edge", 90 } } } }));
    auto drawer = top<XQDrawerLayoutController>();
    ASSERT_TRUE(drawer && ready(drawer->webView()));
    call(*drawer->webView(), kivCall("openDrawerPane", { { "type", "left" } }));
    settle();
    ASSERT_TRUE(drawer->leftPaneVisible());
    ASSERT_TRUE(loadAndSnapshot({ drawer->webView(), drawer->leftPane()->webView() }));
    writeScreen("drawer.png");
}

TEST_F(PaneLayoutRenderTest, RenderASlideLayoutOpenToTheLeft)
{
    base::Value params = { { "fixedPane", { { "name", "fixed" }, { "url", "page0.html" } } },
        { "slidPane", { { "name", "slid" }, { "url", "page2.html" } } },
        { "slidPaneStyle", { { "leftScale", 0.8 } } },
        { "fixedPaneStyle", { { "leftBg", "#334455" }, { "leftMaskBg", "rgba(0,0,0,0.6)" } } } };
    call(*root, kivCall("openSlidLayout", params) + "; " + kivCall("openSlidPane", { { "type", "left" } }));
    auto layout = top<XQSlidLayoutController>();
    ASSERT_NE(layout, nullptr);
    settle();
    ASSERT_TRUE(layout->sideBarShowing());
    ASSERT_TRUE(loadAndSnapshot({ layout->belowCtrl()->webView(), layout->aboveCtrl()->webView() }));
    writeScreen("slide.png");
}

} // namespace
