/*
 * Takes one live page container through the life of its event listener. Scroll offsets set on the
 * container's scroll view flow into the listener, whose remembered offset and size show whether
 * the bottom event fired. Swipe registrations then add recognizers to the container or its scroll
 * view, and removing the event or releasing the listener takes them off again.
 */
#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/web/WebView.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <algorithm>

// A real page container: it gets its listener from the factory, and the listener follows the
// container's own scroll-view model.
TEST(PageContainerEvents, ContainerListenerFollowsTheScrollModel)
{
    if (!web::WebView::isAvailable())
        GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
    xqtest::SandboxScope sandbox;
    ui::Application::shared().resetForTesting();
    xqtest::ManualClock clock;
    clock.advance(5);
    auto page = KIVWebView::initWithFrame(ui::Rect(0, 0, 375, 600));
    auto listener = std::dynamic_pointer_cast<XQEventListener>(page->eventListener());
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->webView().get(), static_cast<XQWebViewSupportLayer*>(page.get()));

    listener->addEventListener("scrolltobottom", { { "threshold", 10 } }, 3);
    auto scroll = page->scrollView();
    ASSERT_NE(scroll, nullptr);
    scroll->setContentSize({ 375, 1600 });
    scroll->setContentOffset({ 0, 500 });
    // With 1600 points of content in a 600-point view the end lies at offset 1000. At 500 the
    // event does not fire, so the remembered size is still 0; at 995 just 5 points are left,
    // within the threshold of 10.
    EXPECT_EQ(listener->lastContentOffset().y, 500);
    EXPECT_EQ(listener->lastContentSize().height, 0);
    scroll->setContentOffset({ 0, 995 });
    EXPECT_EQ(listener->lastContentSize().height, 1600); // fired at the end

    // Swipes: left and right on the container, up and down on its scroll view, once each.
    auto count = [](const ui::View& view, const std::shared_ptr<ui::SwipeGestureRecognizer>& recognizer) {
        const auto& all = view.gestureRecognizers();
        return std::count(all.begin(), all.end(), recognizer);
    };
    listener->addEventListener("swipeLeft", base::Value::object(), 4);
    listener->addEventListener("swipeleft", base::Value::object(), 5);
    listener->addEventListener("swipeup", base::Value::object(), 6);
    auto left = listener->swipeRecognizer("swipeleft");
    auto up = listener->swipeRecognizer("swipeup");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(left->direction(), ui::SwipeDirectionLeft);
    // Two registrations of one swipe share a single recognizer.
    EXPECT_EQ(count(*page, left), 1);
    EXPECT_EQ(count(*scroll, up), 1);
    listener->removeEventListener("swipeleft");
    EXPECT_EQ(count(*page, left), 0);
    EXPECT_EQ(listener->swipeRecognizer("swipeleft"), nullptr);
    listener->addEventListener("swipeleft", base::Value::object(), 7);
    EXPECT_EQ(count(*page, listener->swipeRecognizer("swipeleft")), 1);

    // A released listener takes its recognisers away.
    left = listener->swipeRecognizer("swipeleft");
    // The test's own reference has to go first, or the listener would outlive the page's release
    // of it. The recognizers stay held here so that they can still be looked up.
    listener.reset();
    page->restorePageState();
    EXPECT_EQ(count(*page, left), 0);
    EXPECT_EQ(count(*scroll, up), 0);
    page->dispose();
}
