// The slide layout: building from its description, drags released either side of half way with
// the stream of {"type", "event"} answers to the opening call, scales, sides, locking, the drag's
// gate and the pages' pane calls. Real WebKit pages, the manual clock.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/windows/XQPaneLayoutOperations.h"
#include "XQEngine/windows/XQSlidLayoutController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/View.h"
#include "tests/XQEngine/windows/panes/PaneLayoutTestSupport.h"
#include "tests/support/RecordingPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Direction = XQSlidLayoutController::Direction;

class SlidLayoutTest : public panetest::PaneLayoutTest {
protected:
    void SetUp() override
    {
        panetest::PaneLayoutTest::SetUp();
        if (IsSkipped())
            return;
        root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
        root->startLoad();
        showRoot(root);
        opener = xqtest::RecordingPage::create(widget);
    }

    base::Value description() const
    {
        return { { "fixedPane", { { "name", "fixed" }, { "url", pageURL("page0.html") } } },
            { "slidPane", { { "name", "slid" }, { "url", pageURL("page1.html") } } } };
    }
    // Opens the layout as a page's openSlidLayout call does; its answers go to `opener`.
    std::shared_ptr<XQSlidLayoutController> open(base::Value params)
    {
        auto layout
            = XQPaneLayoutOperations::openSlidLayout(root, windowtest::callFrom(opener, std::move(params)));
        window->layoutIfNeeded();
        return layout;
    }
    // The answers since the last call, as (type, event) texts.
    std::vector<std::pair<std::string, std::string>> events()
    {
        std::vector<std::pair<std::string, std::string>> result;
        for (const auto& answer : opener->answers()) {
            EXPECT_FALSE(answer.final);
            base::Value value = answer.ret.value_or(base::Value::object());
            EXPECT_TRUE(value.is_object());
            if (value.is_object())
                result.emplace_back(value.value("type", std::string()), value.value("event", std::string()));
        }
        opener->answers().clear();
        return result;
    }
    static double offset(const XQSlidLayoutController& layout)
    {
        return layout.aboveCtrl()->viewIfLoaded()->transform().tx;
    }
    static double scale(const XQSlidLayoutController& layout)
    {
        return layout.aboveCtrl()->viewIfLoaded()->transform().a;
    }
    // A point on the slid pane's page.
    static ui::Point onPage() { return { 100, 300 }; }

    std::shared_ptr<XQWebViewController> root;
    std::shared_ptr<xqtest::RecordingPage> opener;
};

using Events = std::vector<std::pair<std::string, std::string>>;

TEST_F(SlidLayoutTest, BuildsAFixedPaneBelowASlidPane)
{
    auto layout = open(description());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(widgetController->topViewController(), layout);
    EXPECT_EQ(layout->ctrlName(), "slidLayout");
    // No page of its own.
    EXPECT_EQ(layout->webView(), nullptr);
    layout->startLoad();
    EXPECT_EQ(layout->webView(), nullptr);

    const auto& slid = layout->aboveCtrl();
    const auto& fixed = layout->belowCtrl();
    ASSERT_TRUE(slid && fixed);
    EXPECT_EQ(slid->ctrlType(), XQWindowKind::LayoutPane);
    EXPECT_EQ(slid->ctrlName(), "slid");
    EXPECT_EQ(fixed->ctrlName(), "fixed");
    EXPECT_EQ(slid->parentViewController(), layout);
    const auto& subviews = layout->view()->subviews();
    ASSERT_EQ(subviews.size(), 3u);
    EXPECT_EQ(subviews[0], fixed->view());
    EXPECT_EQ(subviews[1], layout->fixedPaneCoverView());
    EXPECT_EQ(subviews[2], slid->view());
    EXPECT_EQ(slid->view()->frame(), layout->view()->bounds());
    EXPECT_TRUE(layout->slidPaneCoverView()->isHidden());
    ASSERT_TRUE(loaded(*slid->webView()));
    ASSERT_TRUE(loaded(*fixed->webView()));
    EXPECT_EQ(slid->webView()->url(), pageURL("page1.html"));
    // The slid pane decides the status bar while it covers the fixed one.
    EXPECT_EQ(layout->childViewControllerForStatusBarStyle(), slid);
    EXPECT_TRUE(events().empty());
}

TEST_F(SlidLayoutTest, ADescriptionWithoutBothPanesBuildsNothing)
{
    struct Case {
        const char* name;
        base::Value params;
    };
    base::Value noFixed = description();
    noFixed.erase("fixedPane");
    base::Value slidUnnamed = description();
    slidUnnamed["slidPane"]["name"] = "";
    base::Value fixedNotADictionary = description();
    fixedNotADictionary["fixedPane"] = "fixed";
    const Case cases[] = { { "one", noFixed }, { "two", slidUnnamed }, { "three", fixedNotADictionary } };
    for (const auto& [name, params] : cases) {
        base::Value named = params;
        named["name"] = name;
        auto layout = open(named);
        ASSERT_NE(layout, nullptr) << name;
        EXPECT_EQ(layout->aboveCtrl(), nullptr) << name;
        EXPECT_EQ(layout->belowCtrl(), nullptr) << name;
        EXPECT_TRUE(layout->view()->subviews().empty()) << name;
    }
}

TEST_F(SlidLayoutTest, ADragReleasedBeforeHalfTheOpenDistanceCloses)
{
    auto layout = open(description());
    ASSERT_EQ(screenWidth(), 375);
    // Open, the slid pane rests at 375 - 60 = 315; half of it, the remainder dropped, is 157.
    auto script = finger();
    script.down(onPage()).moveTo(onPage() + ui::Point { 156, 0 }, 0.2, 10);
    EXPECT_EQ(offset(*layout), 156);
    script.up();
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_FALSE(layout->sideBarShowing());
    EXPECT_TRUE(layout->belowCtrl()->view()->isHidden());
    EXPECT_EQ(events(), (Events { { "left", "slide" }, { "left", "close" } }));

    dragBy(onPage(), 157);
    settle();
    EXPECT_EQ(offset(*layout), 315);
    EXPECT_TRUE(layout->sideBarShowing());
    EXPECT_FALSE(layout->slidPaneCoverView()->isHidden());
    EXPECT_EQ(layout->aboveCtrl()->view()->subviews().back(), layout->slidPaneCoverView());
    EXPECT_EQ(layout->childViewControllerForStatusBarStyle(), layout->belowCtrl());
    EXPECT_EQ(events(), (Events { { "left", "slide" }, { "left", "open" } }));

    // A tap on the uncovered strip of the slid pane closes.
    finger().tap({ 345, 300 });
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_FALSE(layout->sideBarShowing());
    EXPECT_TRUE(layout->slidPaneCoverView()->isHidden());
    EXPECT_EQ(events(), (Events { { "left", "close" } }));
}

TEST_F(SlidLayoutTest, DraggingLeftOpensTheRightSide)
{
    auto layout = open(description());
    dragBy({ 300, 300 }, -200);
    settle();
    EXPECT_EQ(offset(*layout), 60 - 375);
    EXPECT_TRUE(layout->sideBarShowing());
    EXPECT_EQ(layout->aboveCtrl()->view()->layer()->anchorPoint().x, 1);
    EXPECT_EQ(events(), (Events { { "right", "slide" }, { "right", "open" } }));
    // Dragged back from open: the slide is reported again, then the close.
    dragBy({ 30, 300 }, 200);
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_EQ(events(), (Events { { "right", "slide" }, { "right", "close" } }));
}

TEST_F(SlidLayoutTest, TheSlidPaneShrinksWithTheDrag)
{
    base::Value params = description();
    params["slidPaneStyle"] = { { "leftScale", 0.8 } };
    auto layout = open(params);
    auto script = finger();
    script.down(onPage()).moveTo(onPage() + ui::Point { 315 / 2.0, 0 }, 0.2, 10);
    EXPECT_NEAR(scale(*layout), 0.9, 1e-6);
    EXPECT_EQ(layout->aboveCtrl()->view()->layer()->anchorPoint().x, 0);
    script.up();
    settle();
    EXPECT_NEAR(scale(*layout), 0.8, 1e-6);
    EXPECT_EQ(offset(*layout), 315);
}

TEST_F(SlidLayoutTest, EdgesAndSidesComeFromTheDescription)
{
    struct Case {
        base::Value extra;
        int32_t leftEdge, rightEdge;
        bool leftEnabled, rightEnabled;
    };
    const Case cases[] = {
        { base::Value::object(), 60, 60, true, true },
        { { { "leftEdge", 80 }, { "rightEdge", 90 } }, 80, 90, true, true },
        { { { "leftEdge", 80 }, { "slidPaneStyle", { { "leftEdge", 20 } } } }, 20, 60, true, true },
        // A negative edge of an enabled side counts as 60; a disabled side keeps it.
        { { { "slidPaneStyle", { { "leftEdge", -5 }, { "rightEdge", -5 } } }, { "type", "left" } }, 60, -5,
            true, false },
        { { { "type", "right" } }, 60, 60, false, true },
        { { { "type", "both" } }, 60, 60, true, true },
    };
    int index = 0;
    for (const auto& c : cases) {
        base::Value params = description();
        for (const auto& [key, value] : c.extra.items())
            params[key] = value;
        params["name"] = "layout" + std::to_string(index++);
        auto layout = open(params);
        const auto& pane = layout->slidPane();
        EXPECT_EQ(pane.leftEdge, c.leftEdge) << c.extra.dump();
        EXPECT_EQ(pane.rightEdge, c.rightEdge) << c.extra.dump();
        EXPECT_EQ(pane.leftEnabled, c.leftEnabled) << c.extra.dump();
        EXPECT_EQ(pane.rightEnabled, c.rightEnabled) << c.extra.dump();
    }
}

TEST_F(SlidLayoutTest, ALeftOnlyLayoutDoesNotOpenToTheRight)
{
    base::Value params = description();
    params["type"] = "left";
    auto layout = open(params);
    dragBy({ 300, 300 }, -200);
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_FALSE(layout->sideBarShowing());
    for (const auto& [type, event] : events())
        EXPECT_NE(event, "slide") << type;
    EXPECT_TRUE(XQPaneLayoutOperations::openSlidPane(root, { { "type", "right" } }));
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(SlidLayoutTest, PagesOpenAndCloseALockedLayoutThatIgnoresDrags)
{
    auto layout = open(description());
    EXPECT_TRUE(XQPaneLayoutOperations::setSlidPaneLocked(root, base::Value::object(), true));
    dragBy(onPage(), 200);
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_TRUE(events().empty());

    // Without "type" openSlidPane changes nothing.
    EXPECT_TRUE(XQPaneLayoutOperations::openSlidPane(root, base::Value::object()));
    settle();
    EXPECT_EQ(offset(*layout), 0);

    EXPECT_TRUE(XQPaneLayoutOperations::openSlidPane(root, { { "type", "left" } }));
    settle();
    EXPECT_EQ(offset(*layout), 315);
    EXPECT_EQ(events(), (Events { { "left", "slide" }, { "left", "open" } }));
    EXPECT_TRUE(XQPaneLayoutOperations::closeSlidPane(root, { { "name", "slidLayout" } }));
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_EQ(events(), (Events { { "left", "close" } }));

    EXPECT_TRUE(XQPaneLayoutOperations::setSlidPaneLocked(root, base::Value::object(), false));
    dragBy(onPage(), 200);
    settle();
    EXPECT_EQ(offset(*layout), 315);
    // A layout of another name is not there.
    EXPECT_FALSE(XQPaneLayoutOperations::closeSlidPane(root, { { "name", "other" } }));
}

TEST_F(SlidLayoutTest, OpeningALayoutOfTheSameNameAgainBringsItToTheTop)
{
    auto layout = open(description());
    auto slid = layout->aboveCtrl();
    auto other = makeWindow("other", { { "url", pageURL("second.html") } });
    widgetController->pushViewController(other, false);
    window->layoutIfNeeded();
    auto again = open(description());
    EXPECT_EQ(again, layout);
    EXPECT_EQ(again->aboveCtrl(), slid);
    EXPECT_EQ(widgetController->topViewController(), layout);
    EXPECT_EQ(widgetController->viewControllers().size(), 3u);
}

TEST_F(SlidLayoutTest, ViewsThatTakeTheirOwnDragsKeepTheSlidPaneStill)
{
    auto layout = open(description());
    auto page = layout->aboveCtrl()->webView();
    ASSERT_NE(page, nullptr);
    auto marked = ui::View::create({ 20, 200, 200, 100 });
    XQViewLayout::setDisableSlidPaneTransition(*marked, true);
    auto panning = ui::View::create({ 20, 400, 200, 100 });
    panning->addGestureRecognizer(ui::PanGestureRecognizer::create());
    page->addSubview(marked);
    page->addSubview(panning);
    window->layoutIfNeeded();
    for (const auto& view : { marked, panning }) {
        dragBy(ui::TouchScript::centerOf(*view) - ui::Point { 60, 0 }, 150);
        settle();
        EXPECT_EQ(offset(*layout), 0);
    }
    EXPECT_TRUE(events().empty());
    // Beside them the page drags as usual.
    dragBy({ 60, 350 }, 200);
    settle();
    EXPECT_EQ(offset(*layout), 315);
}

TEST_F(SlidLayoutTest, ASwipeOfThePageKeepsTheDragOfItsDirection)
{
    auto layout = open(description());
    auto page = layout->aboveCtrl()->webView();
    auto swiping = ui::View::create({ 0, 200, 375, 200 });
    auto swipe = ui::SwipeGestureRecognizer::create();
    swipe->setDirection(ui::SwipeDirectionLeft);
    swiping->addGestureRecognizer(swipe);
    page->addSubview(swiping);
    window->layoutIfNeeded();
    // A leftward drag is the page's swipe; a rightward one slides the pane.
    dragBy({ 300, 300 }, -200);
    settle();
    EXPECT_EQ(offset(*layout), 0);
    dragBy({ 60, 300 }, 200);
    settle();
    EXPECT_EQ(offset(*layout), 315);
}

TEST_F(SlidLayoutTest, MaskBackgroundsThatAreNoColourArePathsOfTheWidget)
{
    base::Value params = description();
    params["fixedPaneStyle"] = { { "leftMaskBg", "res/mask.png" }, { "rightBg", "widget://res/right.png" } };
    auto layout = open(params);
    EXPECT_EQ(layout->fixedPaneLeftMaskBg(), folder.file("res/mask.png"));
    EXPECT_EQ(layout->fixedPaneRightBg(), folder.file("res/right.png"));
    EXPECT_EQ(layout->fixedPaneLeftBg(), XQSlidLayoutController::defaultMaskBackground);
}

TEST_F(SlidLayoutTest, TheMaskFadesOverTheFixedPane)
{
    base::Value params = description();
    params["fixedPaneStyle"] = { { "leftMaskBg", "rgba(0,0,0,0.5)" }, { "leftBg", "#ff0000" },
        { "leftEdge", 30 }, { "rightMask", false } };
    auto layout = open(params);
    const auto& cover = layout->fixedPaneCoverView();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(layout->fixedPaneLeftMaskBg(), "rgba(0,0,0,0.5)");
    EXPECT_EQ(layout->fixedPaneRightMaskBg(), "");
    auto script = finger();
    script.down(onPage()).moveTo(onPage() + ui::Point { 315 / 2.0, 0 }, 0.2, 10);
    // Half way: half the mask, the fixed pane moved half of its 30 points back.
    EXPECT_NEAR(cover->alpha(), 0.5, 1e-6);
    EXPECT_NEAR(
        layout->belowCtrl()->view()->transform().tx, 30 / 375.0 * (60 - 375) + 157.5 * 30 / 375, 1e-4);
    ASSERT_TRUE(layout->view()->backgroundColor());
    EXPECT_EQ(*layout->view()->backgroundColor(), ui::Color(1, 0, 0, 1));
    script.up();
    settle();
    EXPECT_EQ(cover->alpha(), 0);
    EXPECT_EQ(layout->belowCtrl()->view()->transform().tx, 0);
    layout->setSlidLayoutActiveSide(base::Value());
    settle();
    EXPECT_EQ(cover->alpha(), 1);
    EXPECT_EQ(layout->belowCtrl()->view()->transform().tx, -30);
}

} // namespace
