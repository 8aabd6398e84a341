// The drawer layout: its panes and their widths, the pages' open and close calls, the edge
// swipes that open a pane, the pans and taps on the dimmed main page that close it, and its
// opening through the window operations. Real WebKit pages, the manual clock.

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQDrawerLayoutController.h"
#include "XQEngine/windows/XQPaneLayoutOperations.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/ui/View.h"
#include "tests/XQEngine/windows/panes/PaneLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class DrawerLayoutTest : public panetest::PaneLayoutTest {
protected:
    base::Value pane(const std::string& name, const std::string& page) const
    {
        return { { "name", name }, { "url", pageURL(page) } };
    }
    base::Value bothPanes() const
    {
        return { { "url", pageURL("index.html") }, { "leftPane", pane("left", "page0.html") },
            { "rightPane", pane("right", "page1.html") } };
    }
    // A drawer layout as the widget's shown root window.
    std::shared_ptr<XQDrawerLayoutController> showDrawer(base::Value attributes)
    {
        auto drawer = XQDrawerLayoutController::init();
        drawer->setWidget(widget);
        drawer->setWgtCtrl(widgetController);
        drawer->setCtrlName("drawer");
        drawer->setCtrlType(XQWindowKind::WidgetRoot);
        drawer->setAttributeDict(std::move(attributes));
        drawer->startLoad();
        windows.push_back(drawer);
        showRoot(drawer);
        return drawer;
    }
    static bool isShown(const KIVWindowContainer& pane, const XQDrawerLayoutController& drawer)
    {
        auto view = pane.viewIfLoaded();
        return view && view->superview() == drawer.viewIfLoaded();
    }
    // A point of the main page left visible beside an open left pane.
    ui::Point besideLeftPane(const XQDrawerLayoutController& drawer) const
    {
        return { screenWidth() - drawer.leftEdge() / 2.0, 300 };
    }
};

TEST_F(DrawerLayoutTest, PanesAreWindowsOfTheLayoutAsWideAsTheirEdgesAllow)
{
    struct Case {
        base::Value edge;
        double width;
    };
    // 375 points wide: edges outside 0 ..< 375 count as 60.
    const Case cases[] = { { 400, 315 }, { -1, 315 }, { 0, 375 }, { 100, 275 }, { base::Value(), 315 } };
    ASSERT_EQ(screenWidth(), 375);
    for (const auto& [edge, width] : cases) {
        base::Value left = pane("left", "page0.html");
        if (!edge.is_null())
            left["edge"] = edge;
        auto drawer = showDrawer({ { "url", pageURL("index.html") }, { "leftPane", left } });
        const auto& leftPane = drawer->leftPane();
        ASSERT_NE(leftPane, nullptr);
        EXPECT_EQ(leftPane->viewIfLoaded()->frame().width(), width) << edge.dump();
        EXPECT_EQ(drawer->leftEdge(), 375 - width);
        EXPECT_EQ(drawer->rightPane(), nullptr);
        // A pane window of kind 3 under the layout, loaded, its view out of the layout's.
        EXPECT_EQ(leftPane->ctrlType(), XQWindowKind::LayoutPane);
        EXPECT_EQ(leftPane->ctrlName(), "left");
        EXPECT_EQ(leftPane->parentViewController(), drawer);
        ASSERT_NE(leftPane->webView(), nullptr);
        EXPECT_FALSE(isShown(*leftPane, *drawer));
        ASSERT_NE(drawer->maskLayer(), nullptr);
        EXPECT_EQ(drawer->maskLayer()->alpha(), 0);
    }
}

TEST_F(DrawerLayoutTest, WithoutPanesTheLayoutIsAPlainWindow)
{
    auto drawer = showDrawer({ { "url", pageURL("index.html") } });
    EXPECT_EQ(drawer->maskLayer(), nullptr);
    EXPECT_TRUE(drawer->view()->gestureRecognizers().empty());
    ASSERT_NE(drawer->webView(), nullptr);
    EXPECT_TRUE(loaded(*drawer->webView()));
    drawer->openDrawerPane({ { "type", "left" } });
    drawer->closeDrawerPane();
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
}

TEST_F(DrawerLayoutTest, OpenDrawerPaneShowsTheSideItNames)
{
    auto drawer = showDrawer(bothPanes());
    // Two panes and no "type": nothing to choose.
    drawer->openDrawerPane(base::Value::object());
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(drawer->rightPaneVisible());

    drawer->openDrawerPane({ { "type", "LEFT" } });
    EXPECT_TRUE(isShown(*drawer->leftPane(), *drawer));
    settle();
    EXPECT_TRUE(drawer->leftPaneVisible());
    EXPECT_EQ(drawer->leftPane()->view()->frame(), ui::Rect(0, 0, 315, 667));
    EXPECT_EQ(drawer->maskLayer()->alpha(), 1);
    // Over the main page, under the pane.
    const auto& subviews = drawer->view()->subviews();
    EXPECT_EQ(subviews.back(), drawer->leftPane()->view());
    EXPECT_EQ(subviews[subviews.size() - 2], drawer->maskLayer());

    // Shown already: nothing moves.
    drawer->openDrawerPane({ { "type", "left" } });
    EXPECT_FALSE(drawer->leftPane()->view()->layer()->hasRunningAnimations());

    drawer->closeDrawerPane();
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(isShown(*drawer->leftPane(), *drawer));
    EXPECT_EQ(drawer->maskLayer()->alpha(), 0);

    drawer->openDrawerPane({ { "type", "Right" } });
    settle();
    EXPECT_TRUE(drawer->rightPaneVisible());
    EXPECT_EQ(drawer->rightPane()->view()->frame(), ui::Rect(60, 0, 315, 667));
    drawer->openDrawerPane({ { "type", "top" } });
    drawer->closeDrawerPane();
    settle();
    EXPECT_FALSE(drawer->rightPaneVisible());
    EXPECT_EQ(drawer->rightPane()->view()->frame().x(), 375);
}

TEST_F(DrawerLayoutTest, TheOnlyPaneOpensWithoutAType)
{
    auto drawer
        = showDrawer({ { "url", pageURL("index.html") }, { "rightPane", pane("right", "page1.html") } });
    drawer->openDrawerPane(base::Value::object());
    settle();
    EXPECT_TRUE(drawer->rightPaneVisible());
}

TEST_F(DrawerLayoutTest, AnEdgeSwipeReleasedBeforeHalfWayHidesThePaneAgain)
{
    auto drawer = showDrawer(bothPanes());
    const double width = 315;
    struct Case {
        double share;
        bool open;
    };
    for (const auto& [share, open] : { Case { 0.4, false }, Case { 0.6, true } }) {
        drawer->closeDrawerPane();
        settle();
        auto script = finger();
        script.down({ 2, 300 }).moveTo({ 2 + share * width, 300 }, 0.2, 10);
        // The pane follows the finger and the main page dims with it.
        EXPECT_TRUE(isShown(*drawer->leftPane(), *drawer));
        EXPECT_NEAR(drawer->leftPane()->view()->frame().x(), -width + share * width, 0.01);
        EXPECT_NEAR(drawer->maskLayer()->alpha(), share, 0.01);
        script.up();
        settle();
        EXPECT_EQ(drawer->leftPaneVisible(), open) << share;
        EXPECT_EQ(isShown(*drawer->leftPane(), *drawer), open) << share;
        EXPECT_EQ(drawer->maskLayer()->alpha(), open ? 1 : 0) << share;
        if (open) {
            EXPECT_EQ(drawer->leftPane()->view()->frame(), ui::Rect(0, 0, width, 667));
            EXPECT_TRUE(drawer->leftPane()->view()->transform().isIdentity());
        }
    }
}

TEST_F(DrawerLayoutTest, ARightEdgeSwipeOpensTheRightPaneUnlessTheLeftOneShows)
{
    // No pan on the dimmed page, which would take the left edge's touches as well.
    base::Value attributes = bothPanes();
    attributes["slidToClosePane"] = false;
    auto drawer = showDrawer(attributes);
    dragBy({ screenWidth() - 2, 300 }, -200);
    settle();
    EXPECT_TRUE(drawer->rightPaneVisible());
    EXPECT_EQ(drawer->rightPane()->view()->frame(), ui::Rect(60, 0, 315, 667));
    // Left edge swipes wait while the right pane shows.
    dragBy({ 2, 300 }, 200);
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(isShown(*drawer->leftPane(), *drawer));
    EXPECT_TRUE(drawer->rightPaneVisible());
}

TEST_F(DrawerLayoutTest, NoEdgeSwipesWhenSlidToOpenPaneIsOff)
{
    base::Value attributes = bothPanes();
    attributes["slidToOpenPane"] = false;
    auto drawer = showDrawer(attributes);
    dragBy({ 2, 300 }, 250);
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(isShown(*drawer->leftPane(), *drawer));
}

TEST_F(DrawerLayoutTest, ATapOnTheDimmedPageClosesThePaneUnlessTapToClosePaneIsOff)
{
    for (bool tapToClose : { true, false }) {
        base::Value attributes = bothPanes();
        attributes["tapToClosePane"] = tapToClose;
        auto drawer = showDrawer(attributes);
        drawer->openDrawerPane({ { "type", "left" } });
        settle();
        ASSERT_TRUE(drawer->leftPaneVisible());
        finger().tap(besideLeftPane(*drawer));
        settle();
        EXPECT_EQ(drawer->leftPaneVisible(), !tapToClose);
        EXPECT_EQ(isShown(*drawer->leftPane(), *drawer), !tapToClose);
    }
}

TEST_F(DrawerLayoutTest, APanOnTheDimmedPageMovesTheOpenPaneTowardsItsEdgeOnly)
{
    auto drawer = showDrawer(bothPanes());
    drawer->openDrawerPane({ { "type", "left" } });
    settle();
    const auto& paneView = drawer->leftPane()->view();

    // To the right: the pane stays where it shows.
    auto script = finger();
    script.down(besideLeftPane(*drawer)).moveTo(besideLeftPane(*drawer) + ui::Point { 25, 0 }, 0.1, 5);
    EXPECT_TRUE(paneView->transform().isIdentity());
    script.up();
    settle();
    EXPECT_TRUE(drawer->leftPaneVisible());
    EXPECT_EQ(paneView->frame(), ui::Rect(0, 0, 315, 667));

    // Less than half out of sight: back in place.
    script.down(besideLeftPane(*drawer)).moveTo(besideLeftPane(*drawer) - ui::Point { 120, 0 }, 0.2, 10);
    EXPECT_NEAR(paneView->frame().x(), -120, 0.01);
    script.up();
    settle();
    EXPECT_TRUE(drawer->leftPaneVisible());
    EXPECT_EQ(paneView->frame(), ui::Rect(0, 0, 315, 667));

    // More than half: closed.
    dragBy(besideLeftPane(*drawer), -200);
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(isShown(*drawer->leftPane(), *drawer));
    EXPECT_TRUE(paneView->transform().isIdentity());
    EXPECT_EQ(drawer->maskLayer()->alpha(), 0);
}

TEST_F(DrawerLayoutTest, PanesReachTheirLayoutThroughThePaneCalls)
{
    auto drawer = showDrawer(bothPanes());
    const auto& leftPane = drawer->leftPane();
    // openDrawerPane acts only from the layout's own page; closeDrawerPane from its panes too.
    EXPECT_FALSE(XQPaneLayoutOperations::openDrawerPane(leftPane, { { "type", "left" } }));
    EXPECT_TRUE(XQPaneLayoutOperations::openDrawerPane(drawer, { { "type", "left" } }));
    settle();
    ASSERT_TRUE(drawer->leftPaneVisible());
    EXPECT_TRUE(XQPaneLayoutOperations::closeDrawerPane(leftPane, base::Value::object()));
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());

    EXPECT_TRUE(XQPaneLayoutOperations::openDrawerPane(drawer, { { "type", "right" } }));
    settle();
    EXPECT_TRUE(XQPaneLayoutOperations::closeDrawerPane(drawer, base::Value::object()));
    settle();
    EXPECT_FALSE(drawer->rightPaneVisible());

    auto plain = makeWindow("plain", { { "url", pageURL("second.html") } });
    EXPECT_FALSE(XQPaneLayoutOperations::openDrawerPane(plain, { { "type", "left" } }));
    EXPECT_FALSE(XQPaneLayoutOperations::closeDrawerPane(plain, base::Value::object()));
}

TEST_F(DrawerLayoutTest, OpenDrawerLayoutPushesALayoutWindowThroughTheWindowOperations)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    root->startLoad();
    showRoot(root);
    auto manager = std::make_shared<XQWindowOperationManager>();
    base::Value params = bothPanes();
    params["name"] = "drawer";
    EXPECT_EQ(XQPaneLayoutOperations::openDrawerLayout(root, params, std::nullopt, manager),
        XQWindowOpening::Result::Pushed);
    EXPECT_TRUE(manager->locked());
    clock.advance(XQWindowOpening::defaultTransitionSeconds + 0.1);
    window->layoutIfNeeded();
    EXPECT_FALSE(manager->locked());
    auto drawer = std::dynamic_pointer_cast<XQDrawerLayoutController>(widgetController->topViewController());
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->ctrlName(), "drawer");
    EXPECT_EQ(drawer->ctrlType(), XQWindowKind::Window);
    ASSERT_NE(drawer->leftPane(), nullptr);
    ASSERT_NE(drawer->rightPane(), nullptr);
    ASSERT_TRUE(loaded(*drawer->webView()));
    ASSERT_TRUE(loaded(*drawer->leftPane()->webView()));
    EXPECT_EQ(drawer->leftPane()->webView()->url(), pageURL("page0.html"));

    // Relative pane addresses resolve against the page that opened the layout; a page that plays
    // a part by its fragment keeps it.
    ASSERT_TRUE(loaded(*root->webView()));
    base::Value relative = { { "name", "relative" }, { "url", "index.html#main" },
        { "leftPane", { { "name", "menu" }, { "url", "page0.html#left" } } } };
    EXPECT_EQ(XQPaneLayoutOperations::openDrawerLayout(root, relative, std::nullopt, manager),
        XQWindowOpening::Result::Pushed);
    clock.advance(XQWindowOpening::defaultTransitionSeconds + 0.1);
    auto second = std::dynamic_pointer_cast<XQDrawerLayoutController>(widgetController->topViewController());
    ASSERT_TRUE(second && second->ctrlName() == "relative");
    ASSERT_TRUE(loaded(*second->leftPane()->webView()));
    EXPECT_EQ(evaluate(*second->leftPane()->webView(), "location.hash"), "#left");
    EXPECT_EQ(evaluate(*second->webView(), "location.hash"), "#main");

    // A name is required, as for any window.
    EXPECT_EQ(XQPaneLayoutOperations::openDrawerLayout(root, bothPanes(), std::nullopt, manager),
        XQWindowOpening::Result::InvalidParameter);
}

} // namespace
