// The interface operation's dialogs, sheets, toasts, HUD and date picker on a recording page,
// answered through programmatic taps on the engine's elements.

#include "tests/XQEngine/operations/interface/InterfaceTestPage.h"

#include "XQEngine/elements/XQActionSheet.h"
#include "XQEngine/elements/XQActionSheetButton.h"
#include "XQEngine/elements/XQDatePicker.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQToast.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchScript.h"

#include <ctime>

using namespace interfaceops;

namespace {

std::vector<std::string> titles(const ui::AlertController& alert)
{
    std::vector<std::string> result;
    for (const auto& action : alert.actions())
        result.push_back(action->title());
    return result;
}

const base::Value buttonOne { { "buttonIndex", 1 } };

} // namespace

// Through the kiv object: the first of two buttons, the message dictionary as its JSON text, and
// one final answer.
TEST_F(InterfaceTest, AlertShowsOnlyTheFirstButtonAndAnswersOne)
{
    auto call = context(
        "alert", base::Value { { "title", "T" }, { "msg", { { "a", 1 } } }, { "buttons", { "A", "B" } } });
    const int64_t cbId = call->cbId();
    XQRuntime::invokeMethod(*kiv, "jsmethod_alert:", XQValue(call));
    settle();
    auto alert = XQAlertController::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "T");
    EXPECT_EQ(alert->message(), "{\"a\":1}");
    EXPECT_EQ(titles(*alert), std::vector<std::string> { "A" });
    EXPECT_TRUE(alert->triggerAction(size_t(0)));
    settle();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].cbId, cbId);
    EXPECT_EQ(answers()[0].ret, buttonOne);
    EXPECT_TRUE(answers()[0].final);
    EXPECT_FALSE(XQAlertController::topAlert());

    // No buttons: the localised "确定".
    operation->alert(context("alert", base::Value { { "msg", 5 } }));
    settle();
    ASSERT_TRUE(XQAlertController::topAlert());
    EXPECT_EQ(XQAlertController::topAlert()->message(), "5");
    EXPECT_EQ(
        titles(*XQAlertController::topAlert()), std::vector<std::string> { engineLocalizedString("确定") });
}

// dismiss false: the alert comes back after each tap, and every answer leaves the callback open.
TEST_F(InterfaceTest, AnAlertThatIsNotDismissedAnswersEveryTapNotFinal)
{
    operation->alert(context("alert", base::Value { { "msg", "m" }, { "dismiss", false } }));
    settle();
    for (size_t tap = 1; tap <= 3; ++tap) {
        auto alert = XQAlertController::topAlert();
        ASSERT_TRUE(alert) << tap;
        EXPECT_TRUE(alert->triggerAction(size_t(0)));
        settle();
        ASSERT_EQ(answers().size(), tap);
        EXPECT_EQ(answers().back().ret, buttonOne);
        EXPECT_FALSE(answers().back().final);
    }
    EXPECT_TRUE(XQAlertController::topAlert());

    // The page goes: the next tap closes the alert for good.
    kiv->dispose();
    kiv.reset();
    ASSERT_TRUE(XQAlertController::topAlert());
    EXPECT_TRUE(XQAlertController::topAlert()->triggerAction(size_t(0)));
    settle();
    EXPECT_FALSE(XQAlertController::topAlert());
    EXPECT_TRUE(XQAlertController::queuedAlerts().empty());
    EXPECT_EQ(answers().size(), 3u);
}

// A page that asks for many alerts at once: each comes up, one on top of the other, and each call
// is answered once when the user answers its alert, from the top down.
TEST_F(InterfaceTest, ManyAlertsAtOnceAreEachShownAndAnsweredOnce)
{
    constexpr int calls = 100;
    std::vector<int64_t> ids;
    for (int i = 0; i < calls; ++i) {
        auto call = context("alert", base::Value { { "msg", std::to_string(i) } });
        ids.push_back(call->cbId());
        XQRuntime::invokeMethod(*kiv, "jsmethod_alert:", XQValue(call));
    }
    clock.advance(calls * XQAlertController::handOnDelay + 2);
    EXPECT_TRUE(XQAlertController::queuedAlerts().empty());
    for (int i = calls - 1; i >= 0; --i) {
        auto alert = XQAlertController::topAlert();
        ASSERT_TRUE(alert) << i;
        EXPECT_EQ(alert->message(), std::to_string(i));
        EXPECT_TRUE(alert->triggerAction(size_t(0)));
        settle();
    }
    EXPECT_FALSE(XQAlertController::topAlert());
    ASSERT_EQ(answers().size(), size_t(calls));
    for (int i = 0; i < calls; ++i) {
        EXPECT_EQ(answers()[size_t(i)].cbId, ids[size_t(calls - 1 - i)]);
        EXPECT_EQ(answers()[size_t(i)].ret, buttonOne);
        EXPECT_TRUE(answers()[size_t(i)].final);
    }
}

TEST_F(InterfaceTest, ConfirmButtonsFollowTheirCount)
{
    const std::string cancel = engineLocalizedString("取消");
    const std::string ok = engineLocalizedString("确定");
    struct Case {
        base::Value param;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        { base::Value::object(), { cancel, ok } },
        { base::Value { { "buttons", base::Value::array() } }, { cancel, ok } },
        { base::Value { { "buttons", { "B" } } }, { "B", cancel } },
        { base::Value { { "buttons", { "a", "b", "c" } } }, { "a", "b", "c" } },
        { base::Value { { "buttons", { "1", "2", "3", "4", "5" } } }, { "1", "2", "3" } },
        { base::Value { { "buttons", { 7, "x" } } }, { "7", "x" } },
    };
    for (const auto& each : cases)
        EXPECT_EQ(XQKIVUIComponentOperation::confirmButtons(each.param), each.shown) << each.param.dump();

    // [B, "取消"]: the cancel button answers 2, final.
    operation->confirm(context("confirm", base::Value { { "title", "t" }, { "buttons", { "B" } } }));
    settle();
    auto alert = XQAlertController::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(titles(*alert), (std::vector<std::string> { "B", cancel }));
    EXPECT_TRUE(alert->triggerAction(cancel));
    settle();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].ret, (base::Value { { "buttonIndex", 2 } }));
    EXPECT_TRUE(answers()[0].final);
    EXPECT_FALSE(XQAlertController::topAlert());
}

// The field's text comes back with the button; "type" is read in any case; without title and
// message the title is empty.
TEST_F(InterfaceTest, PromptAnswersTheButtonAndTheFieldsText)
{
    operation->prompt(context("prompt", base::Value { { "text", "abc" }, { "type", "PASSWORD" } }));
    settle();
    auto alert = XQAlertController::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->text(), "abc");
    EXPECT_TRUE(alert->textFields()[0]->isSecureTextEntry());
    alert->textFields()[0]->setText("typed");
    EXPECT_TRUE(alert->triggerAction(size_t(1)));
    settle();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].ret, (base::Value { { "buttonIndex", 2 }, { "text", "typed" } }));
    EXPECT_TRUE(answers()[0].final);

    // A plain field left empty answers the empty text.
    operation->prompt(context("prompt", base::Value { { "msg", "m" }, { "buttons", { "x", "y", "z" } } }));
    settle();
    alert = XQAlertController::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->textFields()[0]->isSecureTextEntry());
    EXPECT_TRUE(alert->triggerAction(std::string("z")));
    settle();
    ASSERT_EQ(answers().size(), 2u);
    EXPECT_EQ(answers()[1].ret, (base::Value { { "buttonIndex", 3 }, { "text", "" } }));

    // The field's keyboard follows the type, compared in lower case.
    const std::pair<const char*, ui::KeyboardType> keyboards[] = {
        { "Email", ui::KeyboardType::EmailAddress },
        { "url", ui::KeyboardType::URL },
        { "NUMBER", ui::KeyboardType::DecimalPad },
        { "text", ui::KeyboardType::Default },
        { "phone", ui::KeyboardType::Default },
    };
    for (const auto& [type, keyboard] : keyboards) {
        SCOPED_TRACE(type);
        operation->prompt(context("prompt", base::Value { { "type", type } }));
        settle();
        alert = XQAlertController::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->textFields()[0]->keyboardType(), keyboard);
        EXPECT_FALSE(alert->textFields()[0]->isSecureTextEntry());
        EXPECT_TRUE(alert->triggerAction(size_t(0)));
        settle();
    }
}

// Destructive first, then the buttons, then cancel; a tap outside the rows is the cancel button.
TEST_F(InterfaceTest, ActionSheetWithADestructiveButtonCountsFromIt)
{
    struct Case {
        int row; // -1: the cancel button; -2: the dimmed area
        int64_t answer;
    };
    const Case cases[] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { -1, 4 }, { -2, 4 } };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.row);
        operation->actionSheet(context("actionSheet",
            base::Value { { "title", "" }, { "destructiveTitle", "D" }, { "buttons", { "a", "b" } },
                { "style", { { "itemNormalColor", "#00ff00" } } } }));
        auto sheet = lastSubviewOf<XQActionSheet>(*window);
        ASSERT_TRUE(sheet);
        settle();
        EXPECT_FALSE(sheet->titleView());
        // The list rows and the cancel button last.
        ASSERT_EQ(sheet->buttons().size(), 4u);
        ASSERT_EQ(sheet->cancelButton(), sheet->buttons().back());
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "D");
        EXPECT_EQ(sheet->buttonTitleAtIndex(3), engineLocalizedString("取消"));
        EXPECT_EQ(sheet->buttonBackgroundColorAtIndex(1), ui::Color(0, 1, 0));
        tapSheet(*sheet, each.row);
        settle();
        ASSERT_FALSE(answers().empty());
        EXPECT_EQ(answers().back().ret, (base::Value { { "buttonIndex", each.answer } }));
        EXPECT_TRUE(answers().back().final);
        EXPECT_FALSE(sheet->superview());
    }
    EXPECT_EQ(answers().size(), 5u);
}

// A page toast in the page's window view, a global one in the key window; both go after their
// time and neither answers.
TEST_F(InterfaceTest, ToastsShowWhereAskedAndLeaveAfterTheirDuration)
{
    operation->toast(
        context("toast", base::Value { { "msg", "hi" }, { "location", "top" }, { "duration", 1000 } }));
    auto toast = lastSubviewOf<XQToast>(*controller->view());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->textLabel()->text(), "hi");
    EXPECT_EQ(toast->position(), "top");
    EXPECT_DOUBLE_EQ(toast->duration(), 1.0);
    clock.advance(0.5);
    EXPECT_TRUE(toast->superview());
    clock.advance(2);
    EXPECT_FALSE(toast->superview());

    operation->toast(context("toast", base::Value { { "msg", "all" }, { "global", true } }));
    auto global = lastSubviewOf<XQToast>(*window);
    ASSERT_TRUE(global);
    EXPECT_EQ(global->position(), "bottom");
    EXPECT_DOUBLE_EQ(global->duration(), 2.0);
    clock.advance(3);
    EXPECT_FALSE(global->superview());
    EXPECT_TRUE(answers().empty());
}

// modal: the whole page area; not modal: a box in the page container, centred across it and on
// the page area's height. A second call keeps the container.
TEST_F(InterfaceTest, ProgressCoversThePageOrSitsInItsContainer)
{
    const ui::Rect area = controller->view()->bounds();
    operation->showProgress(context("showProgress", base::Value { { "modal", false }, { "title", "t" } }));
    auto hud = operation->progress();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview().get(), pageView.get());
    const double side = XQProgress::boxSide;
    EXPECT_EQ(hud->frame(),
        ui::Rect(pageView->bounds().width() / 2 - side / 2, (area.height() - side) / 2 - 100, side, side));

    // Again, modal: new frame, same container, same HUD.
    operation->showProgress(context("showProgress", base::Value { { "animationType", "ZOOM" } }));
    EXPECT_EQ(operation->progress(), hud);
    EXPECT_EQ(hud->superview().get(), pageView.get());
    EXPECT_EQ(hud->frame(), area);

    operation->hideProgress(context("hideProgress", base::Value::object()));
    EXPECT_FALSE(hud->superview());
    // Shown once more, modal: now in the page area.
    operation->showProgress(context("showProgress", base::Value::object()));
    EXPECT_EQ(hud->superview().get(), controller->view().get());
    settle();
    operation->hideProgress(context("hideProgress", base::Value::object()));
    EXPECT_FALSE(hud->superview());
    EXPECT_TRUE(answers().empty());
}

TEST_F(InterfaceTest, PickerDatesAreReadInTheFormatOfTheirMode)
{
    auto at = [](std::optional<double> seconds) {
        std::time_t value = static_cast<std::time_t>(seconds.value_or(0));
        std::tm fields {};
        localtime_r(&value, &fields);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
        return std::string(text);
    };
    EXPECT_EQ(at(XQKIVUIComponentOperation::parsePickerDate("08:30", 0)), "2000-01-01 08:30");
    EXPECT_EQ(at(XQKIVUIComponentOperation::parsePickerDate("2024-02-29", 1)), "2024-02-29 00:00");
    EXPECT_EQ(at(XQKIVUIComponentOperation::parsePickerDate("2024-02-29 23:59", 2)), "2024-02-29 23:59");
    for (auto [text, mode] :
        { std::pair { "", 1 }, { "2024-13-01", 1 }, { "08:30x", 0 }, { "2024-02-29", 2 } })
        EXPECT_FALSE(XQKIVUIComponentOperation::parsePickerDate(text, mode)) << text;
}

// Done answers the chosen date's fields, cancel the error; a call while a picker shows opens no
// second picker and is answered at once with an error.
TEST_F(InterfaceTest, OpenPickerAnswersDoneAndCancel)
{
    operation->openPicker(context("openPicker", base::Value { { "type", "TIME" }, { "date", "08:30" } }));
    auto picker = operation->datePicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->isShowing());
    EXPECT_EQ(picker->datePickerMode(), 0);
    EXPECT_EQ(picker->date(), XQKIVUIComponentOperation::parsePickerDate("08:30", 0));
    settle();

    operation->openPicker(context("openPicker", base::Value { { "type", "date" } }));
    EXPECT_EQ(operation->datePicker(), picker);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].err, (base::Value { { "msg", "a picker is already showing" } }));
    EXPECT_TRUE(answers()[0].final);
    EXPECT_TRUE(picker->isShowing());
    pageView->answers.clear();

    picker->doneBtnClicked();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].ret,
        (base::Value { { "year", 2000 }, { "month", 1 }, { "day", 1 }, { "hour", 8 }, { "minute", 30 } }));
    EXPECT_TRUE(answers()[0].final);
    settle();

    operation->openPicker(
        context("openPicker", base::Value { { "type", "Date" }, { "date", "2024-02-29" } }));
    ASSERT_NE(operation->datePicker(), picker);
    EXPECT_EQ(operation->datePicker()->datePickerMode(), 1);
    settle();
    operation->datePicker()->cancelBtnClicked();
    ASSERT_EQ(answers().size(), 2u);
    EXPECT_FALSE(answers()[1].ret);
    EXPECT_EQ(answers()[1].err, (base::Value { { "msg", "user canceled" } }));
    EXPECT_TRUE(answers()[1].final);
}

// On a tablet the anchor is the page container's rectangle in the page area, and a tap outside the
// popover answers as a cancel.
TEST_F(InterfaceTest, APopoverPickerClosedOutsideAnswersACancel)
{
    useTablet();

    operation->openPicker(context("openPicker",
        base::Value { { "arrowRect", { { "x", 10 }, { "y", 20 }, { "w", 30 }, { "h", 40 } } },
            { "arrowDirection", "UP" } }));
    auto picker = operation->datePicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->popover());
    EXPECT_EQ(picker->datePickerMode(), 2);
    EXPECT_EQ(picker->arrowRect(), ui::Rect(10, 120, 30, 40));
    EXPECT_EQ(picker->arrowDirection(), "up");
    settle();
    ui::TouchScript(window).tap(ui::Point(700, 1000));
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].err, (base::Value { { "msg", "user canceled" } }));
    EXPECT_TRUE(answers()[0].final);
    EXPECT_FALSE(picker->isShowing());
}
