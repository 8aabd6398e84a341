// Windows come and go through their own open and close animations: the widget controller turns
// the pushed window's openAnimation and the popped window's closeAnimation into the window push
// animator.

#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"

#include <gtest/gtest.h>

using ui::Rect;
using windowtest::WindowTest;

namespace {

constexpr double frame = 1.0 / 60;

Rect shown(const std::shared_ptr<XQWebViewController>& window)
{
    return window->view()->layer()->presentation().frame();
}

} // namespace

TEST_F(WindowTest, MoveInFromTopOpensAndClosesThroughTheTableFrames)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    root->startLoadWithCompletion([](bool, const auto&) {});
    showRoot(root);
    auto second = makeWindow("second",
        base::Value::parse(R"({"animation": {"type": "movein", "subType": "from_top", "duration": 300}})"));
    second->setAttribute({ { "url", pageURL("second.html") } });
    second->startLoadWithCompletion([](bool, const auto&) {});
    ASSERT_TRUE(second->openAnimation());

    Rect rootFrame = root->view()->frame(); // F of the opening, T of the closing
    auto container = root->view()->superview();
    ASSERT_NE(container, nullptr);
    widgetController->pushViewController(second, true);
    ASSERT_TRUE(widgetController->isTransitioning());
    Rect secondFrame = second->view()->frame(); // T of the opening

    // Opening: the new window drops in from above (y = -h) over the root window, which stays.
    EXPECT_EQ(shown(second),
        Rect(secondFrame.x(), -secondFrame.height(), secondFrame.width(), secondFrame.height()));
    EXPECT_EQ(shown(root), rootFrame);
    EXPECT_EQ(container->subviews().back(), second->view());
    clock.advance(0.25);
    EXPECT_GT(shown(second).y(), -secondFrame.height());
    EXPECT_LT(shown(second).y(), secondFrame.y());
    EXPECT_EQ(shown(root), rootFrame);
    // 300 ms is below the least length: the transition lasts 0.5 s.
    clock.advance(0.2);
    EXPECT_TRUE(widgetController->isTransitioning());
    clock.advance(0.05 + frame);
    EXPECT_FALSE(widgetController->isTransitioning());
    EXPECT_EQ(widgetController->topViewController(), second);
    EXPECT_EQ(shown(second), secondFrame);
    EXPECT_TRUE(second->viewDidAppear());

    // Closing with the rules of closeWin: the open animation reversed. The root window waits in
    // place under the closing window, which leaves upwards (y = -h).
    second->setCloseAnimation(second->closeAnimationForAnimation(std::nullopt));
    ASSERT_TRUE(second->closeAnimation());
    EXPECT_TRUE(second->closeAnimation()->reverse());
    EXPECT_EQ(second->closeAnimation()->type(), XQAnimation::Type::MoveIn);
    EXPECT_EQ(second->closeAnimation()->subtype(), XQAnimation::SubType::FromTop);
    widgetController->popViewController(true);
    ASSERT_TRUE(widgetController->isTransitioning());
    EXPECT_EQ(container->subviews().back(), second->view());
    EXPECT_EQ(shown(root), Rect(rootFrame.x(), 0, rootFrame.width(), rootFrame.height()));
    EXPECT_EQ(shown(second), secondFrame);
    clock.advance(0.25);
    EXPECT_LT(shown(second).y(), secondFrame.y());
    EXPECT_GT(shown(second).y(), -secondFrame.height());
    clock.advance(0.25 + frame);
    EXPECT_FALSE(widgetController->isTransitioning());
    EXPECT_EQ(widgetController->topViewController(), root);
    EXPECT_EQ(second->view()->frame(),
        Rect(secondFrame.x(), -secondFrame.height(), secondFrame.width(), secondFrame.height()));
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_EQ(root->view()->frame(), rootFrame);
}

TEST_F(WindowTest, AClosingCallsOwnTypeReplacesTheReversedOpenAnimation)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    root->startLoadWithCompletion([](bool, const auto&) {});
    showRoot(root);
    auto second = makeWindow("second",
        base::Value::parse(
            R"({"url": "", "animation": {"type": "movein", "subType": "from_top", "duration": 300}})"));
    second->setAttribute({ { "url", pageURL("second.html") } });
    second->startLoadWithCompletion([](bool, const auto&) {});
    widgetController->pushViewController(second, true);
    clock.advance(0.5 + frame);
    ASSERT_EQ(widgetController->topViewController(), second);

    // Closing by fade: a layer transition over the container, played forwards, that ends the pop
    // when it finishes.
    second->setCloseAnimation(second->closeAnimationForAnimation(base::Value::parse(R"({"type": "fade"})")));
    ASSERT_TRUE(second->closeAnimation());
    EXPECT_EQ(second->closeAnimation()->type(), XQAnimation::Type::Fade);
    EXPECT_FALSE(second->closeAnimation()->reverse());
    EXPECT_DOUBLE_EQ(second->closeAnimation()->duration(), 0.3);
    widgetController->popViewController(true);
    ASSERT_TRUE(widgetController->isTransitioning());
    clock.advance(0.3 + frame);
    EXPECT_FALSE(widgetController->isTransitioning());
    EXPECT_EQ(widgetController->topViewController(), root);

    // A window without an open animation pops with the platform's own slide.
    auto plain = makeWindow("plain", { { "url", pageURL("second.html") } });
    plain->startLoadWithCompletion([](bool, const auto&) {});
    EXPECT_FALSE(plain->openAnimation());
    EXPECT_FALSE(plain->closeAnimationForAnimation(std::nullopt));
}
