// The slide layout as pages open and work it: kiv.openSlidLayout builds it from its description
// and streams {"type", "event"} answers to the opening page's callback; drags released either side
// of half way, scales, sides, the drag's gate, and kiv.openSlidPane / closeSlidPane / lockSlidPane /
// unlockSlidPane. Real WebKit pages of a started engine, the manual clock.

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQSlidLayoutController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/View.h"
#include "tests/XQEngine/windows/panes/PaneLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Each test opens one or more slide layouts from the root page through open(), moves the slid pane
// by finger or kiv call, lets settle() run the animation out, and then compares the pane's
// transform with the answers the root page collected. Those answers go to the callback of the call
// that opened the layout, so events() reads them from the root page even when another page worked
// the layout. The expected numbers assume a 375-point wide screen.
class SlidLayoutTest : public panetest::PaneLayoutTest {
protected:
    void SetUp() override
    {
        panetest::PaneLayoutTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the fatal failure is
        // checked here before root, which may still be null, is dereferenced.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(installCallHelper(*root));
    }

    // The smallest description that builds both panes. With no name, type, edge or style, the
    // layout is called "slidLayout", both sides open and each edge is 60; tests add keys to their
    // own copy.
    static base::Value description()
    {
        return { { "fixedPane", { { "name", "fixed" }, { "url", "page0.html" } } },
            { "slidPane", { { "name", "slid" }, { "url", "page1.html" } } } };
    }
    // The root page opens the layout; the answers of its call are the layout's events.
    std::shared_ptr<XQSlidLayoutController> open(const base::Value& params)
    {
        // "slide" is the key under which the page keeps this call's answers; events() reads and
        // empties the same list.
        callKiv(*root, "slide", "openSlidLayout", params);
        runCalls(*root, "0");
        window->layoutIfNeeded();
        return top<XQSlidLayoutController>();
    }
    // The answers to the opening calls since the last look, as (type, event) texts.
    Events events()
    {
        runCalls(*root, "0"); // answers sent before now have reached the page
        // The page hands its list over as JSON text, and the empty array stands in when nothing
        // has been answered yet, so the result is a string in both cases.
        base::Value answers = evaluate(*root, "JSON.stringify(answers.slide || []); ");
        // Emptying the list makes each look report only what came after the previous one. A test
        // that skips a look finds the older events in its next one.
        evaluate(*root, "answers.slide = []; 0");
        Events result;
        base::Value list
            = answers.is_string() ? base::Value::parse(answers.get<std::string>()) : base::Value();
        // Checks here are EXPECTs because ASSERT cannot be used in a function that returns a
        // value; the early return below keeps the loop off anything but an array.
        EXPECT_TRUE(list.is_array()) << answers.dump();
        if (!list.is_array())
            return result;
        for (const auto& answer : list) {
            EXPECT_TRUE(answer["err"].is_null()) << answer.dump();
            const base::Value& ret = answer["ret"];
            EXPECT_TRUE(ret.is_object()) << answer.dump();
            if (ret.is_object())
                result.emplace_back(ret.value("type", std::string()), ret.value("event", std::string()));
        }
        return result;
    }
    // Horizontal translation of the slid pane: 0 when closed, positive when opened to the left
    // side, negative for the right. The layout must have its panes and the slid pane's view must
    // be loaded, as neither pointer is checked.
    static double offset(const XQSlidLayoutController& layout)
    {
        return layout.aboveCtrl()->viewIfLoaded()->transform().tx;
    }
    // The horizontal factor of the same transform, which is the pane's scale as long as it is not
    // rotated.
    static double scale(const XQSlidLayoutController& layout)
    {
        return layout.aboveCtrl()->viewIfLoaded()->transform().a;
    }
    // A point on the slid pane's page.
    static ui::Point onPage() { return { 100, 300 }; }
};

TEST_F(SlidLayoutTest, BuildsAFixedPaneBelowASlidPane)
{
    // An empty name is the default one.
    base::Value params = description();
    params["name"] = "";
    auto layout = open(params);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->ctrlName(), "slidLayout");
    EXPECT_EQ(layout->ctrlType(), XQWindowKind::Window);
    // The root window and the layout.
    EXPECT_EQ(container->viewControllers().size(), 2u);
    // No page of its own, also when a page opens a window of its name, which loads the top
    // window again in place.
    EXPECT_EQ(layout->webView(), nullptr);
    // The name matches the window already on top, so this call takes the reload path rather than
    // adding a window, and the layout must come through it without gaining a web view.
    call(*root, kivCall("openWin", { { "name", "slidLayout" }, { "url", "page2.html" } }));
    EXPECT_EQ(top<XQSlidLayoutController>(), layout);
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
    // Subviews run from back to front, so the mask lies over the fixed pane and under the slid
    // one.
    EXPECT_EQ(subviews[0], fixed->view());
    EXPECT_EQ(subviews[1], layout->fixedPaneCoverView());
    EXPECT_EQ(subviews[2], slid->view());
    EXPECT_EQ(slid->view()->frame(), layout->view()->bounds());
    // This cover belongs to the open state, where it takes the taps that close the pane; it stays
    // hidden while the slid pane's page is in use.
    EXPECT_TRUE(layout->slidPaneCoverView()->isHidden());
    ASSERT_TRUE(ready(slid->webView()));
    ASSERT_TRUE(ready(fixed->webView()));
    EXPECT_TRUE(shows(*slid->webView(), "page1.html"));
    EXPECT_TRUE(shows(*fixed->webView(), "page0.html"));
    // The slid pane decides the status bar while it covers the fixed one.
    EXPECT_EQ(layout->childViewControllerForStatusBarStyle(), slid);
    // Building the layout, and the openWin call above, report nothing; events start with the first
    // movement.
    EXPECT_TRUE(events().empty());
}

TEST_F(SlidLayoutTest, ADescriptionWithoutBothPanesBuildsNothing)
{
    struct Case {
        const char* name;
        base::Value params;
    };
    // Each case spoils one pane in a different way: missing, without a name, or not a dictionary.
    // One bad pane is enough to keep the good one from being built too.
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
        // The window itself still opens under the requested name; only its contents are left out.
        ASSERT_NE(layout, nullptr) << name;
        EXPECT_EQ(layout->ctrlName(), name);
        EXPECT_EQ(layout->aboveCtrl(), nullptr) << name;
        EXPECT_EQ(layout->belowCtrl(), nullptr) << name;
        EXPECT_TRUE(layout->view()->subviews().empty()) << name;
    }
}

TEST_F(SlidLayoutTest, ADragReleasedBeforeHalfTheOpenDistanceCloses)
{
    auto layout = open(description());
    ASSERT_TRUE(layout);
    // The literal offsets in this file, such as 315 and 157, follow from this width.
    ASSERT_EQ(screenWidth(), 375);
    // Open, the slid pane rests at 375 - 60 = 315; half of it, the remainder dropped, is 157.
    auto script = finger();
    // The finger stays down so the offset can be read before the release starts an animation. The
    // pane follows the finger exactly: 156 points of travel give an offset of 156.
    script.down(onPage()).moveTo(onPage() + ui::Point { 156, 0 }, 0.2, 10);
    EXPECT_EQ(offset(*layout), 156);
    script.up();
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_FALSE(layout->sideBarShowing());
    EXPECT_TRUE(layout->belowCtrl()->view()->isHidden());
    // The move took ten steps, yet "slide" is reported once for the whole drag, and the release
    // adds the outcome.
    EXPECT_EQ(events(), (Events { { "left", "slide" }, { "left", "close" } }));

    // One point more than before reaches the threshold of 157, so this release opens.
    dragBy(onPage(), 157);
    settle();
    EXPECT_EQ(offset(*layout), 315);
    EXPECT_TRUE(layout->sideBarShowing());
    EXPECT_FALSE(layout->slidPaneCoverView()->isHidden());
    // Being the last subview puts the cover in front of the page, so a touch on the visible strip,
    // x from 315 to 375, lands on it.
    EXPECT_EQ(layout->aboveCtrl()->view()->subviews().back(), layout->slidPaneCoverView());
    EXPECT_EQ(layout->childViewControllerForStatusBarStyle(), layout->belowCtrl());
    EXPECT_EQ(events(), (Events { { "left", "slide" }, { "left", "open" } }));

    // A tap on the uncovered strip of the slid pane closes.
    finger().tap({ 345, 300 });
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_FALSE(layout->sideBarShowing());
    EXPECT_TRUE(layout->slidPaneCoverView()->isHidden());
    // A close by tap has no "slide" before it, unlike one that ends a drag.
    EXPECT_EQ(events(), (Events { { "left", "close" } }));
}

TEST_F(SlidLayoutTest, DraggingLeftOpensTheRightSide)
{
    auto layout = open(description());
    ASSERT_TRUE(layout);
    dragBy({ 300, 300 }, -200);
    settle();
    // The mirror image of the left side: the pane moves 315 points the other way and leaves 60
    // points visible at the left of the screen.
    EXPECT_EQ(offset(*layout), 60 - 375);
    EXPECT_TRUE(layout->sideBarShowing());
    // Anchored at its right edge, the pane would keep that edge at x = 60 whatever scale it had.
    EXPECT_EQ(layout->aboveCtrl()->view()->layer()->anchorPoint().x, 1);
    EXPECT_EQ(events(), (Events { { "right", "slide" }, { "right", "open" } }));
    // Dragged back from open: the slide is reported again, then the close.
    dragBy({ 30, 300 }, 200);
    settle();
    // The finger took the pane from -315 to -115, which is less than 157 from closed, so the
    // release closes it.
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_EQ(events(), (Events { { "right", "slide" }, { "right", "close" } }));
}

TEST_F(SlidLayoutTest, TheSlidPaneShrinksWithTheDrag)
{
    base::Value params = description();
    params["slidPaneStyle"] = { { "leftScale", 0.8 } };
    auto layout = open(params);
    ASSERT_TRUE(layout);
    auto script = finger();
    script.down(onPage()).moveTo(onPage() + ui::Point { 315 / 2.0, 0 }, 0.2, 10);
    // The scale follows the share of the open distance covered: 157.5 of 315 is one half, so 1 -
    // 0.2 * 0.5 = 0.9.
    EXPECT_NEAR(scale(*layout), 0.9, 1e-6);
    // With the anchor on the left edge, shrinking does not move that edge, so the offset alone
    // says where the pane begins and 60 points stay visible at scale 0.8.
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
    // An edge inside "slidPaneStyle" wins over the one at the top level: 80 outside and 20 inside
    // give 20. An edge given in neither place is 60, and a missing "type" enables both sides like
    // "both".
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
        // Keys are replaced whole at the top level of the description, so a case's "slidPaneStyle"
        // arrives exactly as written.
        for (const auto& [key, value] : c.extra.items())
            params[key] = value;
        // Each case needs a name of its own, because opening a name that is already on the stack
        // returns the existing layout with its old settings.
        params["name"] = "layout" + std::to_string(index++);
        auto layout = open(params);
        ASSERT_TRUE(layout);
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
    ASSERT_TRUE(layout);
    dragBy({ 300, 300 }, -200);
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_FALSE(layout->sideBarShowing());
    // This look also empties the list, so the check at the end covers the openSlidPane call alone.
    for (const auto& [type, event] : events())
        EXPECT_NE(event, "slide") << type;
    // The disabled side is refused to kiv calls as well as to drags.
    call(*root, kivCall("openSlidPane", { { "type", "right" } }));
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(SlidLayoutTest, PagesOpenAndCloseALockedLayoutThatIgnoresDrags)
{
    auto layout = open(description());
    ASSERT_TRUE(layout);
    // The lock holds back the finger only; the kiv calls below still open and close the pane while
    // it is on.
    call(*root, kivCall("lockSlidPane"));
    dragBy(onPage(), 200);
    settle();
    EXPECT_EQ(offset(*layout), 0);
    EXPECT_TRUE(events().empty());

    // Without "type" openSlidPane changes nothing.
    call(*root, kivCall("openSlidPane"));
    settle();
    EXPECT_EQ(offset(*layout), 0);

    call(*root, kivCall("openSlidPane", { { "type", "left" } }));
    settle();
    EXPECT_EQ(offset(*layout), 315);
    // Opening by call reports "slide" and "open", the same pair as a drag.
    EXPECT_EQ(events(), (Events { { "left", "slide" }, { "left", "open" } }));
    // The pane's own page finds its layout by name as well; an empty name is the default one.
    auto slidPage = layout->aboveCtrl()->webView();
    // The pane's page loads on its own schedule, and kiv calls in it need its bridge.
    ASSERT_TRUE(ready(slidPage));
    call(*slidPage, kivCall("closeSlidPane", { { "name", "" } }));
    settle();
    EXPECT_EQ(offset(*layout), 0);
    // The slid page made the call, but the answer reaches the root page's callback, since that
    // page opened the layout.
    EXPECT_EQ(events(), (Events { { "left", "close" } }));

    call(*slidPage, kivCall("unlockSlidPane", { { "name", "slidLayout" } }));
    // 200 points is past 157, so reaching 315 shows that the lock is gone.
    dragBy(onPage(), 200);
    settle();
    EXPECT_EQ(offset(*layout), 315);
    // A layout of another name is not there.
    call(*root, kivCall("closeSlidPane", { { "name", "other" } }));
    settle();
    EXPECT_EQ(offset(*layout), 315);
}

TEST_F(SlidLayoutTest, OpeningALayoutOfTheSameNameAgainBringsItToTheTop)
{
    auto layout = open(description());
    ASSERT_TRUE(layout);
    auto slid = layout->aboveCtrl();
    call(*root,
        kivCall("openWin",
            { { "name", "other" }, { "url", "second.html" }, { "animation", { { "type", "none" } } } }));
    // The root window, the layout and "other", which now hides the layout from top().
    ASSERT_EQ(container->viewControllers().size(), 3u);
    EXPECT_NE(top<XQSlidLayoutController>(), layout);
    auto again = open(description());
    EXPECT_EQ(again, layout);
    // The same slid pane shows that the second description was not used to rebuild the layout, and
    // the unchanged count below that no window was added or dropped.
    EXPECT_EQ(again->aboveCtrl(), slid);
    EXPECT_EQ(container->viewControllers().size(), 3u);
}

TEST_F(SlidLayoutTest, ViewsThatTakeTheirOwnDragsKeepTheSlidPaneStill)
{
    auto layout = open(description());
    ASSERT_TRUE(layout);
    auto page = layout->aboveCtrl()->webView();
    ASSERT_NE(page, nullptr);
    // The two views leave a gap between y = 300 and y = 400, where the last drag of this test
    // starts on the plain page.
    auto marked = ui::View::create({ 20, 200, 200, 100 });
    XQViewLayout::setDisableSlidPaneTransition(*marked, true);
    auto panning = ui::View::create({ 20, 400, 200, 100 });
    panning->addGestureRecognizer(ui::PanGestureRecognizer::create());
    page->addSubview(marked);
    page->addSubview(panning);
    window->layoutIfNeeded();
    for (const auto& view : { marked, panning }) {
        // From 60 points left of the centre, x = 60, the finger travels to x = 210 and so stays
        // within the view, which spans 20 to 220.
        dragBy(ui::TouchScript::centerOf(*view) - ui::Point { 60, 0 }, 150);
        settle();
        EXPECT_EQ(offset(*layout), 0);
    }
    // This is the telling check: 150 points is short of 157, so a pane that had moved would be
    // back at 0 after settle(), but it would have reported a "slide".
    EXPECT_TRUE(events().empty());
    // Beside them the page drags as usual.
    dragBy({ 60, 350 }, 200);
    settle();
    EXPECT_EQ(offset(*layout), 315);
}

TEST_F(SlidLayoutTest, ASwipeOfThePageKeepsTheDragOfItsDirection)
{
    auto layout = open(description());
    ASSERT_TRUE(layout);
    auto page = layout->aboveCtrl()->webView();
    // Full width and 200 points high from y = 200, so both drags at y = 300 start on this view and
    // differ only in direction.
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
    ASSERT_TRUE(layout && layout->widget());
    const std::string folder = layout->widget()->folderPath();
    EXPECT_EQ(layout->fixedPaneLeftMaskBg(), folder + "/res/mask.png");
    EXPECT_EQ(layout->fixedPaneRightBg(), folder + "/res/right.png");
    // A key left out of the style keeps the default background.
    EXPECT_EQ(layout->fixedPaneLeftBg(), XQSlidLayoutController::defaultMaskBackground);
}

TEST_F(SlidLayoutTest, TheMaskFadesOverTheFixedPane)
{
    base::Value params = description();
    // "leftEdge" here belongs to the fixed pane and is how far it sits to the left while closed,
    // 30 points; it does not change the slid pane's 60-point strip. Turning "rightMask" off leaves
    // the right mask background empty.
    params["fixedPaneStyle"] = { { "leftMaskBg", "rgba(0,0,0,0.5)" }, { "leftBg", "#ff0000" },
        { "leftEdge", 30 }, { "rightMask", false } };
    auto layout = open(params);
    ASSERT_TRUE(layout);
    const auto& cover = layout->fixedPaneCoverView();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(layout->fixedPaneLeftMaskBg(), "rgba(0,0,0,0.5)");
    EXPECT_EQ(layout->fixedPaneRightMaskBg(), "");
    auto script = finger();
    script.down(onPage()).moveTo(onPage() + ui::Point { 315 / 2.0, 0 }, 0.2, 10);
    // Half way: half the mask, the fixed pane moved half of its 30 points back.
    EXPECT_NEAR(cover->alpha(), 0.5, 1e-6);
    // The pane starts the drag at 30 / 375 * -315 = -25.2 and gains 0.08 points for each point of
    // the slid pane: 157.5 * 0.08 = 12.6, giving -12.6. At the full 315 points it arrives at 0.
    EXPECT_NEAR(
        layout->belowCtrl()->view()->transform().tx, 30 / 375.0 * (60 - 375) + 157.5 * 30 / 375, 1e-4);
    ASSERT_TRUE(layout->view()->backgroundColor());
    EXPECT_EQ(*layout->view()->backgroundColor(), ui::Color(1, 0, 0, 1));
    script.up();
    settle();
    // Fully open, the fixed pane is uncovered and in its normal place.
    EXPECT_EQ(cover->alpha(), 0);
    EXPECT_EQ(layout->belowCtrl()->view()->transform().tx, 0);
    call(*root, kivCall("closeSlidPane"));
    settle();
    // Closed again, the mask is back at full strength and the pane rests at the whole -30.
    EXPECT_EQ(cover->alpha(), 1);
    EXPECT_EQ(layout->belowCtrl()->view()->transform().tx, -30);
}

} // namespace
