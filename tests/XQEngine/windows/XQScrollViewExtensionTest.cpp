/*
 * Checks when a horizontal scroll view leaves a pan to others, by playing touch sequences into a
 * window and reading whether the scroll view drags. The fixture lays out a non-bouncing view three
 * window widths wide, and panBegins plays one drag and reports its outcome, moving the clock on
 * afterwards. The application and the touch dispatcher are shared by the whole process, so they
 * are reset on both sides of a test.
 */
#include "XQEngine/windows/XQScrollViewExtension.h"

#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ui;

namespace {

// A horizontal pager of three 375-point pages that does not bounce.
class XQScrollViewExtensionTest : public testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        scrollView = ScrollView::create(window->bounds());
        scrollView->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
        scrollView->setContentSize({ window->bounds().size.width * 3, window->bounds().size.height });
        scrollView->setBounces(false);
        window->addSubview(scrollView);
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    // Whether the scroll view's own pan takes a drag by `dx` from the middle of the screen.
    bool panBegins(double dx)
    {
        bool began = false;
        double y = window->bounds().size.height / 2;
        TouchScript script(window);
        script.down({ 187, y }).moveTo({ 187 + dx, y }, 0.2, 10);
        // Read while the finger is still down, because lifting it ends the drag.
        began = scrollView->isDragging();
        script.up();
        // Whatever movement the release leaves behind runs out here, so the next drag starts from
        // rest.
        clock.advance(2);
        return began;
    }

    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scrollView;
};

} // namespace

TEST_F(XQScrollViewExtensionTest, FlaggedScrollViewsLeavePansAgainstTheirEndsToOthers)
{
    double width = window->bounds().size.width;
    EXPECT_FALSE(XQScrollViewExtension::shouldHookGestureDelegate(*scrollView));
    // Unflagged, a pan right at the first page still starts the scroll view's pan.
    EXPECT_TRUE(panBegins(100));

    XQScrollViewExtension::setShouldHookGestureDelegate(*scrollView, true);
    EXPECT_TRUE(XQScrollViewExtension::shouldHookGestureDelegate(*scrollView));
    struct Case {
        const char* what;
        double offset;
        double dx;
        bool begins;
    };
    // With a width of 375 the offset runs from 0 to 750, the content's 1125 less one page. A drag
    // to the right lowers the offset and has no room at 0; a drag to the left raises it and has
    // none at 750.
    const std::vector<Case> cases = {
        { "right at the first page", 0, 100, false },
        { "left at the first page", 0, -100, true },
        { "left at the last page", 2 * width, -100, false },
        { "right at the last page", 2 * width, 100, true },
        { "right in the middle", width, 100, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, since a drag that began has moved the content.
        scrollView->setContentOffset({ c.offset, 0 });
        EXPECT_EQ(panBegins(c.dx), c.begins);
    }

    // Bouncing views keep the platform's rule.
    scrollView->setBounces(true);
    // Back to the first page, where the flagged view refused this same drag while it did not
    // bounce.
    scrollView->setContentOffset({ 0, 0 });
    EXPECT_TRUE(panBegins(100));

    // Off again.
    scrollView->setBounces(false);
    XQScrollViewExtension::setShouldHookGestureDelegate(*scrollView, false);
    EXPECT_FALSE(XQScrollViewExtension::shouldHookGestureDelegate(*scrollView));
    EXPECT_TRUE(panBegins(100));
}
