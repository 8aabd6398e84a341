/*
 * Checks how a navigation controller and its windows work together: finding a window by name,
 * letting the top window refuse the back button, and letting the visible window decide about the
 * status bar. A last test covers the values kept for a single controller and the chain of
 * presented controllers. The tests that go through the navigation controller's own hooks call
 * install() first; the others use the static functions directly.
 */
#include "XQEngine/windows/XQNavigationControllerExtension.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Names need not be unique: the lookup test relies on windows and panes that share one.
std::shared_ptr<XQWebViewController> named(const std::string& name)
{
    auto created = XQWebViewController::init();
    created->setCtrlName(name);
    return created;
}

// A layout window that refuses the back button while `refuse` is set.
class LayoutWindow : public XQWebViewController, public XQBackButtonHandler {
public:
    bool navigationShouldPopOnBackButton() override
    {
        ++asked;
        return !refuse;
    }
    bool refuse = true;
    // Lets a test tell a refusal from a handler that was never asked.
    int asked = 0;
};

class NavigationExtensionTest : public xqtest::ControllerTest { };

} // namespace

// The windows of the stack are compared first, and only then their panes, from the top window
// down. "bottom" is both the lowest window and a pane of layoutA, and the window wins; "pane" is
// in both layouts, and the one in layoutB wins because layoutB lies higher.
TEST_F(NavigationExtensionTest, GetWindowFindsWindowsBeforePanes)
{
    auto bottom = named("bottom");
    auto layoutA = named("layoutA");
    auto layoutB = named("layoutB");
    auto paneA = named("pane");
    auto paneB = named("pane");
    auto shared = named("bottom"); // a pane bearing the name of a window of the stack
    layoutA->addChildViewController(paneA);
    layoutA->addChildViewController(shared);
    layoutB->addChildViewController(paneB);
    auto navigation = ui::NavigationController::create();
    navigation->setViewControllers({ bottom, layoutA, layoutB }, false);

    struct Case {
        const char* name;
        base::Value lookup;
        std::shared_ptr<XQWebViewController> expected;
    };
    const std::vector<Case> cases = {
        { "an empty text", base::Value(""), nullptr },
        { "a number", base::Value(7), nullptr },
        { "a window", base::Value("layoutB"), layoutB },
        { "a window before a pane of its name", base::Value("bottom"), bottom },
        { "the pane of the highest layout window", base::Value("pane"), paneB },
        { "nobody", base::Value("missing"), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared by identity, because paneA and paneB could not be told apart by name.
        EXPECT_EQ(XQNavigationControllerExtension::getWindow(*navigation, c.lookup), c.expected);
    }
}

TEST_F(NavigationExtensionTest, TheTopWindowMayRefuseTheBackButton)
{
    XQNavigationControllerExtension::install();
    auto root = named("root");
    auto layout = std::make_shared<LayoutWindow>();
    auto navigation = ui::NavigationController::create(root);
    window->setRootViewController(navigation);
    navigation->pushViewController(layout, false);
    auto& bar = *navigation->navigationBar();
    ASSERT_EQ(bar.items().size(), 2u);
    auto dimmed = ui::View::create(ui::Rect(0, 0, 40, 40));
    // A refusal fades the bar's subviews back to full alpha; starting at 0.2 makes that visible.
    dimmed->setAlpha(0.2);
    bar.addSubview(dimmed);

    EXPECT_FALSE(
        ui::NavigationController::shouldPopItemOnBackButton()(*navigation, bar, *bar.items().back()));
    EXPECT_EQ(layout->asked, 1);
    EXPECT_EQ(navigation->topViewController(), layout);
    // Just past the end of the fade, with 0.02 seconds to spare.
    clock.advance(XQNavigationControllerExtension::backButtonRestoreDuration + 0.02);
    EXPECT_EQ(dimmed->alpha(), 1);

    layout->refuse = false;
    // False again, although the window now agrees: the controller makes the pop itself, so the bar
    // must not take the item as well. The top window is checked after the clock has moved on.
    EXPECT_FALSE(
        ui::NavigationController::shouldPopItemOnBackButton()(*navigation, bar, *bar.items().back()));
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
    // A pop already made by code leaves the bar an item more than the stack: the bar may take it.
    auto spare = ui::NavigationBar::create();
    // The stack holds only root by now, so two items put this bar one ahead. The answer is true,
    // and root stays because no further pop is made.
    spare->setItems({ ui::NavigationItem::create("a"), ui::NavigationItem::create("b") });
    EXPECT_TRUE(XQNavigationControllerExtension::navigationBarShouldPopItem(
        *navigation, *spare, *spare->items().back()));
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(NavigationExtensionTest, TheVisibleWindowDecidesTheStatusBar)
{
    XQNavigationControllerExtension::install();
    auto root = named("root");
    auto navigation = ui::NavigationController::create(root);
    window->setRootViewController(navigation);
    EXPECT_EQ(XQNavigationControllerExtension::childViewControllerForStatusBarHidden(*navigation), root);
    EXPECT_EQ(navigation->childViewControllerForStatusBarStyle(), root);
    EXPECT_EQ(navigation->childViewControllerForHomeIndicatorAutoHidden(), root);
    // Root's wish reaches the application because the navigation controller names root as the one
    // to ask.
    root->setStatusBarHidden(true, ui::StatusBarAnimation::None);
    clock.advance(0.1);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
}

TEST_F(NavigationExtensionTest, ControllerValuesAndPresentedChain)
{
    auto plain = ui::ViewController::create();
    // Neither enabled nor disabled: a plain controller has made no choice yet, which differs from
    // having it turned off. Setting false further down makes slidBackDisabled true.
    EXPECT_FALSE(XQViewControllerExtension::slidBackEnabled(*plain));
    EXPECT_FALSE(XQViewControllerExtension::slidBackDisabled(*plain));
    EXPECT_EQ(
        XQViewControllerExtension::slidBackType(*plain), XQViewControllerExtension::SlidBackType::Anywhere);
    XQViewControllerExtension::setSlidBackEnabled(*plain, true);
    XQViewControllerExtension::setSlidBackType(*plain, XQViewControllerExtension::SlidBackType::Edge);
    XQViewControllerExtension::setSupportRotate(*plain, true);
    EXPECT_TRUE(XQViewControllerExtension::slidBackEnabled(*plain));
    XQViewControllerExtension::setSlidBackEnabled(*plain, false);
    EXPECT_TRUE(XQViewControllerExtension::slidBackDisabled(*plain));
    EXPECT_EQ(XQViewControllerExtension::slidBackType(*plain), XQViewControllerExtension::SlidBackType::Edge);
    EXPECT_TRUE(XQViewControllerExtension::supportRotate(*plain));
    // A new controller starts afresh.
    plain.reset();
    auto fresh = ui::ViewController::create();
    EXPECT_FALSE(XQViewControllerExtension::supportRotate(*fresh));
    // Windows allow slide back from their creation.
    EXPECT_TRUE(XQViewControllerExtension::slidBackEnabled(*XQWebViewController::init()));

    auto a = ui::ViewController::create();
    auto b = ui::ViewController::create();
    window->setRootViewController(fresh);
    fresh->presentViewController(a, false);
    a->presentViewController(b, false);
    // The chain runs from fresh to a to b and is followed to its end. A controller that presents
    // nothing, like b, is its own answer.
    EXPECT_EQ(XQViewControllerExtension::xq_topPresentedViewController(*fresh), b);
    EXPECT_EQ(XQViewControllerExtension::xq_topPresentedViewController(*b), b);
}
