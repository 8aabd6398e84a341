// The device methods of the device operation against the simulated device: call addresses,
// message and mail composers, contact picking, clipboard, brightness, battery, screen recording,
// keyboard and memory events, vibration.

#include "tests/XQEngine/operations/device/DeviceTestSupport.h"

#include "XQEngine/operations/XQKIVDeviceOperation.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

using device::ComposeResult;

namespace deviceops {
namespace {

    // Drives the device methods of a kiv object by name, then compares the answers the page
    // recorded with what the simulated device kept. Calls take two ways: call() of the base
    // fixture invokes the kiv object, callOperation() invokes its device operation directly. Both
    // give back the callback id, and the answers are looked up by that id. The simulated device is
    // one shared object, reset around each test, so what one step sets still holds for the later
    // steps of the same test. Composer and picker results arrive through the manual clock or
    // finishPending(), so one of them must run before those answers are read.
    class DeviceMethodsTest : public DeviceTest {
    protected:
        DeviceMethodsTest()
        {
            // The cast gives null if the kiv object's device operation has another type;
            // callOperation() goes through this pointer.
            operation = std::dynamic_pointer_cast<XQKIVDeviceOperation>(kiv->deviceOperation());
            // Runs after the base constructor has reset the device, so that reset cannot undo the
            // setting.
            simulated().clipboard().setUsesSystemClipboard(false);
        }
        // A method the kiv object does not carry itself (the facade's), called on the operation.
        int64_t callOperation(const std::string& name, base::Value param, base::Value* returned = nullptr)
        {
            // The context gets the bare name and only the invocation adds the colon, while call()
            // uses the full selector for both.
            auto context = page->context(kiv, name, std::move(param));
            int64_t cbId = context->cbId();
            XQValue value = operation->xq_invokeMethod(name + ":", XQValue(context));
            // A method that returns nothing stores an empty value here, so a variable reused over
            // several calls never keeps the result of an earlier one.
            if (returned)
                *returned = value.value() ? *value.value() : base::Value();
            return cbId;
        }
        // A wrong number of answers is recorded as a failure but does not stop the test; with
        // none, a default answer is returned instead of indexing an empty list.
        KIVTestPage::Answer only(int64_t cbId)
        {
            auto answers = answersFor(cbId);
            EXPECT_EQ(answers.size(), 1u);
            return answers.empty() ? KIVTestPage::Answer {} : answers[0];
        }
        std::shared_ptr<XQKIVDeviceOperation> operation;
    };

    TEST_F(DeviceMethodsTest, CallTypesOpenTheirAddresses)
    {
        struct Case {
            base::Value param;
            // Empty means that no address may be opened and that the call must end in an error.
            std::optional<std::string> url;
        };
        const std::vector<Case> cases = {
            { { { "number", "10086" } }, "telprompt://10086" },
            { { { "number", "10086" }, { "type", "TEL" } }, "tel://10086" },
            { { { "number", "10086" }, { "type", "facetime" } }, "facetime://10086" },
            { { { "number", "10086" }, { "type", "pigeon" } }, "telprompt://10086" },
            { { { "type", "tel" } }, std::nullopt },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.param.dump());
            // The list of opened addresses grows over the whole process, so each case checks its
            // growth by one and not its absolute size.
            size_t before = openedURLs().size();
            auto answer = only(call("call", testCase.param));
            EXPECT_TRUE(answer.final);
            if (testCase.url) {
                // Must be an ASSERT: back() on an empty list would be undefined behaviour.
                ASSERT_EQ(openedURLs().size(), before + 1);
                EXPECT_EQ(openedURLs().back(), *testCase.url);
                EXPECT_EQ(*answer.ret, base::Value::object());
            } else {
                EXPECT_EQ(openedURLs().size(), before);
                EXPECT_EQ(*answer.err, (base::Value { { "msg", "param error" } }));
            }
        }
    }

    TEST_F(DeviceMethodsTest, MessageComposerTakesNumbersAndTexts)
    {
        // The numbers mix an integer and a string, and both must reach the composer as strings. An
        // empty text does not stop the composer from opening; it gives an empty body.
        int64_t id = call("sms", { { "text", "" }, { "numbers", { 123, "456" } } });
        m_clock.drain();
        auto answer = only(id);
        EXPECT_EQ(*answer.ret, (base::Value { { "status", true } }));
        ASSERT_EQ(simulated().composers().messages().size(), 1u);
        EXPECT_EQ(
            simulated().composers().messages()[0].recipients, (std::vector<std::string> { "123", "456" }));
        EXPECT_EQ(simulated().composers().messages()[0].body, "");

        // Cancelled; a second call while one is open: only the last is answered.
        simulated().composers().setMessageResult(ComposeResult::Cancelled);
        // Holding the answers keeps the first composer open while the second call comes in;
        // otherwise the two calls would not overlap.
        simulated().composers().setHoldsAnswers(true);
        int64_t first = call("sms", { { "text", "a" } });
        int64_t second = call("sms", { { "text", "b" } });
        simulated().composers().finishPending();
        // The replaced call gets no answer at all, not even a failure, so a page cannot count on
        // one for each call.
        EXPECT_TRUE(answersFor(first).empty());
        EXPECT_EQ(*only(second).ret, (base::Value { { "status", false } }));

        simulated().composers().setCanSendText(false);
        // Read without draining the clock and while answers are still held: the refusal is given
        // within the call itself.
        auto refused = only(call("sms", base::Value::object()));
        EXPECT_EQ(*refused.err, (base::Value { { "msg", "Can not send text" } }));
    }

    TEST_F(DeviceMethodsTest, MailComposerAndItsRefusal)
    {
        // The attachments hold a path and a number. Neither is attached, yet the mail is still
        // composed and answered with status true.
        int64_t id = call("mail",
            { { "recipients", { "a@example.com" } }, { "subject", "Hi" }, { "body", "<b>x</b>" },
                { "attachments", { "/etc/passwd", 5 } } });
        m_clock.drain();
        EXPECT_EQ(*only(id).ret, (base::Value { { "status", true } }));
        ASSERT_EQ(simulated().composers().mails().size(), 1u);
        const auto& mail = simulated().composers().mails()[0];
        EXPECT_EQ(mail.to, std::vector<std::string> { "a@example.com" });
        EXPECT_EQ(mail.subject, "Hi");
        EXPECT_TRUE(mail.attachments.empty()) << "a path outside the engine's folders is skipped";

        simulated().composers().setCanSendMail(false);
        auto refused = only(call("mail", base::Value::object()));
        // A refused mail answers with both a result and an error, so a page can look at either
        // one.
        EXPECT_EQ(*refused.ret, (base::Value { { "status", false } }));
        EXPECT_EQ(
            *refused.err, (base::Value { { "msg", "The device is not configured for sending email." } }));
    }

    TEST_F(DeviceMethodsTest, ContactPickerAnswersNameAndPhone)
    {
        struct Case {
            device::Contact contact;
            std::string name;
        };
        // The second name field goes in front of the first with no space between, so "San" and
        // "Zhang" give "ZhangSan". When the second is empty, the first stands alone.
        const Case cases[] = {
            { { "Ada", "", "555-1" }, "Ada" },
            { { "San", "Zhang", "555-2" }, "ZhangSan" },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            simulated().composers().setPickedContact(testCase.contact);
            int64_t id = call("openContacts", base::Value::object());
            m_clock.drain();
            EXPECT_EQ(*only(id).ret,
                (base::Value {
                    { "name", testCase.name }, { "phone", testCase.contact.phone }, { "status", true } }));
        }
        // The contact picked in the last round is still set, so the error below comes from the
        // permission and not from a missing contact.
        simulated().permissions().setState(device::Resource::Contacts, device::PermissionState::Denied);
        int64_t refused = call("openContacts", base::Value::object());
        m_clock.drain();
        EXPECT_EQ(
            *only(refused).err, (base::Value { { "code", 4 }, { "msg", "contact permission denied" } }));
    }

    TEST_F(DeviceMethodsTest, ClipboardBrightnessBatteryAndAccessibility)
    {
        callOperation("setClipboardData", { { "data", "copied" } });
        EXPECT_EQ(*only(callOperation("getClipboardData", base::Value::object())).ret,
            (base::Value { { "data", "copied" } }));
        // Without a "data" key the call leaves the clipboard as it was; it does not clear it.
        callOperation("setClipboardData", base::Value::object());
        EXPECT_EQ(simulated().clipboard().text(), "copied");

        base::Value returned;
        // The value comes as text and is read back as a number, through the return value of the
        // getter and not through an answer.
        callOperation("setScreenBrightness", { { "value", "0.75" } });
        callOperation("getScreenBrightness", base::Value::object(), &returned);
        EXPECT_EQ(returned, (base::Value { { "value", 0.75 } }));
        // Text that is not a number is ignored, so the brightness stays at 0.75 instead of
        // dropping to 0.
        callOperation("setScreenBrightness", { { "value", "bright" } });
        EXPECT_EQ(simulated().brightness(), 0.75);

        // A full battery counts as not charging. The level is cut and not rounded: 0.555 gives 55,
        // where rounding would give 56.
        simulated().battery().set(device::BatteryState::Full, 0.555);
        // Has to come before the first battery query, because that query switches monitoring on.
        EXPECT_FALSE(simulated().battery().isMonitoringEnabled());
        EXPECT_EQ(*only(callOperation("getBatteryInfo", base::Value::object())).ret,
            (base::Value { { "isCharging", false }, { "level", 55 } }));
        EXPECT_TRUE(simulated().battery().isMonitoringEnabled()) << "switched on and left on";
        simulated().battery().set(device::BatteryState::Charging, 0.5);
        callOperation("getBatteryInfoSync", base::Value::object(), &returned);
        EXPECT_EQ(returned, (base::Value { { "isCharging", true }, { "level", 50 } }));
        // Whole percentages as the platform's single-precision level gives them.
        for (auto [level, percent] : { std::pair { 0.57, 57 }, { 0.29, 29 }, { 0.999, 99 } }) {
            // In double precision 0.57 * 100 is slightly below 57 and would be cut to 56; in
            // single precision the product rounds to 57 before the cut. The same holds for 0.29
            // and 29, while 0.999 gives 99.9 and so 99.
            simulated().battery().set(device::BatteryState::Charging, level);
            callOperation("getBatteryInfoSync", base::Value::object(), &returned);
            EXPECT_EQ(returned["level"], percent) << level;
        }

        simulated().setVoiceOverRunning(true);
        EXPECT_EQ(*only(callOperation("checkIsOpenAccessibility", base::Value::object())).ret,
            (base::Value { { "open", true } }));
    }

    TEST_F(DeviceMethodsTest, EventStreamsKeepTheirFirstContext)
    {
        int64_t first = callOperation("onKeyboardHeightChange", base::Value::object());
        // Registered again without an "off" in between: the first context stays in place and this
        // one is never answered.
        int64_t second = callOperation("onKeyboardHeightChange", base::Value::object());
        // Only the height of the end frame and the duration reach the page; the position and width
        // are not part of the answer.
        base::NotificationCenter::defaultCenter().post(ui::KeyboardWillChangeFrameNotification, nullptr,
            { { ui::KeyboardFrameEndUserInfoKey,
                  { { "x", 0 }, { "y", 451 }, { "width", 375 }, { "height", 216 } } },
                { ui::KeyboardAnimationDurationUserInfoKey, 0.25 } });
        ASSERT_EQ(answersFor(first).size(), 1u);
        EXPECT_EQ(*answersFor(first)[0].ret, (base::Value { { "height", 216.0 }, { "duration", 0.25 } }));
        // The answer is not final, which keeps the callback usable for later events.
        EXPECT_FALSE(answersFor(first)[0].final);
        EXPECT_TRUE(answersFor(second).empty());
        callOperation("offKeyboardHeightChange", base::Value::object());
        // After the "off" call this post must change nothing, so the first context keeps its
        // single answer.
        base::NotificationCenter::defaultCenter().post(ui::KeyboardWillChangeFrameNotification);
        EXPECT_EQ(answersFor(first).size(), 1u);

        // Registered before the state changes, so that both are seen. The stream says "start" and
        // "stop", while the query for the current state says "off".
        int64_t recording = callOperation("onScreenRecordingStateChanged", base::Value::object());
        EXPECT_EQ(*only(callOperation("getScreenRecordingState", base::Value::object())).ret,
            (base::Value { { "state", "off" } }));
        simulated().setScreenCaptured(true);
        simulated().setScreenCaptured(false);
        // Exactly two answers, so registering alone sends none.
        ASSERT_EQ(answersFor(recording).size(), 2u);
        EXPECT_EQ(*answersFor(recording)[0].ret, (base::Value { { "state", "start" } }));
        EXPECT_EQ(*answersFor(recording)[1].ret, (base::Value { { "state", "stop" } }));

        int64_t memory = callOperation("onMemoryWarning", base::Value::object());
        base::NotificationCenter::defaultCenter().post(ui::ApplicationDidReceiveMemoryWarningNotification);
        EXPECT_EQ(*only(memory).ret, (base::Value { { "level", 5 } }));
        // No "off" call was made for the memory stream, so only dispose can end it here. The
        // fixture's destructor disposes the object once more, so dispose has to bear a second
        // call.
        kiv->dispose();
        base::NotificationCenter::defaultCenter().post(ui::ApplicationDidReceiveMemoryWarningNotification);
        EXPECT_EQ(answersFor(memory).size(), 1u) << "dispose removes the observers";
    }

    TEST_F(DeviceMethodsTest, VibrateShortStylesAndLong)
    {
        // An empty type means medium, just as a missing one does in the call after the loop. The
        // five short calls therefore give light, heavy and three times medium.
        for (const char* type : { "light", "heavy", "medium", "" })
            callOperation("vibrateShort", { { "type", type } });
        callOperation("vibrateShort", base::Value::object());
        int64_t id = callOperation("vibrateLong", base::Value::object());
        EXPECT_EQ(simulated().vibrations(),
            (std::vector<std::string> { "impact-light", "impact-heavy", "impact-medium", "impact-medium",
                "impact-medium", "vibrate" }));
        // The long vibration ends its call with a final answer that carries neither a result nor
        // an error.
        auto answer = only(id);
        EXPECT_TRUE(answer.final);
        EXPECT_FALSE(answer.ret);
        EXPECT_FALSE(answer.err);
    }

} // namespace
} // namespace deviceops
