// A page's alert, confirm and prompt shown as the engine's alert controller and answered by
// triggering its actions, one dialog at a time; a disposed page's dialogs complete at once.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageDialogs.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/policy/PolicyTestSupport.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

using namespace policytest;

namespace {

// Lets a loaded page raise dialogs from script, answers them by triggering an action of the alert
// controller on show, and checks the value the script got back. The script cannot end while its
// dialog is open, so it is started with evaluateLater and its value arrives in a shared optional.
// answer() waits for the alert and triggers the button, and run() joins both steps. Alerts, view
// controllers and the application are state of the process, so the fixture resets them before and
// after each test.
const char* dialogPage = "<!DOCTYPE html><html><head><title>dialogs</title></head><body>d</body></html>";

class PageDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        ui::Application::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        XQAlertController::resetForTesting();
        window = ui::Window::create();
        window->makeKeyAndVisible();
        // Dialogs are presented from the window's root view controller; the last test removes it
        // and its dialogs are cancelled.
        window->setRootViewController(ui::ViewController::create());
        main = makePage(widget.widget, { { "url", "index.html" } }, 0);
        ASSERT_TRUE(loadPage(*main));
    }
    void TearDown() override
    {
        // Without a display SetUp returns before a window exists, yet gtest still calls TearDown.
        if (window) {
            window->setRootViewController(nullptr);
            window->setHidden(true);
        }
        XQAlertController::resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    // Waits for the next alert to show and answers it with the button of that title.
    std::shared_ptr<ui::AlertController> answer(const std::string& key)
    {
        std::shared_ptr<ui::AlertController> alert;
        // One already answered may still be on its way out.
        waitFor([&] {
            alert = shownAlert();
            // Four conditions: an alert is there, it is not the one answered last, its view is
            // loaded and it has been presented. Triggering earlier could hit the previous dialog
            // or one not yet on screen.
            return alert && alert != lastAnswered.lock() && alert->isViewLoaded()
                && alert->presentingViewController();
        });
        // The result of waitFor is not used, so a timeout is noticed here and reported to the
        // caller as a null pointer.
        if (!alert || alert == lastAnswered.lock())
            return nullptr;
        lastAnswered = alert;
        // Buttons carry translated titles, so the key is translated the same way before the action
        // is looked up.
        EXPECT_TRUE(alert->triggerAction(engineLocalizedString(key)));
        return alert;
    }

    // Starts the script, answers its dialog and returns the script's value. If none arrives, the
    // text "no answer" comes back, which cannot be mistaken for the null of a cancelled prompt.
    base::Value run(const std::string& script, const std::string& key)
    {
        auto result = std::make_shared<std::optional<base::Value>>();
        evaluateLater(*main, script, result);
        auto alert = answer(key);
        waitFor([&] { return result->has_value(); });
        if (alert)
            lastMessage = alert->message();
        return result->value_or(base::Value("no answer"));
    }

    xqtest::SandboxScope sandbox;
    TestWidget widget { {}, { { "index.html", dialogPage } } };
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KIVWebView> main;
    std::string lastMessage;
    // Weak, so that remembering the last alert does not keep it alive after it has been dismissed.
    std::weak_ptr<ui::AlertController> lastAnswered;
};

std::vector<std::string> titles(const ui::AlertController& alert)
{
    std::vector<std::string> result;
    for (const auto& action : alert.actions())
        result.push_back(action->title());
    return result;
}

} // namespace

TEST_F(PageDialogTest, DialogsAreAnsweredThroughTheAlertController)
{
    const std::string ok = engineLocalizedString("好");
    const std::string cancel = engineLocalizedString("取消");

    auto result = std::make_shared<std::optional<base::Value>>();
    evaluateLater(*main, "confirm('Sure?')", result);
    auto alert = answer("好");
    ASSERT_TRUE(alert);
    // The engine's alert, presented through its queue.
    EXPECT_TRUE(std::dynamic_pointer_cast<XQAlertController>(alert));
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "Sure?");
    // The order matters too: cancel comes first, then the confirming button.
    EXPECT_EQ(titles(*alert), (std::vector<std::string> { cancel, ok }));
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    EXPECT_EQ(**result, true);

    struct Case {
        const char* name;
        std::string script;
        std::string button;
        base::Value expected;
    };
    // The alert case ends in a further expression because alert() itself gives no value; getting
    // "after alert" shows that the script went on. A cancelled confirm gives false, a cancelled
    // prompt gives null and not its default text.
    const std::vector<Case> cases = {
        { "confirm cancelled", "confirm('Really?')", "取消", false },
        { "alert", "alert('Hello'); 'after alert'", "好", "after alert" },
        { "prompt with its default text", "prompt('Name?', 'Ann')", "好", "Ann" },
        { "prompt cancelled", "prompt('Name?', 'Ann')", "取消", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.script, c.button), c.expected);
    }
    // The last case was a prompt, so this shows that its question, not the default text "Ann", is
    // the alert's message.
    EXPECT_EQ(lastMessage, "Name?");

    // The field's text is the answer.
    evaluateLater(*main, "prompt('City?', '')", result = std::make_shared<std::optional<base::Value>>());
    // answer() is not used here, because the text must be typed between the alert's appearance and
    // the button.
    ASSERT_TRUE(waitFor([&] { return shownAlert() && shownAlert()->isViewLoaded(); }));
    alert = shownAlert();
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(titles(*alert), (std::vector<std::string> { cancel, ok }));
    alert->textFields()[0]->setText("Oslo");
    // As in answer(), the action is triggered only after the alert has been presented.
    waitFor([&] { return alert->presentingViewController() != nullptr; });
    EXPECT_TRUE(alert->triggerAction(ok));
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    EXPECT_EQ(**result, "Oslo");
}

TEST_F(PageDialogTest, DialogsOfTwoPagesShowOneAfterTheOther)
{
    auto second = makePage(widget.widget, { { "url", "index.html" } }, 0);
    ASSERT_TRUE(loadPage(*second));
    auto first = std::make_shared<std::optional<base::Value>>();
    auto other = std::make_shared<std::optional<base::Value>>();
    evaluateLater(*main, "confirm('first')", first);
    auto firstAlert = answer("好");
    ASSERT_TRUE(firstAlert);
    evaluateLater(*second, "confirm('second')", other);
    // The second waits while the first is on its way out, then shows.
    auto secondAlert = answer("取消");
    ASSERT_TRUE(secondAlert);
    // Both pages share one alert queue, and each question must get an alert of its own. The
    // opposite answers, true and false, show that neither result went to the wrong page.
    EXPECT_NE(firstAlert, secondAlert);
    EXPECT_EQ(firstAlert->message(), "first");
    EXPECT_EQ(secondAlert->message(), "second");
    ASSERT_TRUE(waitFor([&] { return first->has_value() && other->has_value(); }));
    EXPECT_EQ(**first, true);
    EXPECT_EQ(**other, false);
}

TEST_F(PageDialogTest, ADisposedPageAnswersAtOnce)
{
    // The dialog object is called directly after disposal, and nothing waits before the checks, so
    // each completion has to run before its call returns.
    main->dispose();
    web::WebView& view = *main->wkWebView();
    bool alerted = false;
    main->dialogs().runJavaScriptAlert(
        view, { web::ScriptDialogType::Alert, "a", "", "" }, [&] { alerted = true; });
    EXPECT_TRUE(alerted);
    std::optional<bool> confirmed;
    main->dialogs().runJavaScriptConfirm(
        view, { web::ScriptDialogType::Confirm, "c", "", "" }, [&](bool ok) { confirmed = ok; });
    EXPECT_EQ(confirmed, false);
    std::vector<std::optional<std::string>> prompts;
    // The second text has the form of a bridge call, which must get "{}" as its result. Neither
    // prompt returns the default "d" or an empty optional.
    for (const char* text : { "plain", "xq://?{\"moduleName\":\"kiv\"}" })
        main->dialogs().runJavaScriptPrompt(view, { web::ScriptDialogType::Prompt, text, "d", "" },
            [&](std::optional<std::string> answer) { prompts.push_back(answer); });
    EXPECT_EQ(prompts, (std::vector<std::optional<std::string>> { "", "{}" }));
    EXPECT_FALSE(shownAlert());
}

TEST_F(PageDialogTest, WithoutAWindowADialogIsCancelled)
{
    window->setRootViewController(nullptr);
    // evaluate can wait for the value here, because no one has to press a button. The results are
    // those of the cancel button: false for confirm and null for prompt, despite its default text.
    EXPECT_EQ(evaluate(*main, "confirm('nowhere')"), false);
    EXPECT_EQ(evaluate(*main, "prompt('nowhere', 'x')"), nullptr);
}
