// The engine's alerts: one presentation queue for the whole process on a window of their own.

#include "XQEngine/elements/XQAlertController.h"

#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertTextField.h"
#include "tests/XQEngine/elements/ElementTestSupport.h"

#include <string>
#include <vector>

using namespace elementtest;

namespace {

class XQAlertControllerTest : public ElementTest {
protected:
    std::shared_ptr<XQAlertController> alert(
        const std::string& message, std::vector<base::Value> buttons = { "OK" })
    {
        return XQAlertController::alertWithTitle(
            "T", message, buttons, [this, message](XQAlertController&, size_t index) {
                answers.push_back(message + ":" + std::to_string(index));
            });
    }
    // Lets every transition of the alerts run to its end.
    void settle() { clock.advance(2); }

    std::vector<std::string> answers;
};

std::vector<std::string> titles(const ui::AlertController& alert)
{
    std::vector<std::string> result;
    for (const auto& action : alert.actions())
        result.push_back(action->title());
    return result;
}

} // namespace

TEST_F(XQAlertControllerTest, ButtonsAreTheElementsTextsAndAnswerTheirPosition)
{
    auto numbers = alert("n", { 1, 2.5, "取消" });
    EXPECT_EQ(titles(*numbers), (std::vector<std::string> { "1", "2.5", "取消" }));
    EXPECT_TRUE(alert("none", {})->actions().empty());

    // A one-button alert [B, "取消"]: "取消" is the second button of the array.
    auto confirm = alert("confirm", { "B", "取消" });
    confirm->show();
    settle();
    ASSERT_EQ(XQAlertController::topAlert(), confirm);
    EXPECT_EQ(confirm->view()->window(), XQAlertController::existingWindow().get());
    EXPECT_EQ(XQAlertController::existingWindow()->windowLevel(), ui::WindowLevelAlert);
    // The page's window stays the key window: the alert has no text field.
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(confirm->triggerAction(std::string("取消")));
    settle();
    EXPECT_EQ(answers, (std::vector<std::string> { "confirm:1" }));
    // Gone, and the window with it.
    EXPECT_FALSE(XQAlertController::topAlert());
    EXPECT_FALSE(XQAlertController::existingWindow());
}

TEST_F(XQAlertControllerTest, ThreeAlertsInOneTurnStackWithTheirAnimationFlags)
{
    auto first = alert("1");
    auto second = alert("2");
    auto third = alert("3");
    first->show();
    second->show();
    second->show(); // waiting already: not queued twice
    third->show();
    EXPECT_EQ(XQAlertController::queuedAlerts().size(), 3u);
    // The first is alone in the queue when shown: animated.
    EXPECT_EQ(first->appearanceState(), ui::AppearanceState::Appearing);
    EXPECT_FALSE(second->presentingViewController());

    // Once the first has appeared, the second comes at once (two still queued), and the third,
    // the last one, animates in on top of it.
    // (Transitions end on the frame after their duration.)
    clock.advance(ui::AlertController::transitionDuration + 0.04);
    EXPECT_EQ(first->appearanceState(), ui::AppearanceState::Appeared);
    EXPECT_EQ(second->appearanceState(), ui::AppearanceState::Appeared);
    EXPECT_EQ(third->appearanceState(), ui::AppearanceState::Appearing);
    EXPECT_EQ(second->presentingViewController(), first);
    EXPECT_EQ(third->presentingViewController(), second);
    settle();
    EXPECT_TRUE(XQAlertController::queuedAlerts().empty());
    EXPECT_EQ(XQAlertController::topAlert(), third);
    third->show(); // on screen: nothing
    EXPECT_TRUE(XQAlertController::queuedAlerts().empty());

    // Answered from the top down; dismissing the top reveals the one below.
    EXPECT_TRUE(third->triggerAction(size_t { 0 }));
    settle();
    EXPECT_EQ(XQAlertController::topAlert(), second);
    EXPECT_TRUE(second->triggerAction(size_t { 0 }));
    settle();
    EXPECT_EQ(XQAlertController::topAlert(), first);
    EXPECT_TRUE(first->triggerAction(size_t { 0 }));
    settle();
    EXPECT_EQ(answers, (std::vector<std::string> { "3:0", "2:0", "1:0" }));
    EXPECT_FALSE(XQAlertController::existingWindow());

    // The next alert gets a new window.
    auto later = alert("later");
    later->show();
    settle();
    ASSERT_TRUE(XQAlertController::existingWindow());
    EXPECT_FALSE(XQAlertController::existingWindow()->isHidden());
}

TEST_F(XQAlertControllerTest, AnAlertThatMayNotDismissComesBackAfterEveryTap)
{
    auto sticky = alert("sticky", { "again", "close" });
    int asked = 0;
    sticky->setShouldDismissBlock([&](XQAlertController&, size_t index) {
        ++asked;
        return index == 1;
    });
    sticky->show();
    settle();
    for (int tap = 0; tap < 3; ++tap) {
        ASSERT_TRUE(sticky->triggerAction(size_t { 0 }));
        settle();
        EXPECT_EQ(XQAlertController::topAlert(), sticky) << "tap " << tap;
    }
    EXPECT_TRUE(sticky->triggerAction(size_t { 1 }));
    settle();
    EXPECT_FALSE(XQAlertController::topAlert());
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(answers, (std::vector<std::string> { "sticky:0", "sticky:0", "sticky:0", "sticky:1" }));
}

TEST_F(XQAlertControllerTest, NoAlertIsLostWhenOneIsDismissedWhileAnotherIsPresented)
{
    auto lower = alert("lower");
    lower->show();
    settle();
    auto upper = alert("upper");
    upper->show();
    // The upper one is on its way in when the lower one is answered: the dismissal takes both
    // away, and the one without an answer comes back.
    ASSERT_EQ(upper->appearanceState(), ui::AppearanceState::Appearing);
    EXPECT_TRUE(lower->triggerAction(size_t { 0 }));
    settle();
    EXPECT_EQ(answers, (std::vector<std::string> { "lower:0" }));
    EXPECT_EQ(XQAlertController::topAlert(), upper);
    EXPECT_TRUE(upper->triggerAction(size_t { 0 }));
    settle();
    EXPECT_EQ(answers, (std::vector<std::string> { "lower:0", "upper:0" }));
    EXPECT_FALSE(XQAlertController::topAlert());
}

TEST_F(XQAlertControllerTest, AnAlertWithATextFieldTakesTheKeyWindow)
{
    auto prompt = alert("prompt");
    prompt->addTextField();
    prompt->show();
    settle();
    EXPECT_TRUE(XQAlertController::existingWindow()->isKeyWindow());
    prompt->triggerAction(size_t { 0 });
    settle();
    // The alert window is gone and the page's window is key again.
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(XQAlertControllerTest, AlertsRotateAsTheApplicationDoes)
{
    struct Portrait : ui::ViewController {
        bool shouldAutorotate() const override { return false; }
        unsigned supportedInterfaceOrientations() const override
        {
            return ui::InterfaceOrientationMaskPortrait;
        }
    };
    window->setRootViewController(std::make_shared<Portrait>());
    auto shown = alert("r");
    EXPECT_FALSE(shown->shouldAutorotate());
    EXPECT_EQ(shown->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));
}
