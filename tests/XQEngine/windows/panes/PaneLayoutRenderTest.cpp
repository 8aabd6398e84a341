// The two layouts drawn as the screen shows them, written to
// <build>/test-output/windows/drawer.png and slide.png for a look: a drawer with its left pane
// open over the dimmed main page, and a slide layout open to the left with a shrunk slid pane.

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/XQDrawerLayoutController.h"
#include "XQEngine/windows/XQPaneLayoutOperations.h"
#include "XQEngine/windows/XQSlidLayoutController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/XQEngine/windows/panes/PaneLayoutTestSupport.h"
#include "tests/support/RecordingPage.h"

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
            if (!page || !loaded(*page) || !page->wkWebView())
                return false;
            ++pending;
            page->wkWebView()->takeSnapshot([&pending](std::shared_ptr<ui::Image>) { --pending; });
        }
        return windowtest::waitFor([&] { return pending == 0; });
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
    auto drawer = XQDrawerLayoutController::init();
    drawer->setWidget(widget);
    drawer->setWgtCtrl(widgetController);
    drawer->setCtrlName("drawer");
    drawer->setAttributeDict({ { "url", pageURL("index.html") },
        { "leftPane", { { "name", "left" }, { "url", pageURL("page0.html") }, { "edge", 90 } } } });
    drawer->startLoad();
    windows.push_back(drawer);
    showRoot(drawer);
    drawer->openDrawerPane({ { "type", "left" } });
    settle();
    ASSERT_TRUE(drawer->leftPaneVisible());
    ASSERT_TRUE(loadAndSnapshot({ drawer->webView(), drawer->leftPane()->webView() }));
    writeScreen("drawer.png");
}

TEST_F(PaneLayoutRenderTest, RenderASlideLayoutOpenToTheLeft)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    root->startLoad();
    showRoot(root);
    auto opener = xqtest::RecordingPage::create(widget);
    base::Value params = { { "fixedPane", { { "name", "fixed" }, { "url", pageURL("page0.html") } } },
        { "slidPane", { { "name", "slid" }, { "url", pageURL("page2.html") } } },
        { "slidPaneStyle", { { "leftScale", 0.8 } } },
        { "fixedPaneStyle", { { "leftBg", "#334455" }, { "leftMaskBg", "rgba(0,0,0,0.6)" } } } };
    auto layout = XQPaneLayoutOperations::openSlidLayout(root, windowtest::callFrom(opener, params));
    ASSERT_NE(layout, nullptr);
    layout->setSlidLayoutActiveSide(base::Value("left"));
    settle();
    ASSERT_TRUE(layout->sideBarShowing());
    ASSERT_TRUE(loadAndSnapshot({ layout->belowCtrl()->webView(), layout->aboveCtrl()->webView() }));
    writeScreen("slide.png");
}

} // namespace
