// The in-app notice banner and the float box: resting places, timing, taps and drags.

#include "XQEngine/elements/XQNotificationView.h"
#include "XQEngine/elements/XQFloatBox.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/elements/ElementTestSupport.h"

#include <vector>

using namespace elementtest;

namespace {

// Each test shows a banner or float box, moves the manual clock by hand and reads frames, opacity
// or hidden flags at chosen moments, so the results do not depend on real time. The device profile
// must be set before a banner is created and shown, because the resting place is compared with the
// inset of that moment. Waits run a little past an animation's length, usually by 0.05 s, so that
// a check does not fall on its last instant.
class XQNotificationViewTest : public ElementTest {
protected:
    // The tap test registers an observer under this fixture's address, and its lambda holds a
    // reference to a local vector. Removing it here keeps notices posted by later tests from
    // reaching that dead vector.
    ~XQNotificationViewTest() override { base::NotificationCenter::defaultCenter().removeObservers(this); }

    XQNotificationView::Notice notice(double duration, base::Value extra = nullptr)
    {
        XQNotificationView::Notice made;
        made.title = "Title";
        made.subtitle = "Subtitle";
        made.content = "Content";
        made.duration = duration;
        made.extra = std::move(extra);
        return made;
    }
    // The status bar height follows the inset only above 20: an inset of 44 gives 44, while 20 and
    // 0 both give 20.
    void useTopInset(double top)
    {
        ui::DeviceProfile profile = ui::DeviceProfile::defaultProfile();
        profile.safeAreaInsets.top = top;
        profile.statusBarHeight = top > 20 ? top : 20;
        ui::Screen::main().setProfile(profile);
    }
};

} // namespace

TEST_F(XQNotificationViewTest, TheBannerRestsBelowTheTopInsetForItsDuration)
{
    struct Case {
        double inset;
        double duration;
        double restingTop;
        double staysFor;
    };
    // An inset of 44 is itself the resting top, while 20 and 0 both rest at 10. Durations of 0.5
    // and 0 stay for 5 s, and 8 is kept as given.
    const Case cases[] = { { 44, 0.5, 44, 5 }, { 20, 8, 10, 8 }, { 0, 0, 10, 5 } };
    for (const Case& c : cases) {
        SCOPED_TRACE("inset " + std::to_string(c.inset) + ", duration " + std::to_string(c.duration));
        useTopInset(c.inset);
        auto banner = XQNotificationView::init();
        EXPECT_EQ(banner->windowLevel(), ui::WindowLevelStatusBar + 1);
        EXPECT_TRUE(banner->isHidden());
        banner->showNotification(notice(c.duration));
        EXPECT_FALSE(banner->isHidden());
        // It starts just above the screen.
        auto shown = banner->layer()->presentation();
        // The centre plus half the height is the bottom edge, so 0 means the banner is wholly
        // above the screen. The presentation layer is read because it gives the position during
        // the animation.
        EXPECT_NEAR(shown.position.y + shown.bounds.size.height / 2, 0, 0.5);
        clock.advance(XQNotificationView::slideDuration + 0.05);
        EXPECT_EQ(banner->frame().y(), c.restingTop);
        // 36 for the strip, the texts' heights and 14.
        EXPECT_EQ(banner->frame().height(),
            36
                + std::trunc(banner->titleView()->frame().height() + banner->subtitleView()->frame().height()
                    + banner->contentView()->frame().height() + 14));
        // Together with the wait above this stops 0.05 s before the banner's time is up; the next
        // wait runs past that time and the slide out.
        clock.advance(c.staysFor - XQNotificationView::slideDuration - 0.1);
        EXPECT_FALSE(banner->isHidden());
        clock.advance(0.1 + XQNotificationView::slideDuration + 0.05);
        EXPECT_TRUE(banner->isHidden());
    }
}

TEST_F(XQNotificationViewTest, ContentIsCutToTwoLinesAndASecondNoticeRestartsTheTime)
{
    auto banner = XQNotificationView::init();
    auto first = notice(5);
    first.content = std::string(400, 'x');
    banner->showNotification(first);
    double line = banner->contentView()->font() ? banner->contentView()->font()->lineHeight() : 0;
    // Between 1.5 and 2.5 line heights only two lines fit. If the label had no font, line would be
    // 0 and the two checks could not both hold.
    EXPECT_GT(banner->contentView()->frame().height(), line * 1.5);
    EXPECT_LT(banner->contentView()->frame().height(), line * 2.5);
    clock.advance(4);
    banner->showNotification(notice(5));
    // Now 8 s have passed since the first notice but only 4 since the second, so a banner still on
    // the first notice's time would be gone.
    clock.advance(4);
    EXPECT_FALSE(banner->isHidden());
    clock.advance(1.5);
    EXPECT_TRUE(banner->isHidden());
    // Without texts the card is the strip and 14 points.
    XQNotificationView::Notice empty;
    banner->showNotification(empty);
    EXPECT_EQ(banner->frame().height(), 36 + 14);
}

TEST_F(XQNotificationViewTest, ATapPostsTheNoticeAndClosesTheBanner)
{
    std::vector<base::Value> posted;
    base::NotificationCenter::defaultCenter().addObserver(this, XQNotificationView::noticeClickedNotification,
        [&](const base::Notification& notification) { posted.push_back(notification.userInfo()); });
    // A null extra must leave the "value" key out of the posted info altogether, while an object
    // is passed on under that key.
    for (base::Value extra : { base::Value(nullptr), base::Value { { "id", 7 } } }) {
        auto banner = XQNotificationView::init();
        auto shown = notice(5, extra);
        shown.type = 1;
        banner->showNotification(shown);
        clock.advance(0.4);
        ui::TouchScript(banner).tap(ui::Point(100, 20));
        clock.advance(0.4);
        EXPECT_TRUE(banner->isHidden());
    }
    // The count is asserted, not just expected, because the lines below index the vector.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (base::Value { { "type", 1 } }));
    EXPECT_EQ(posted[1], (base::Value { { "type", 1 }, { "value", { { "id", 7 } } } }));
}

TEST_F(XQNotificationViewTest, DragsHoldTheBannerAndAFlingUpDismissesIt)
{
    auto banner = XQNotificationView::init();
    banner->showNotification(notice(5));
    clock.advance(0.4);
    const double height = banner->frame().height();
    // Down far beyond its height: it follows only while under its height, then slides back and
    // stays the full duration again.
    ui::TouchScript(banner).drag(ui::Point(100, 20), ui::Point(100, 20 + height * 3), 1, 30);
    // The finger travels three heights, yet the shift stays below one.
    EXPECT_LT(banner->transform().ty, height);
    clock.advance(XQNotificationView::slideDuration + 0.05);
    EXPECT_EQ(banner->transform(), ui::AffineTransform::identity());
    // This ends 4.55 s plus one slide after the release, so the banner is still inside a fresh 5
    // s; one more second takes it past the end.
    clock.advance(4.5);
    EXPECT_FALSE(banner->isHidden());
    clock.advance(1);
    EXPECT_TRUE(banner->isHidden());

    // A quick fling up once its top edge is well above the screen: gone.
    banner->showNotification(notice(5));
    clock.advance(0.4);
    ui::TouchScript(banner).drag(ui::Point(100, height - 5), ui::Point(100, -height), 0.1, 5);
    clock.advance(XQNotificationView::slideDuration + 0.05);
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(XQNotificationViewTest, TheFloatBoxSnapsToTheNearerSideAndTurnsTranslucent)
{
    auto box = XQFloatBox::init();
    struct Clicks : XQFloatBoxDelegate {
        int count = 0;
        void didFloatBoxClicked() override { ++count; }
    };
    auto clicks = std::make_shared<Clicks>();
    box->setDelegate(clicks);
    box->setTranslucenceTime(5);
    box->show();
    auto button = box->floatBtn();
    EXPECT_EQ(button->superview(), window);
    // On the 375 by 667 window the button starts flush with the right side at x 325 and centred
    // vertically at y 308.5.
    EXPECT_EQ(button->frame(), ui::Rect(375 - 50, (667 - 50) / 2.0, 50, 50));
    clock.advance(5.05);
    EXPECT_DOUBLE_EQ(button->alpha(), XQFloatBox::translucentAlpha);

    // A tap: opaque again, the delegate told.
    ui::TouchScript(window).tap(ui::TouchScript::centerOf(*button));
    EXPECT_EQ(clicks->count, 1);
    EXPECT_DOUBLE_EQ(button->alpha(), 1);

    // Dragged up past the top: the vertical stops at the edge, the horizontal follows; released
    // left of the middle it snaps to x 25 (its centre).
    ui::TouchScript(window).drag(button->center(), ui::Point(120, -40), 0.5, 20);
    EXPECT_GE(button->frame().y(), 0);
    clock.advance(XQFloatBox::snapDuration + 0.05);
    EXPECT_DOUBLE_EQ(button->center().x, 25);
    // The middle is at 187.5, so a release at 250 snaps right, to a centre of 350. Only the
    // horizontal place changes; the height of 300 is kept.
    ui::TouchScript(window).drag(button->center(), ui::Point(250, 300), 0.5, 20);
    clock.advance(XQFloatBox::snapDuration + 0.05);
    EXPECT_DOUBLE_EQ(button->center().x, 375 - 25);
    EXPECT_DOUBLE_EQ(button->center().y, 300);

    // Shown again: keeps its place; hidden: out of the window. Borders come and go.
    box->show();
    EXPECT_DOUBLE_EQ(button->center().y, 300);
    box->setBorderColor(ui::Color::black());
    EXPECT_EQ(button->layer()->borderWidth(), 0.5);
    box->setBorderColor(std::nullopt);
    EXPECT_EQ(button->layer()->borderWidth(), 0);
    box->hide();
    EXPECT_FALSE(button->superview());
}
