// The engine's navigation bar on a controller's view: the left row's rule (page buttons or the
// back button with the close button, never both), the title's place between the rows, the button
// sizes, hiding, and the background under the status bar.

#include "XQEngine/windows/XQButtonBarStackView.h"
#include "XQEngine/windows/XQCustomNavigationBarExtension.h"
#include "XQEngine/windows/XQNavigationBar.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "tests/XQEngine/windows/tabs/TabsTestSupport.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ui::Button> button(const std::string& title)
{
    auto made = ui::Button::create(ui::ButtonType::System);
    made->setTitle(title);
    made->sizeToFit();
    return made;
}

class NavigationBarTest : public xqtest::ControllerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tabstest::installEngineBundle(sandbox));
        controller = ui::ViewController::create();
        XQViewControllerExtension::setSupportCustomNavigationBar(*controller, true);
        bar = XQCustomNavigationBarExtension::xq_navigationBar(*controller);
        ASSERT_NE(bar, nullptr);
        window->setRootViewController(controller);
        window->layoutIfNeeded();
    }
    using Buttons = std::vector<std::shared_ptr<ui::Button>>;
    const Buttons& leftRow() const { return bar->contentView()->leftStackView()->barButtonItems(); }
    void layout()
    {
        bar->setNeedsLayout();
        bar->contentView()->setNeedsLayout();
        window->layoutIfNeeded();
    }

    void TearDown() override { XQEngineResource::resetForTesting(); }

    xqtest::SandboxScope sandbox;
    std::shared_ptr<ui::ViewController> controller;
    std::shared_ptr<XQNavigationBar> bar;
};

} // namespace

TEST_F(NavigationBarTest, MadeOnceAndOnlyForControllersThatAskForIt)
{
    EXPECT_EQ(XQCustomNavigationBarExtension::xq_navigationBar(*controller), bar);
    EXPECT_EQ(bar->superview(), controller->view());
    EXPECT_EQ(XQCustomNavigationBarExtension::xq_navigationBar(*ui::ViewController::create()), nullptr);
    // Below the status bar (20 points on the default phone), 45 high, full width.
    EXPECT_EQ(bar->frame(), ui::Rect(0, 20, 375, 45));
    // The background reaches up under the status bar; the hairline sits on the bottom edge.
    EXPECT_EQ(bar->barBackground()->frame(), ui::Rect(0, -20, 375, 65));
    EXPECT_EQ(bar->barBackground()->shadowView()->frame(), ui::Rect(0, 64.5, 375, 0.5));
    EXPECT_EQ(bar->contentView()->frame(), ui::Rect(8, 0, 359, 45));

    bar->setStatusBarAppearance(false);
    layout();
    EXPECT_EQ(bar->barBackground()->frame(), ui::Rect(0, 0, 375, 45));
}

TEST_F(NavigationBarTest, TheLeftRowShowsPageButtonsOrTheBackButtonNeverBoth)
{
    auto back = button("Back");
    auto close = button("X");
    bar->setBackBarButtonItem(back);
    EXPECT_EQ(leftRow(), (Buttons { back }));
    bar->setCloseBarButtonItem(close); // after the lone back button
    EXPECT_EQ(leftRow(), (Buttons { back, close }));
    bar->setCloseBarButtonItem(button("Y")); // two shown already: stored only
    EXPECT_EQ(leftRow(), (Buttons { back, close }));

    auto edit = button("Edit");
    bar->setLeftBarButtonItems({ edit }); // page buttons replace the navigation buttons
    EXPECT_EQ(leftRow(), (Buttons { edit }));
    auto otherBack = button("Home");
    bar->setBackBarButtonItem(otherBack); // stored, not shown while page buttons are
    EXPECT_EQ(leftRow(), (Buttons { edit }));
    bar->setLeftBarButtonItems({}); // the back button returns, without the close button
    EXPECT_EQ(leftRow(), (Buttons { otherBack }));

    bar->setHidesBackButton(true);
    EXPECT_TRUE(leftRow().empty());
    EXPECT_TRUE(bar->contentView()->leftStackView()->isHidden());
    bar->setHidesBackButton(false);
    EXPECT_EQ(leftRow(), (Buttons { otherBack }));
    EXPECT_FALSE(bar->contentView()->leftStackView()->isHidden());
}

TEST_F(NavigationBarTest, ButtonsAreAtLeastThirtyPointsAndAtMostTheBarsHeight)
{
    auto narrow = button("a");
    auto tall = button("T");
    tall->setFrame(ui::Rect(0, 0, 40, 80));
    auto right = button("More");
    bar->setLeftBarButtonItems({ narrow });
    bar->setRightBarButtonItems({ right, tall });
    layout();
    EXPECT_EQ(narrow->frame().width(), 30);
    EXPECT_EQ(narrow->frame().x(), 0);
    // The right row keeps its first button at the right edge; 8 points between buttons.
    auto rightRow = bar->contentView()->rightStackView();
    EXPECT_DOUBLE_EQ(right->frame().maxX(), rightRow->bounds().width());
    EXPECT_DOUBLE_EQ(tall->frame().maxX(), right->frame().x() - XQButtonBarStackView::spacing);
    EXPECT_LE(tall->frame().height(), 45);
}

TEST_F(NavigationBarTest, TheTitleIsCentredUnlessItDoesNotFit)
{
    bar->setTitle(std::string("Title"));
    layout();
    auto title = bar->contentView()->titleView();
    EXPECT_FALSE(title->isHidden());
    double width = bar->contentView()->bounds().width();
    EXPECT_NEAR(title->frame().x() + title->frame().width() / 2, width / 2, 0.5);

    // Too long for equal margins beside a wide right row: placed before the right row.
    bar->setRightBarButtonItems({ button("A wide button"), button("Another one") });
    bar->setLeftBarButtonItems({ button("L") });
    bar->setTitle(std::string("A title long enough to lean"));
    layout();
    double right = bar->contentView()->rightStackView()->frame().x();
    double left = bar->contentView()->leftStackView()->frame().maxX();
    if (title->frame().width() + left + (width - right) + 16 <= width)
        EXPECT_DOUBLE_EQ(title->frame().maxX(), right - 8);
    else
        EXPECT_DOUBLE_EQ(title->frame().x(), left + 8);

    bar->setTitle(std::nullopt);
    EXPECT_TRUE(title->isHidden());
}

TEST_F(NavigationBarTest, HidingMovesTheBarUpAndShowingBringsItBack)
{
    bar->setHidden(true);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_DOUBLE_EQ(bar->topConstraint()->constant(), -(45 + 20));
    bar->setHidden(false);
    EXPECT_DOUBLE_EQ(bar->topConstraint()->constant(), 0);

    // Animated: the bar stays visible while it slides up, then hides.
    bar->setHidden(true, true);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_DOUBLE_EQ(bar->topConstraint()->constant(), -65);
    clock.advance(ui::NavigationController::barHideShowDuration + 0.05);
    EXPECT_TRUE(bar->isHidden());
    bar->setHidden(false, true);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_DOUBLE_EQ(bar->topConstraint()->constant(), 0);

    bar->setHeight(60);
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar->frame().height(), 60);
}

TEST_F(NavigationBarTest, TheDefaultBackButtonNamesTheWindowBelowAndPops)
{
    auto below = ui::ViewController::create();
    below->setTitle("Home");
    auto navigation = ui::NavigationController::create();
    navigation->setViewControllers({ below });
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    navigation->pushViewController(controller, false);
    window->layoutIfNeeded();
    clock.advance(1);
    auto back = bar->backBarButtonItem();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleForState(ui::ControlStateNormal), "Home");
    ASSERT_NE(back->imageForState(ui::ControlStateNormal), nullptr);
    EXPECT_EQ(
        back->imageForState(ui::ControlStateNormal)->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(leftRow(), (Buttons { back }));

    back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    clock.advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}
