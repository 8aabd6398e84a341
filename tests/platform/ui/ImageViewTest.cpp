/*
 * Checks where an ImageView puts its image for each content mode, and which image it displays
 * while highlighted or animating. The animation test moves a manual clock by hand and reads
 * displayedImage after each step, so no real time passes.
 */
#include "platform/ui/ImageView.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

TEST(ImageViewTest, ContentModesPlaceTheImageInTheBounds)
{
    auto view = ImageView::create(Image::create(100, 50));
    view->setFrame({ 0, 0, 200, 200 });
    struct Case {
        ContentMode mode;
        Rect expected;
    };
    // The image is 100 x 50 in bounds of 200 x 200. Fit takes the smaller ratio, min(2, 4) = 2,
    // giving 200 x 100 with (200 - 100) / 2 = 50 above. Fill takes 4, giving 400 x 200 starting at
    // (200 - 400) / 2 = -100. The modes from Center on keep the image's size and only place it.
    const Case cases[] = {
        { ContentMode::ScaleToFill, { 0, 0, 200, 200 } },
        { ContentMode::ScaleAspectFit, { 0, 50, 200, 100 } },
        { ContentMode::ScaleAspectFill, { -100, 0, 400, 200 } },
        { ContentMode::Center, { 50, 75, 100, 50 } },
        { ContentMode::Top, { 50, 0, 100, 50 } },
        { ContentMode::Bottom, { 50, 150, 100, 50 } },
        { ContentMode::Left, { 0, 75, 100, 50 } },
        { ContentMode::Right, { 100, 75, 100, 50 } },
        { ContentMode::TopLeft, { 0, 0, 100, 50 } },
        { ContentMode::TopRight, { 100, 0, 100, 50 } },
        { ContentMode::BottomLeft, { 0, 150, 100, 50 } },
        { ContentMode::BottomRight, { 100, 150, 100, 50 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        view->setContentMode(c.mode);
        EXPECT_EQ(view->imageRectForBounds(view->bounds()), c.expected);
    }
    // The fitting size is the image's own, even when an empty size is offered.
    EXPECT_EQ(view->sizeThatFits({}), (Size { 100, 50 }));
    view->setImage(nullptr);
    EXPECT_TRUE(view->imageRectForBounds(view->bounds()).isEmpty());
}

TEST(ImageViewTest, AnimationsStepOnTheClock)
{
    xqtest::ManualClock clock;
    auto plain = Image::create(10, 10);
    auto lit = Image::create(10, 10);
    auto a = Image::create(10, 10);
    auto b = Image::create(10, 10);
    auto c = Image::create(10, 10);
    auto view = ImageView::create(plain);
    view->setHighlightedImage(lit);
    view->setHighlighted(true);
    EXPECT_EQ(view->displayedImage(), lit);

    view->setAnimationImages({ a, b, c });
    view->setAnimationDuration(0.3);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    std::vector<std::shared_ptr<Image>> shown;
    for (int step = 0; step < 6; ++step) {
        // Three images in 0.3 s last 0.1 s each. The short first step puts the samples at 0.05,
        // 0.15 and so on, in the middle of each image and never on a change.
        clock.advance(step == 0 ? 0.05 : 0.1);
        shown.push_back(view->displayedImage());
    }
    EXPECT_EQ(shown, (std::vector<std::shared_ptr<Image>> { a, b, c, a, b, c }));
    clock.advance(0.1); // two cycles done: back to the still image
    EXPECT_FALSE(view->isAnimating());
    // The view is still highlighted, so the still image is the highlighted one.
    EXPECT_EQ(view->displayedImage(), lit);

    // An animated image plays by itself, for as long as it is shown.
    auto gif = Image::animated({ a, b }, 0.2);
    view->setHighlighted(false);
    view->setImage(gif);
    EXPECT_EQ(view->displayedImage(), a);
    // Each frame lasts 0.2 / 2 = 0.1 s: 0.15 falls in the second, and 0.25 has wrapped round to
    // the first.
    clock.advance(0.15);
    EXPECT_EQ(view->displayedImage(), b);
    clock.advance(0.1);
    EXPECT_EQ(view->displayedImage(), a);
    view->setImage(plain);
    // Long enough for several frames, to show that the replaced animation no longer changes the
    // picture.
    clock.advance(1);
    EXPECT_EQ(view->displayedImage(), plain);
}

} // namespace
