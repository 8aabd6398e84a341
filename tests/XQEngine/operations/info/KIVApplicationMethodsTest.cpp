// The kiv application methods on a recording page: the icon badge behind the notification
// permission, keep-screen-on, the phone number, the installed widgets and callMethodSync's
// unknown names.

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace kivinfo {
namespace {

    using device::PermissionState;
    using device::Resource;
    using device::ScriptedAnswer;
    using kivobject::KIVTestPage;

    // Calls kiv methods by name on a page without a widget and compares the shared application's
    // state with what the page was answered. The application and the simulated device belong to
    // the whole process, so the fixture resets both before and after a test. Permission answers
    // and other queued work run when the manual clock is drained.
    class KIVApplicationMethodsTest : public testing::Test {
    protected:
        KIVApplicationMethodsTest()
        {
            ui::Application::shared().resetForTesting();
            device::SimulatedDevice::shared().reset();
            page = std::make_shared<KIVTestPage>(nullptr);
            kiv = page->makeKiv();
        }
        ~KIVApplicationMethodsTest() override
        {
            // Disposed of before the clock is drained, so what is left in the queue runs while the
            // page lives and before the shared objects are reset. Otherwise it could change the
            // state the next test starts with.
            kiv->dispose();
            clock.drain();
            device::SimulatedDevice::shared().reset();
            ui::Application::shared().resetForTesting();
        }

        // The kiv method (asynchronous, or synchronous with `sync`) with a fresh context; the value
        // it returns and the callback id of the call.
        base::Value call(
            const std::string& name, base::Value param, bool sync = false, int64_t* cbId = nullptr)
        {
            // With sync, getAppIconBadge becomes "jsmethod_sync_getAppIconBadge:", without it
            // "jsmethod_getAppIconBadge:".
            std::string selector = (sync ? "jsmethod_sync_" : "jsmethod_") + name + ":";
            auto context = page->context(kiv, name, std::move(param));
            // Taken before the method runs, so a test can match an answer to this very call.
            if (cbId)
                *cbId = context->cbId();
            XQValue value = XQRuntime::invokeMethod(*kiv, selector, XQValue(context));
            // A method that returns nothing gives a null value here, so callers cannot tell it
            // from one that returned null.
            return value.value() ? *value.value() : base::Value();
        }

        xqtest::SandboxScope sandbox;
        xqtest::ManualClock clock;
        std::shared_ptr<KIVTestPage> page;
        std::shared_ptr<XQKIV> kiv;
    };

    // The badge is set once the notification permission is granted (asked for when undetermined)
    // and never answered; a refusal changes nothing.
    TEST_F(KIVApplicationMethodsTest, IconBadgeNeedsTheNotificationPermission)
    {
        struct Case {
            PermissionState state;
            ScriptedAnswer answer;
            base::Value param;
            // The number expected afterwards; 42 is the one set before the call and so stands for
            // no change.
            int badge;
        };
        // A text is read up to its first character that is not a digit, so "12abc" gives 12, and
        // "0" is a real value that sets the badge to 0. In the Denied case the scripted grant has
        // no effect, as a permission already refused is not asked for again. A call without a
        // badge changes nothing even when permitted.
        const Case cases[] = {
            { PermissionState::Authorized, ScriptedAnswer::Grant, { { "badge", "5" } }, 5 },
            { PermissionState::Authorized, ScriptedAnswer::Grant, { { "badge", 8 } }, 8 },
            { PermissionState::Authorized, ScriptedAnswer::Grant, { { "badge", "12abc" } }, 12 },
            { PermissionState::Authorized, ScriptedAnswer::Grant, { { "badge", "0" } }, 0 },
            { PermissionState::NotDetermined, ScriptedAnswer::Grant, { { "badge", "3" } }, 3 },
            { PermissionState::NotDetermined, ScriptedAnswer::Deny, { { "badge", "3" } }, 42 },
            { PermissionState::Denied, ScriptedAnswer::Grant, { { "badge", "7" } }, 42 },
            { PermissionState::Authorized, ScriptedAnswer::Grant, base::Value::object(), 42 },
        };
        auto& permissions = device::SimulatedDevice::shared().permissions();
        auto& application = ui::Application::shared();
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.param.dump() + " " + device::permissionStateName(entry.state));
            // Clears the state and the scripted answer of the previous case, so that a grant there
            // cannot help this one.
            permissions.reset();
            permissions.setState(Resource::Notifications, entry.state);
            permissions.setScriptedAnswer(Resource::Notifications, entry.answer);
            // A number that no case sets itself, so an unchanged badge cannot be mistaken for a
            // written one.
            application.setApplicationIconBadgeNumber(42);
            call("setAppIconBadge", entry.param);
            // Lets a permission answer that is still queued arrive before the badge is read.
            clock.drain();
            EXPECT_EQ(application.applicationIconBadgeNumber(), entry.badge);
            EXPECT_EQ(call("getAppIconBadge", base::Value::object(), true), entry.badge);
        }
        // Holds for all eight cases together: neither setting nor reading the badge called back,
        // whether the permission was given or refused.
        EXPECT_TRUE(page->answers().empty());
    }

    // "keepScreenOn" wins over "keepOn"; either way the call answers {}.
    TEST_F(KIVApplicationMethodsTest, KeepScreenOnReadsBothKeys)
    {
        struct Case {
            base::Value param;
            bool idleTimerDisabled;
        };
        // The second case sets the two keys against each other, and the last two show that the
        // texts "true" and "false" are read as booleans.
        const Case cases[] = {
            { { { "keepOn", true } }, true },
            { { { "keepScreenOn", false }, { "keepOn", true } }, false },
            { { { "keepScreenOn", "true" } }, true },
            { { { "keepOn", "false" } }, false },
        };
        auto& application = ui::Application::shared();
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.param.dump());
            // Starts from the opposite of the expected state, so a call that did nothing would
            // fail the check.
            application.setIdleTimerDisabled(!entry.idleTimerDisabled);
            int64_t cbId = 0;
            call("setKeepScreenOn", entry.param, false, &cbId);
            EXPECT_EQ(application.isIdleTimerDisabled(), entry.idleTimerDisabled);
            // The id ties the answer to this call, as the page's list also holds the answers of
            // the cases before it.
            EXPECT_EQ(page->answers().back().cbId, cbId);
            EXPECT_EQ(page->answers().back().ret, base::Value::object());
            EXPECT_TRUE(page->answers().back().final);
        }
        // Neither key: nothing changes, still answered.
        application.setIdleTimerDisabled(true);
        call("setKeepScreenOn", base::Value::object());
        EXPECT_TRUE(application.isIdleTimerDisabled());
        EXPECT_EQ(page->answers().back().ret, base::Value::object());
    }

    // The phone number is never read; the installed widgets of a fresh sandbox are none.
    TEST_F(KIVApplicationMethodsTest, PhoneNumberWidgetsAndUnknownServiceNames)
    {
        // With "sync" set the empty number is only returned. Without it, the same method returns
        // it and also sends it to the callback as {"value": ""}.
        EXPECT_EQ(call("getPhoneNumber", { { "sync", true } }, true), "");
        EXPECT_TRUE(page->answers().empty());
        EXPECT_EQ(call("getPhoneNumber", base::Value::object(), true), "");
        EXPECT_EQ(page->answers().back().ret, (base::Value { { "value", "" } }));

        call("getFsWidgets", base::Value::object());
        // The two forms report no widgets differently: the asynchronous one answers a false
        // status, the synchronous one returns an empty list.
        EXPECT_EQ(page->answers().back().ret, (base::Value { { "status", false } }));
        EXPECT_TRUE(page->answers().back().final);
        EXPECT_EQ(call("getFsWidgetsSync", base::Value::object(), true), base::Value::array());

        // Earlier calls in this test were answered, so the count is kept to show that the
        // following ones add nothing.
        size_t answers = page->answers().size();
        // An unknown service, getModuleInfo and a call without a method name all give null.
        for (base::Value param : { base::Value { { "methodName", "noSuchService" } },
                 base::Value { { "methodName", "getModuleInfo" } }, base::Value::object() })
            EXPECT_TRUE(call("callMethodSync", param, true).is_null()) << param.dump();
        // An unknown name is dropped without an answer on the asynchronous way as well.
        call("callMethod", { { "methodName", "noSuchService" } });
        EXPECT_EQ(page->answers().size(), answers);
        call("callMethod", { { "methodName", "setTimeoutSafely" } });
        // setTimeoutSafely is a known service, so exactly one answer is added. It carries neither
        // a result nor an error and only tells the page that the call is finished.
        ASSERT_EQ(page->answers().size(), answers + 1);
        EXPECT_FALSE(page->answers().back().ret);
        EXPECT_FALSE(page->answers().back().err);
        EXPECT_TRUE(page->answers().back().final);
    }

} // namespace
} // namespace kivinfo
