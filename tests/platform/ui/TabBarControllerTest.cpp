/*
 * Checks how a tab bar controller moves between its children, by tap, in code and when its list
 * changes, and when its bar gives way to a pushed controller. The children log their lifecycle
 * calls, and `take()` hands over what was logged since the last call, so each comparison covers
 * one step and depends on the earlier ones having been drained. A recording delegate shows which
 * selections were put to it and which went through.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"

using namespace ui;
using xqtest::Log;

namespace {

class TabBarControllerTest : public xqtest::ControllerTest { };

// Refuses the controller titled "locked" and accepts the others. A refused tap shows up in `asked`
// but not in `selected`.
class Gatekeeper : public TabBarControllerDelegate {
public:
    bool shouldSelectViewController(TabBarController&, ViewController& controller) override
    {
        asked.push_back(controller.title());
        return controller.title() != "locked";
    }
    void didSelectViewController(TabBarController&, ViewController& controller) override
    {
        selected.push_back(controller.title());
    }
    std::vector<std::string> asked;
    std::vector<std::string> selected;
};

TEST_F(TabBarControllerTest, TapsAskTheDelegateAndSwitchTheShownController)
{
    auto first = make("A");
    auto second = make("B");
    auto locked = make("L");
    first->setTitle("first");
    second->setTitle("second");
    locked->setTitle("locked");
    auto tabs = TabBarController::create({ first, second, locked });
    auto gate = std::make_shared<Gatekeeper>();
    tabs->setDelegate(gate);
    window->setRootViewController(tabs);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    // All three children are attached, but only the selected one loads its view. B's `viewDidLoad`
    // comes with its first selection below.
    EXPECT_EQ(take(),
        (Log { "A.willMoveTo(parent)", "B.willMoveTo(parent)", "L.willMoveTo(parent)", "A.didMoveTo(parent)",
            "B.didMoveTo(parent)", "L.didMoveTo(parent)", "A.viewDidLoad", "A.willAppear", "A.didAppear" }));
    auto& bar = tabs->tabBar();
    ASSERT_EQ(bar->items().size(), 3u);
    EXPECT_EQ(bar->items()[1]->title(), "second");
    EXPECT_EQ(bar->selectedItem(), first->tabBarItem());
    EXPECT_EQ(first->tabBarController(), tabs);

    EXPECT_TRUE(tabs->tapTab(1));
    EXPECT_EQ(take(),
        (Log { "A.willDisappear", "B.viewDidLoad", "B.willAppear", "A.didDisappear", "B.didAppear" }));
    EXPECT_EQ(tabs->selectedViewController(), second);
    EXPECT_EQ(bar->selectedItem(), second->tabBarItem());
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->superview(), tabs->view());

    EXPECT_FALSE(tabs->tapTab(2)); // refused by the delegate
    EXPECT_FALSE(tabs->tapTab(7)); // no such tab
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // The tap on tab 7 is missing here: an index out of range is turned down before the delegate
    // is asked.
    EXPECT_EQ(gate->asked, (std::vector<std::string> { "second", "locked" }));
    EXPECT_EQ(gate->selected, (std::vector<std::string> { "second" }));

    // Selection in code does not ask the delegate.
    tabs->setSelectedIndex(2);
    EXPECT_EQ(tabs->selectedViewController(), locked);
    EXPECT_EQ(gate->asked.size(), 2u);
    // Drops the calls logged by the selection in code, so the next comparison holds only those of
    // the list changes.
    take();

    // A new list keeps the selected controller where it is kept, else the index.
    tabs->setViewControllers({ locked, first });
    // The selected controller moved from index 2 to 0 and the selection followed it.
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(second->parentViewController(), nullptr);
    tabs->setViewControllers({ first });
    EXPECT_EQ(tabs->selectedViewController(), first);
    // B was not on screen, so it leaves without appearance calls. L was, so its disappearance
    // falls between its two parent calls.
    EXPECT_EQ(take(),
        (Log { "B.willMoveTo(null)", "B.didMoveTo(null)", "L.willMoveTo(null)", "L.willDisappear",
            "A.willAppear", "L.didDisappear", "A.didAppear", "L.didMoveTo(null)" }));
    tabs->setViewControllers({});
    EXPECT_EQ(tabs->selectedIndex(), TabBarController::noSelection);
}

TEST_F(TabBarControllerTest, BarHidesUnderAPushedControllerThatAsks)
{
    auto home = make("H");
    auto navigation = NavigationController::create(home);
    auto tabs = TabBarController::create({ navigation, make("X") });
    window->setRootViewController(tabs);
    auto& bar = tabs->tabBar();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame(),
        Rect(0, window->bounds().height() - TabBar::defaultHeight, window->bounds().width(),
            TabBar::defaultHeight));
    // The visible bar reaches the nested controller as a bottom inset, through the navigation
    // controller between them.
    EXPECT_EQ(home->view()->safeAreaInsets().bottom, TabBar::defaultHeight);

    auto detail = make("D");
    detail->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(detail, false);
    EXPECT_TRUE(bar->isHidden());
    navigation->pushViewController(make("E"), false);
    // E does not ask for the bar to hide, but D is still beneath it in the stack, so the bar stays
    // away until both are popped.
    EXPECT_TRUE(bar->isHidden());
    navigation->popToRootViewController(false);
    EXPECT_FALSE(bar->isHidden());
}

} // namespace
