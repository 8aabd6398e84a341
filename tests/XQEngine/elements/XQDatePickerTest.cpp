// The date picker's phone panel and tablet popover, answered through the toolkit's taps.

#include "XQEngine/elements/XQDatePicker.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/DimmingView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/elements/ElementTestSupport.h"

#include <cstdlib>
#include <ctime>

using namespace elementtest;

namespace {

// Drives one picker through both of its forms, the sliding panel and the popover, and records what
// the completion block receives. The base fixture supplies the page and the manual clock; this one
// also fixes the time zone, because wheel texts such as "12" depend on it.
class XQDatePickerTest : public ElementTest {
protected:
    // The wheels read dates in local time: UTC here, whatever the machine's zone.
    XQDatePickerTest()
    {
        // Copied into a string before setenv, which may invalidate the pointer from getenv. An
        // empty optional means TZ was not set, so the destructor unsets it instead of setting it
        // to nothing.
        if (const char* zone = getenv("TZ"))
            previousZone = zone;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ; the destructor needs the same call after
        // restoring it.
        tzset();
    }
    ~XQDatePickerTest() override
    {
        if (previousZone)
            setenv("TZ", previousZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::shared_ptr<XQDatePicker> picker()
    {
        auto made = XQDatePicker::create();
        made->setCompletionBlock([this](bool cancelled, std::optional<double> date) {
            answers.push_back({ cancelled, date });
        });
        return made;
    }
    // Call this before showing a picker. It changes only the screen's profile, so the test also
    // resizes the window; the base destructor resets the profile.
    void useTablet()
    {
        ui::DeviceProfile profile = ui::DeviceProfile::defaultProfile();
        profile.idiom = ui::InterfaceIdiom::Pad;
        profile.screenSize = ui::Size(768, 1024);
        ui::Screen::main().setProfile(profile);
    }

    // One call of the completion block; a cancelled answer carries no date.
    struct Answer {
        bool cancelled;
        std::optional<double> date;
    };
    std::vector<Answer> answers;
    std::optional<std::string> previousZone;
};

// Integer arithmetic cuts the time of day off first: 1700000000 % 86400 is 80000, leaving midnight
// at 1699920000, and 43200 seconds more give 1699963200.
constexpr double noon = 1700000000 - 1700000000 % 86400 + 12 * 3600; // 2023-11-14 12:00 UTC

} // namespace

TEST_F(XQDatePickerTest, ThePhonePanelAnswersDoneWithTheWheelsDateAndCancelWithNone)
{
    auto shown = picker();
    shown->setDate(noon);
    shown->setTitle("When?");
    shown->showInView(page);
    ASSERT_TRUE(shown->isShowing());
    clock.advance(XQDatePicker::slideDuration + 0.05);
    // The panel is 260 high and rests on the bottom edge, so its top is at 407 once the slide has
    // ended.
    EXPECT_EQ(shown->pickerView()->frame(), ui::Rect(0, 667 - 260, 375, 260));
    EXPECT_DOUBLE_EQ(shown->coverView()->alpha(), 1);
    // Date and time: both wheels at noon.
    EXPECT_EQ(shown->datePicker()->columns(), (std::vector<std::string> { "date", "hour", "minute" }));
    // Column 0 is the date, so the hour is column 1 and the minute column 2.
    EXPECT_EQ(shown->datePicker()->selectedText(1), "12");
    EXPECT_EQ(shown->datePicker()->selectedText(2), "00");
    // A second show changes nothing; the system Cancel item stands in for a missing text.
    auto panel = shown->pickerView();
    shown->showInView(page);
    EXPECT_EQ(shown->pickerView(), panel);
    auto cancel = shown->toolbar()->buttonForItemAtIndex(1);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->currentTitle(), "Cancel");

    // Done untouched: the initial date. Then one hour on the wheel.
    window->layoutIfNeeded();
    // Toolbar index 3 is the done button and index 1 cancel. Layout runs first so that the tap
    // hits the button's final position.
    ui::TouchScript(window).tap(ui::TouchScript::centerOf(*shown->toolbar()->buttonForItemAtIndex(3)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].cancelled);
    EXPECT_EQ(answers[0].date, noon);
    // The picker counts as closed as soon as it answers; its views leave the page only after the
    // slide, hence the clock step that follows.
    EXPECT_FALSE(shown->isShowing());
    clock.advance(XQDatePicker::slideDuration + 0.05);
    EXPECT_FALSE(shown->backgroundView()->superview());
    EXPECT_FALSE(shown->coverView()->superview());

    // The same picker is used again after closing: mode 0 drops the date column, so the hour is
    // now column 0.
    shown->setDatePickerMode(0);
    shown->setCancelText("不要");
    shown->showInView(page);
    clock.advance(XQDatePicker::slideDuration + 0.05);
    EXPECT_EQ(shown->datePicker()->columns(), (std::vector<std::string> { "hour", "minute" }));
    EXPECT_EQ(shown->toolbar()->buttonForItemAtIndex(1)->currentTitle(), "不要");
    window->layoutIfNeeded();
    shown->datePicker()->spinColumn(0, 1);
    // One step on the hour wheel goes from 12:00 to 13:00, 3600 seconds later; the cancel tap then
    // discards this change.
    EXPECT_EQ(shown->datePicker()->date(), noon + 3600);
    ui::TouchScript(window).tap(ui::TouchScript::centerOf(*shown->toolbar()->buttonForItemAtIndex(1)));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].cancelled);
    EXPECT_FALSE(answers[1].date);
}

TEST_F(XQDatePickerTest, LimitsHoldTheWheels)
{
    auto shown = picker();
    shown->setDatePickerMode(1);
    shown->setDate(noon);
    shown->setMaxDate(noon + 86400);
    shown->showInView(page);
    EXPECT_EQ(shown->datePicker()->columns(), (std::vector<std::string> { "year", "month", "day" }));
    shown->datePicker()->spinColumn(2, 5);
    // Five days on from the 14th would be the 19th; the maximum, noon on the 15th, holds the date
    // there.
    EXPECT_EQ(shown->datePicker()->date(), noon + 86400);
    shown->doneBtnClicked();
    EXPECT_EQ(answers.back().date, noon + 86400);
}

TEST_F(XQDatePickerTest, OnATabletAPopoverShowsAndATapOutsideAnswersAsACancel)
{
    useTablet();
    // The window keeps its phone size until told otherwise, and the popover is laid out in the
    // page inside it.
    window->setFrame(ui::Screen::main().bounds());
    auto shown = picker();
    shown->setDate(noon);
    shown->setArrowDirection("left");
    shown->showInView(page);
    ASSERT_TRUE(shown->isShowing());
    ASSERT_TRUE(shown->popover());
    // No anchor given: the centre of the view; only the arrow on the left is allowed.
    EXPECT_EQ(shown->popover()->arrowDirection(), ui::PopoverArrowDirectionLeft);
    EXPECT_EQ(shown->popover()->popoverView()->frame().size, ui::Size(320, 260));
    // The bar takes the top 44 points, leaving 216 of the 260 for the wheels.
    EXPECT_EQ(shown->datePicker()->frame(), ui::Rect(0, 44, 320, 216));

    ui::TouchScript(window).tap(ui::Point(20, 20));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].cancelled);
    EXPECT_FALSE(shown->isShowing());
    clock.advance(1);
    EXPECT_FALSE(shown->popover()->popoverView()->superview());

    // Shown again with an anchor: done from the bar answers the date, and the tap outside
    // afterwards has nothing left to answer.
    shown->setArrowRect(ui::Rect(100, 100, 10, 10));
    shown->setArrowDirection("");
    shown->showInView(page);
    ASSERT_TRUE(shown->isShowing());
    // The arrow points up at the anchor, so the popover hangs below it.
    EXPECT_EQ(shown->popover()->arrowDirection(), ui::PopoverArrowDirectionUp);
    shown->doneBtnClicked();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].cancelled);
    EXPECT_EQ(answers[1].date, noon);
    // Delivers the dismissal notice by hand after done has answered; the completion block must run
    // once per showing.
    shown->popoverControllerDidDismissPopover();
    EXPECT_EQ(answers.size(), 2u);
}
