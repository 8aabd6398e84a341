// Toasts, the progress HUD and its icon toast, and the frames-per-second label, on the manual clock.

#include "XQEngine/elements/XQToast.h"
#include "XQEngine/elements/XQAlertToast.h"
#include "XQEngine/elements/XQFPSLabel.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQProgressIndicatorView.h"
#include "XQEngine/elements/XQProgressToast.h"
#include "platform/base/DisplayLink.h"
#include "platform/ui/Label.h"
#include "tests/XQEngine/elements/ElementTestSupport.h"

using namespace elementtest;

namespace {

using XQToastTest = ElementTest;

} // namespace

// A toast's whole life is timed here: fade in, stay for its 2 s, fade out, then leave its
// superview. Each case passes through all of it before the next starts, so toasts never overlap.
TEST_F(XQToastTest, ToastsSitByTheirPositionAndOffsetThenFadeOut)
{
    // A negative number marks a measure that does not apply. If top is negative the gap to the
    // bottom is checked, and if both are negative the toast must be in the vertical middle.
    struct Case {
        const char* position;
        double offset;
        double top; // -1: measured from the bottom, see below
        double bottomGap;
    };
    // The margin is 40 points from the chosen edge and the offset adds to it: 40 + 44 = 84 from
    // the top, 40 + 49 = 89 from the bottom.
    const Case cases[] = {
        { "top", 0, 40, -1 }, { "top", 44, 84, -1 }, { "bottom", 0, -1, 40 }, { "bottom", 49, -1, 89 },
        { "left", 0, -1, 40 }, // any other text means bottom
        { "middle", 30, -2, -1 }, // the offset is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " " + std::to_string(c.offset));
        auto toast = XQToast::initWithText("Saved", 2, c.position);
        toast->showInView(page, c.offset);
        ui::Rect frame = toast->frame();
        EXPECT_DOUBLE_EQ(frame.midX(), page->bounds().midX());
        if (c.top >= 0) {
            EXPECT_EQ(frame.y(), c.top);
        } else if (c.bottomGap >= 0) {
            EXPECT_EQ(page->bounds().height() - frame.maxY(), c.bottomGap);
        } else {
            // The middle position is cut to whole points, so an odd remainder puts the toast half
            // a point higher.
            EXPECT_EQ(frame.y(), std::trunc((page->bounds().height() - frame.height()) / 2));
        }
        clock.advance(XQToast::fadeDuration + 0.05);
        // The layer's presentation gives the opacity actually reached by the fade, so this proves
        // that the fade in has ended.
        EXPECT_EQ(toast->layer()->presentation().opacity, 1);
        clock.advance(2 + XQToast::fadeDuration);
        EXPECT_FALSE(toast->superview());
    }

    // A long text wraps at 280 points; an empty one is a box of 18 x 16.
    auto long_ = XQToast::initWithText(std::string(200, 'w'), 1, "bottom");
    // The 18 is the horizontal padding around the text, the same 18 that remains as the whole
    // width when the text is empty.
    EXPECT_LE(long_->frame().width(), 280 + 18);
    EXPECT_GT(long_->frame().height(), 40);
    EXPECT_EQ(XQToast::initWithText("", 1, "top")->frame().size, ui::Size(18, 16));
}

TEST_F(XQToastTest, TheProgressHUDLaysOutByItsTexts)
{
    struct Case {
        const char* name;
        std::string title;
        std::string subtitle;
        ui::Rect box;
        std::optional<ui::Rect> titleFrame;
        std::optional<ui::Rect> subtitleFrame;
        ui::Rect ring;
    };
    // The 140-point box is centred on the 375 by 667 page, with its corner at 117.5, 263.5.
    const ui::Rect full((375 - 140) / 2.0, (667 - 140) / 2.0, 140, 140);
    // The 40-point ring is centred across the box, (140 - 40) / 2 = 50, and in the small box both
    // ways, (80 - 40) / 2 = 20. A single text sits at 85 whichever it is; two texts move to 75 and
    // 100. A missing frame means that the label must be hidden.
    const Case cases[] = {
        { "title and subtitle", "加载中", "请稍候...", full, ui::Rect(0, 75, 140, 20),
            ui::Rect(0, 100, 140, 16), ui::Rect(50, 30, 40, 40) },
        { "title only", "加载中", "", full, ui::Rect(0, 85, 140, 20), std::nullopt,
            ui::Rect(50, 30, 40, 40) },
        { "subtitle only", "", "请稍候...", full, std::nullopt, ui::Rect(0, 85, 140, 20),
            ui::Rect(50, 30, 40, 40) },
        { "neither", "", "", ui::Rect((375 - 80) / 2.0, (667 - 80) / 2.0, 80, 80), std::nullopt, std::nullopt,
            ui::Rect(20, 20, 40, 40) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hud = XQProgress::initWithView(*page);
        hud->setTitle(c.title);
        hud->setSubTitle(c.subtitle);
        page->addSubview(hud);
        hud->show();
        // Frames are read only after a forced layout, because setting the texts and showing the
        // HUD need not place its parts at once.
        hud->layoutIfNeeded();
        EXPECT_EQ(hud->centreView()->frame(), c.box);
        EXPECT_EQ(hud->indicatorView()->frame(), c.ring);
        EXPECT_EQ(hud->titleLabel()->isHidden(), !c.titleFrame);
        if (c.titleFrame) {
            EXPECT_EQ(hud->titleLabel()->frame(), *c.titleFrame);
        }
        EXPECT_EQ(hud->subTitleLabel()->isHidden(), !c.subtitleFrame);
        if (c.subtitleFrame) {
            EXPECT_EQ(hud->subTitleLabel()->frame(), *c.subtitleFrame);
        }
        EXPECT_TRUE(hud->indicatorView()->isAnimating());
        hud->hide();
        EXPECT_FALSE(hud->superview());
        EXPECT_FALSE(hud->indicatorView()->isAnimating());
    }
}

TEST_F(XQToastTest, ShowingTheHUDTwiceChangesOnlyItsTexts)
{
    auto hud = XQProgress::initWithView(*page);
    hud->setAnimationType(1);
    page->addSubview(hud);
    hud->show();
    EXPECT_EQ(hud->centreView()->transform(), ui::AffineTransform::identity());
    clock.advance(XQProgress::appearDuration + 0.05);
    EXPECT_EQ(hud->centreView()->layer()->presentation().opacity, 1);
    hud->setTitle("again");
    hud->show();
    // If show had started the fade again, the box would be partly transparent 0.05 s into it.
    clock.advance(0.05);
    // No second fade: the box stays fully shown.
    EXPECT_EQ(hud->centreView()->layer()->presentation().opacity, 1);
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->titleLabel()->text(), "again");
    // hide without show: only taken out.
    auto idle = XQProgress::initWithView(*page);
    idle->hide();
    EXPECT_FALSE(idle->superview());
}

TEST_F(XQToastTest, TheIconToastFitsItsContentAndHidesAfterItsDuration)
{
    auto toast = XQProgressToast::initWithFrame(page->bounds());
    toast->setIconView(XQProgressIndicatorView::create(ui::Rect(0, 0, 40, 40)));
    toast->setTitle("成功");
    toast->setDuration(2.5);
    toast->showInView(page);
    toast->layoutIfNeeded();
    EXPECT_EQ(toast->centerView()->frame().size, ui::Size(140, 140));
    EXPECT_EQ(toast->iconView()->frame(), ui::Rect(50, 30, 40, 40));
    // The title keeps 16 points free on both sides, 140 - 2 * 16 = 108, and starts 20 points below
    // the icon's end at 70.
    EXPECT_EQ(toast->titleLabel()->frame(), ui::Rect(16, 90, 108, 20));

    // Shown again within its duration: the first hide is cancelled.
    clock.advance(2);
    toast->showInView(page);
    // This is 4 s after the first show, past its 2.5 s, but only 2 s after the second. The 0.6 s
    // that follow bring the second to 2.6 s and take the toast away.
    clock.advance(2);
    EXPECT_TRUE(toast->superview());
    clock.advance(0.6);
    EXPECT_FALSE(toast->superview());

    // An icon without texts: an 80-point box with the icon in its middle. No icon: the box fits
    // the title, at most 280 + 20 wide, and leaves a subtitle out.
    toast->setTitle("");
    toast->setDuration(0);
    toast->showInView(page);
    toast->layoutIfNeeded();
    EXPECT_EQ(toast->centerView()->frame().size, ui::Size(80, 80));
    EXPECT_EQ(toast->iconView()->frame(), ui::Rect(20, 20, 40, 40));
    toast->setIconView(nullptr);
    toast->setTitle(std::string(120, 'x'));
    toast->setSubtitle("sub");
    // The toast is still on screen while its icon and texts change, so the new content must be
    // laid out without showing it again.
    toast->layoutIfNeeded();
    EXPECT_LE(toast->centerView()->frame().width(), 300);
    EXPECT_GT(toast->centerView()->frame().height(), 40);
    EXPECT_TRUE(toast->subTitleLabel()->isHidden());
    clock.advance(10);
    EXPECT_TRUE(toast->superview()); // duration 0 stays
    toast->hide();
    EXPECT_FALSE(toast->superview());
}

TEST_F(XQToastTest, TheAlertToastCentresItsCard)
{
    auto card = XQAlertToast::create();
    card->setMessage("only a message");
    card->show();
    card->show();
    EXPECT_EQ(card->superview(), window);
    // The last subview is drawn on top, so the card must cover everything else in the window, also
    // after the repeated show.
    EXPECT_EQ(window->subviewIndex(card.get()), window->subviews().size() - 1);
    card->layoutIfNeeded();
    EXPECT_EQ(card->messageLabel()->frame().y(), 25);
    EXPECT_GE(card->containerView()->frame().height(), 70);
    EXPECT_DOUBLE_EQ(card->containerView()->frame().midY(), window->bounds().midY());
    card->setTitle("已完成 3/10");
    card->layoutIfNeeded();
    // A title takes the place at the top, so the message must move down from the 25 it has when
    // alone.
    EXPECT_GT(card->messageLabel()->frame().y(), 25);
    card->hide();
    clock.advance(XQAlertToast::fadeDuration + 0.05);
    EXPECT_FALSE(card->superview());
}

TEST_F(XQToastTest, TheFPSLabelShowsTheRateAfterASecond)
{
    auto label = XQFPSLabel::create();
    window->addSubview(label);
    clock.advance(0.5);
    EXPECT_EQ(label->text(), "");
    // In total 1.1 s have passed. The label stays empty until a full second has been counted, so
    // that it never shows a rate from too short a stretch.
    clock.advance(0.6);
    EXPECT_EQ(label->text(), "60 FPS");
    label->FPSstopDisplayLink();
    EXPECT_FALSE(label->superview());
    EXPECT_FALSE(label->displayLink());

    // A stall of several seconds: the frames of the interval divided by the whole of it.
    XQFPSLabel stalled;
    // Timestamps are passed in by hand, so no display link is needed. The first one only marks the
    // start of the interval.
    stalled.handleDisplayLink(100);
    for (int frame = 1; frame <= 10; ++frame)
        stalled.handleDisplayLink(100 + frame / 60.0);
    EXPECT_EQ(stalled.text(), "");
    // Ten calls came within 0.17 s, and this one ends the interval after 4 s: 11 / 4 = 2.75, shown
    // as 3. Dividing by one second instead would have given 11.
    stalled.handleDisplayLink(104);
    EXPECT_EQ(stalled.text(), "3 FPS");
}
