/*
 * Checks the shared Keyboard as text fields gain, pass on and lose the first responder. The
 * fixture records every show, hide and frame-change notification with its user info and the manual
 * clock's time, and the tests compare that record with the order, frames and timing they expect.
 * Keyboard and Screen are shared state, so each test starts from a reset keyboard and leaves both
 * reset.
 */
#include "platform/ui/Keyboard.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// One notification as it arrived; time is the manual clock's elapsed time at that moment.
struct Posted {
    std::string name;
    base::Value info;
    double time;
};

class KeyboardTest : public testing::Test {
protected:
    KeyboardTest()
    {
        Keyboard::shared().resetForTesting();
        for (const char* name : { KeyboardWillShowNotification, KeyboardDidShowNotification,
                 KeyboardWillHideNotification, KeyboardDidHideNotification,
                 KeyboardWillChangeFrameNotification, KeyboardDidChangeFrameNotification }) {
            // All six observers are registered under this, which lets the destructor remove them
            // with one call.
            base::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const base::Notification& note) {
                    posted.push_back({ note.name(), note.userInfo(), clock.elapsed() });
                });
        }
    }
    ~KeyboardTest() override
    {
        // The observers go first: they write into posted and read clock, so nothing the reset
        // might post may reach them while the fixture is being torn down.
        base::NotificationCenter::defaultCenter().removeObservers(this);
        Keyboard::shared().resetForTesting();
        // One test installs another device profile, which would otherwise carry over into later
        // tests.
        Screen::main().resetProfile();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (auto& p : posted)
            result.push_back(p.name);
        return result;
    }

    // Frames travel in the user info as objects with four numbers; this builds the Rect back so
    // that it can be compared whole.
    static Rect rect(const base::Value& value)
    {
        return { value["x"].get<double>(), value["y"].get<double>(), value["width"].get<double>(),
            value["height"].get<double>() };
    }

    xqtest::ManualClock clock;
    std::vector<Posted> posted;
};

TEST_F(KeyboardTest, ShowAndHideCarryFramesAndDuration)
{
    auto field = AlertTextField::create();
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // Only the two "will" notifications come at once, frame change first; the "did" pair waits for
    // the animation to end.
    EXPECT_EQ(names(),
        (std::vector<std::string> { KeyboardWillChangeFrameNotification, KeyboardWillShowNotification }));
    // Points into the vector, and a further notification may reallocate it, so info is used up
    // before the clock moves.
    const auto& info = posted[1].info;
    Rect screen = Screen::main().bounds();
    EXPECT_EQ(rect(info[KeyboardFrameEndUserInfoKey]), Rect(0, screen.height() - 216, screen.width(), 216));
    // The keyboard starts just below the screen at its full size and slides up by its height, 216.
    EXPECT_EQ(rect(info[KeyboardFrameBeginUserInfoKey]), Rect(0, screen.height(), screen.width(), 216));
    EXPECT_DOUBLE_EQ(info[KeyboardAnimationDurationUserInfoKey].get<double>(), Keyboard::animationDuration);
    EXPECT_EQ(info[KeyboardAnimationCurveUserInfoKey].get<int>(), Keyboard::animationCurve);
    EXPECT_EQ(Keyboard::shared().frame(), rect(info[KeyboardFrameEndUserInfoKey]));

    clock.advance(Keyboard::animationDuration);
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[3].name, KeyboardDidShowNotification);
    EXPECT_DOUBLE_EQ(posted[3].time, Keyboard::animationDuration);

    // Focus moving to another input keeps the keyboard up.
    auto other = AlertTextField::create();
    ASSERT_TRUE(other->becomeFirstResponder());
    // A whole second, more than the animation takes, without a new entry: the change of focus
    // posts nothing, neither at once nor later.
    clock.advance(1);
    EXPECT_EQ(posted.size(), 4u);
    EXPECT_EQ(Keyboard::shared().activeInput(), other);

    posted.clear();
    other->resignFirstResponder();
    EXPECT_TRUE(Keyboard::shared().isVisible()); // goes down on the next turn
    // The way down starts a turn after the resignation, so the extra 0.01 leaves room for it
    // before the animation's own time.
    clock.advance(Keyboard::animationDuration + 0.01);
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(names(),
        (std::vector<std::string> { KeyboardWillChangeFrameNotification, KeyboardWillHideNotification,
            KeyboardDidChangeFrameNotification, KeyboardDidHideNotification }));
    // Hidden means moved to just below the screen, so the final y is the screen's height.
    EXPECT_EQ(rect(posted[1].info[KeyboardFrameEndUserInfoKey]).y(), screen.height());
}

TEST_F(KeyboardTest, AnInputMovingToAnotherOfItsFieldsShowsAgainInPlace)
{
    auto field = AlertTextField::create();
    auto other = AlertTextField::create();
    Keyboard::shared().inputDidChangeField(*field); // down: nothing
    EXPECT_TRUE(posted.empty());
    ASSERT_TRUE(field->becomeFirstResponder());
    // Lets the showing finish, so that its late notifications are in the record before it is
    // cleared.
    clock.advance(1);
    posted.clear();

    Keyboard::shared().inputDidChangeField(*other); // not the keyboard's input: nothing
    EXPECT_TRUE(posted.empty());
    // Only a visible keyboard whose active input is the one passed in reacts; the two calls above
    // each miss one of these conditions.
    Keyboard::shared().inputDidChangeField(*field);
    clock.advance(Keyboard::animationDuration);
    EXPECT_EQ(names(),
        (std::vector<std::string> { KeyboardWillChangeFrameNotification, KeyboardWillShowNotification,
            KeyboardDidChangeFrameNotification, KeyboardDidShowNotification }));
    // It does not move: it begins and ends where it is.
    EXPECT_EQ(rect(posted[1].info[KeyboardFrameBeginUserInfoKey]), Keyboard::shared().frame());
    EXPECT_EQ(rect(posted[1].info[KeyboardFrameEndUserInfoKey]), Keyboard::shared().frame());
    EXPECT_TRUE(Keyboard::shared().isVisible());
}

TEST_F(KeyboardTest, HeightFollowsTheDeviceAndInputsThatGoAway)
{
    DeviceProfile notch;
    notch.screenSize = { 375, 812 };
    notch.statusBarHeight = 44;
    notch.safeAreaInsets = { 44, 0, 34, 0 };
    Screen::main().setProfile(notch);
    // The bottom safe area is added to the basic height, 216 + 34 = 250.
    EXPECT_EQ(Keyboard::shared().height(), 216 + 34);
    Keyboard::shared().setHeightOverride(300);
    // The override replaces the whole sum, inset included: 300 and not 334.
    EXPECT_EQ(Keyboard::shared().height(), 300);

    {
        // The block holds the only owning pointer the test has. The keyboard must not keep its
        // input alive, or the field would outlive the block and activeInput would not turn null.
        auto field = AlertTextField::create();
        field->becomeFirstResponder();
        EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 812 - 300, 375, 300));
    }
    // The input is gone: the keyboard goes down with it.
    clock.advance(1);
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().activeInput(), nullptr);
}

} // namespace
