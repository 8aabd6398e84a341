// The drawer layout as pages open and work it: kiv.openDrawerLayout with its panes and their
// widths, kiv.openDrawerPane from the layout's page and kiv.closeDrawerPane from it or a pane, the
// edge swipes that open a pane, the pans and taps on the dimmed main page that close it, and the
// window operations' lock. Real WebKit pages of a started engine, the manual clock.

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQDrawerLayoutController.h"
#include "XQEngine/windows/XQWindowOpening.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "tests/XQEngine/windows/panes/PaneLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DrawerLayoutTest : public panetest::PaneLayoutTest {
protected:
    static base::Value pane(const std::string& name, const std::string& page)
    {
        return { { "name", name }, { "url", page } };
    }
    static base::Value bothPanes()
    {
        return { { "url", "index.html" }, { "leftPane", pane("left", "page0.html") },
            { "rightPane", pane("right", "page1.html") } };
    }
    // The root page opens a drawer layout window with these attributes (without a transition, and
    // without the widget's slide back, which would take the edge swipes); the layout on top, its
    // own page ready for kiv calls.
    std::shared_ptr<XQDrawerLayoutController> openDrawer(base::Value attributes)
    {
        attributes["name"] = "drawer" + std::to_string(++m_opened);
        attributes["animation"] = { { "type", "none" } };
        attributes["slidBackEnabled"] = false;
        call(*root, kivCall("openDrawerLayout", attributes));
        auto drawer = top<XQDrawerLayoutController>();
        EXPECT_TRUE(drawer);
        if (!drawer || !ready(drawer->webView()))
            return nullptr;
        return drawer;
    }
    // kiv calls from the drawer's own page.
    void fromDrawer(XQDrawerLayoutController& drawer, const std::string& script)
    {
        call(*drawer.webView(), script);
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

private:
    int m_opened = 0;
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
        auto drawer = openDrawer({ { "url", "index.html" }, { "leftPane", left } });
        ASSERT_TRUE(drawer);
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
    auto drawer = openDrawer({ { "url", "index.html" } });
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->maskLayer(), nullptr);
    EXPECT_TRUE(drawer->view()->gestureRecognizers().empty());
    fromDrawer(
        *drawer, kivCall("openDrawerPane", { { "type", "left" } }) + "; " + kivCall("closeDrawerPane"));
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
}

TEST_F(DrawerLayoutTest, OpenDrawerPaneShowsTheSideItNames)
{
    auto drawer = openDrawer(bothPanes());
    ASSERT_TRUE(drawer);
    // Two panes and no "type": nothing to choose.
    fromDrawer(*drawer, kivCall("openDrawerPane"));
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(drawer->rightPaneVisible());

    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "LEFT" } }));
    EXPECT_TRUE(isShown(*drawer->leftPane(), *drawer));
    settle();
    EXPECT_TRUE(drawer->leftPaneVisible());
    EXPECT_EQ(drawer->leftPane()->view()->frame(), ui::Rect(0, 0, 315, screenHeight()));
    EXPECT_EQ(drawer->maskLayer()->alpha(), 1);
    // Over the main page, under the pane.
    const auto& subviews = drawer->view()->subviews();
    EXPECT_EQ(subviews.back(), drawer->leftPane()->view());
    EXPECT_EQ(subviews[subviews.size() - 2], drawer->maskLayer());

    // Shown already: nothing moves.
    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "left" } }));
    EXPECT_FALSE(drawer->leftPane()->view()->layer()->hasRunningAnimations());

    fromDrawer(*drawer, kivCall("closeDrawerPane"));
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(isShown(*drawer->leftPane(), *drawer));
    EXPECT_EQ(drawer->maskLayer()->alpha(), 0);

    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "Right" } }));
    settle();
    EXPECT_TRUE(drawer->rightPaneVisible());
    EXPECT_EQ(drawer->rightPane()->view()->frame(), ui::Rect(60, 0, 315, screenHeight()));
    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "top" } }) + "; " + kivCall("closeDrawerPane"));
    settle();
    EXPECT_FALSE(drawer->rightPaneVisible());
    EXPECT_EQ(drawer->rightPane()->view()->frame().x(), 375);
}

TEST_F(DrawerLayoutTest, TheOnlyPaneOpensWithoutAType)
{
    auto drawer = openDrawer({ { "url", "index.html" }, { "rightPane", pane("right", "page1.html") } });
    ASSERT_TRUE(drawer);
    fromDrawer(*drawer, kivCall("openDrawerPane"));
    settle();
    EXPECT_TRUE(drawer->rightPaneVisible());
}

TEST_F(DrawerLayoutTest, AnEdgeSwipeReleasedBeforeHalfWayHidesThePaneAgain)
{
    auto drawer = openDrawer(bothPanes());
    ASSERT_TRUE(drawer);
    const double width = 315;
    struct Case {
        double share;
        bool open;
    };
    for (const auto& [share, open] : { Case { 0.4, false }, Case { 0.6, true } }) {
        fromDrawer(*drawer, kivCall("closeDrawerPane"));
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
            EXPECT_EQ(drawer->leftPane()->view()->frame(), ui::Rect(0, 0, width, screenHeight()));
            EXPECT_TRUE(drawer->leftPane()->view()->transform().isIdentity());
        }
    }
}

TEST_F(DrawerLayoutTest, ARightEdgeSwipeOpensTheRightPaneUnlessTheLeftOneShows)
{
    // No pan on the dimmed page, which would take the left edge's touches as well.
    base::Value attributes = bothPanes();
    attributes["slidToClosePane"] = false;
    auto drawer = openDrawer(attributes);
    ASSERT_TRUE(drawer);
    dragBy({ screenWidth() - 2, 300 }, -200);
    settle();
    EXPECT_TRUE(drawer->rightPaneVisible());
    EXPECT_EQ(drawer->rightPane()->view()->frame(), ui::Rect(60, 0, 315, screenHeight()));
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
    auto drawer = openDrawer(attributes);
    ASSERT_TRUE(drawer);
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
        auto drawer = openDrawer(attributes);
        ASSERT_TRUE(drawer);
        fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "left" } }));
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
    auto drawer = openDrawer(bothPanes());
    ASSERT_TRUE(drawer);
    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "left" } }));
    settle();
    const auto& paneView = drawer->leftPane()->view();

    // To the right: the pane stays where it shows.
    auto script = finger();
    script.down(besideLeftPane(*drawer)).moveTo(besideLeftPane(*drawer) + ui::Point { 25, 0 }, 0.1, 5);
    EXPECT_TRUE(paneView->transform().isIdentity());
    script.up();
    settle();
    EXPECT_TRUE(drawer->leftPaneVisible());
    EXPECT_EQ(paneView->frame(), ui::Rect(0, 0, 315, screenHeight()));

    // Less than half out of sight: back in place.
    script.down(besideLeftPane(*drawer)).moveTo(besideLeftPane(*drawer) - ui::Point { 120, 0 }, 0.2, 10);
    EXPECT_NEAR(paneView->frame().x(), -120, 0.01);
    script.up();
    settle();
    EXPECT_TRUE(drawer->leftPaneVisible());
    EXPECT_EQ(paneView->frame(), ui::Rect(0, 0, 315, screenHeight()));

    // More than half: closed.
    dragBy(besideLeftPane(*drawer), -200);
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    EXPECT_FALSE(isShown(*drawer->leftPane(), *drawer));
    EXPECT_TRUE(paneView->transform().isIdentity());
    EXPECT_EQ(drawer->maskLayer()->alpha(), 0);
}

TEST_F(DrawerLayoutTest, OpenDrawerPaneActsFromTheLayoutsPageCloseDrawerPaneFromItsPanesToo)
{
    auto drawer = openDrawer(bothPanes());
    ASSERT_TRUE(drawer);
    auto leftPage = drawer->leftPane()->webView();
    ASSERT_TRUE(ready(leftPage));
    EXPECT_TRUE(shows(*leftPage, "page0.html"));

    call(*leftPage, kivCall("openDrawerPane", { { "type", "left" } }));
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());
    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "left" } }));
    settle();
    ASSERT_TRUE(drawer->leftPaneVisible());
    call(*leftPage, kivCall("closeDrawerPane"));
    settle();
    EXPECT_FALSE(drawer->leftPaneVisible());

    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "right" } }));
    settle();
    ASSERT_TRUE(drawer->rightPaneVisible());
    fromDrawer(*drawer, kivCall("closeDrawerPane"));
    settle();
    EXPECT_FALSE(drawer->rightPaneVisible());

    // The page of a plain window above reaches no drawer.
    fromDrawer(*drawer, kivCall("openDrawerPane", { { "type", "left" } }));
    settle();
    ASSERT_TRUE(drawer->leftPaneVisible());
    call(*root,
        kivCall("openWin",
            { { "name", "plain" }, { "url", "second.html" }, { "animation", { { "type", "none" } } } }));
    auto plain = top<XQWebViewController>();
    ASSERT_TRUE(plain && plain->ctrlName() == "plain");
    ASSERT_TRUE(ready(plain->webView()));
    call(*plain->webView(),
        kivCall("closeDrawerPane") + "; " + kivCall("openDrawerPane", { { "type", "right" } }));
    settle();
    EXPECT_TRUE(drawer->leftPaneVisible());
    EXPECT_FALSE(drawer->rightPaneVisible());
}

TEST_F(DrawerLayoutTest, OpenDrawerLayoutPushesALayoutWindowThroughTheWindowOperations)
{
    const auto& manager = XQWindowOperationManager::defaultManager();
    base::Value params = bothPanes();
    params["name"] = "drawer";
    call(*root, kivCall("openDrawerLayout", params));
    EXPECT_TRUE(manager->locked());
    m_clock.advance(XQWindowOpening::defaultTransitionSeconds + 0.1);
    window->layoutIfNeeded();
    EXPECT_FALSE(manager->locked());
    auto drawer = top<XQDrawerLayoutController>();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->ctrlName(), "drawer");
    EXPECT_EQ(drawer->ctrlType(), XQWindowKind::Window);
    ASSERT_NE(drawer->leftPane(), nullptr);
    ASSERT_NE(drawer->rightPane(), nullptr);
    ASSERT_TRUE(ready(drawer->webView()));
    ASSERT_TRUE(ready(drawer->leftPane()->webView()));
    EXPECT_TRUE(shows(*drawer->leftPane()->webView(), "page0.html"));

    // While the operations are locked the call waits for the unlock.
    manager->lock();
    call(*root,
        kivCall("openDrawerLayout",
            { { "name", "later" }, { "url", "index.html" }, { "animation", { { "type", "none" } } } }));
    EXPECT_EQ(container->viewControllers().size(), 2u);
    manager->unlock();
    window->layoutIfNeeded();
    auto later = top<XQDrawerLayoutController>();
    ASSERT_TRUE(later && later->ctrlName() == "later");

    // Relative pane addresses resolve against the page that opened the layout; a page that plays
    // a part by its fragment keeps it.
    base::Value relative = { { "name", "relative" }, { "url", "index.html#main" },
        { "leftPane", { { "name", "menu" }, { "url", "page0.html#left" } } } };
    call(*root, kivCall("openDrawerLayout", relative));
    m_clock.advance(XQWindowOpening::defaultTransitionSeconds + 0.1);
    auto second = top<XQDrawerLayoutController>();
    ASSERT_TRUE(second && second->ctrlName() == "relative");
    ASSERT_TRUE(ready(second->leftPane()->webView()));
    ASSERT_TRUE(ready(second->webView()));
    EXPECT_EQ(evaluate(*second->leftPane()->webView(), "location.hash"), "#left");
    EXPECT_EQ(evaluate(*second->webView(), "location.hash"), "#main");

    // A name is required, as for any window.
    call(*root, kivCall("openDrawerLayout", bothPanes()));
    EXPECT_FALSE(manager->locked());
    EXPECT_EQ(container->viewControllers().size(), 4u);
    EXPECT_EQ(top<XQDrawerLayoutController>(), second);
}

} // namespace
