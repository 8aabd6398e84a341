// The information calls on a recording page: the keys and values of the system information
// against the device profile and the simulated device, the battery level as an integer, the
// authorisation facts per permission state, the theme, the orientation, and the two settings
// pages.

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"

#include "XQEngine/operations/XQKIVBaseOperation.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <set>

namespace kivinfo {
namespace {

    using device::PermissionState;
    using device::Resource;
    using kivobject::KIVTestPage;

    // Fixture for tests that call the operation without a running engine. The application, the
    // screen and the simulated device are shared by the whole process, so they are reset on both
    // sides of a test: before, against what another suite left, and after, so that a changed
    // profile or permission does not reach the next one.
    class KIVBaseOperationTest : public testing::Test {
    protected:
        KIVBaseOperationTest()
        {
            ui::Application::shared().resetForTesting();
            ui::Screen::main().resetProfile();
            device::SimulatedDevice::shared().reset();
            // The id given here comes back from the operation as the "appId" under "host", which
            // the tests compare.
            widget = xqtest::makeWidget(folder, "A0000000000077");
            page = std::make_shared<KIVTestPage>(widget);
            kiv = page->makeKiv();
            // The cast gives null when the kiv object makes another class. The first test asserts
            // on that; the helpers below dereference the pointer without a check.
            operation = std::dynamic_pointer_cast<XQKIVBaseOperation>(kiv->baseOperation());
        }
        ~KIVBaseOperationTest() override
        {
            // The kiv object is disposed of while page, widget and clock are still alive, and
            // before the shared device, screen and application are put back.
            kiv->dispose();
            clock.drain();
            device::SimulatedDevice::shared().reset();
            ui::Screen::main().resetProfile();
            ui::Application::shared().resetForTesting();
        }

        // The operation's method "<name>:" with a fresh context; the value it returns.
        base::Value call(const std::string& name, int64_t* cbId = nullptr)
        {
            // The operation gets its arguments from the context alone, here an empty dictionary.
            // Each call makes its own context, so callback ids can be used to tell answers apart.
            auto context = page->context(kiv, name, base::Value::object());
            // Handed out so that a test can match the id with the one the page records beside the
            // answer.
            if (cbId)
                *cbId = context->cbId();
            // Invoked by name, the way a page's request names a method, and not as a C++ call. The
            // colon belongs to the method's name and stands for the one argument, the context.
            XQValue value = operation->xq_invokeMethod(name + ":", XQValue(context));
            // A method that returns nothing gives a null value here, which is how the asynchronous
            // forms are recognised.
            return value.value() ? *value.value() : base::Value();
        }
        void setProfile(const std::string& identifier)
        {
            auto profile = ui::DeviceProfile::named(identifier);
            // Guards the dereference below. A fatal assertion leaves just this helper, not the
            // test that called it.
            ASSERT_TRUE(profile) << identifier;
            ui::Screen::main().setProfile(*profile);
        }
        void setSystemVersion(const std::string& version)
        {
            // Works on a copy of the current profile, so a screen chosen earlier with setProfile
            // keeps its size and scale and the version alone changes.
            ui::DeviceProfile profile = ui::Screen::main().profile();
            profile.systemVersion = version;
            ui::Screen::main().setProfile(profile);
        }
        device::Permissions& permissions() { return device::SimulatedDevice::shared().permissions(); }

        // Members are destroyed in reverse order: operation, kiv, page and widget go before the
        // folder, the clock and the sandbox they were built on. Keep new members in that order.
        xqtest::SandboxScope sandbox;
        xqtest::ManualClock clock;
        xqtest::TemporaryDirectory folder;
        std::shared_ptr<XQWidget> widget;
        std::shared_ptr<KIVTestPage> page;
        std::shared_ptr<XQKIV> kiv;
        std::shared_ptr<XQKIVBaseOperation> operation;
    };

    // A set, so two dictionaries compare by their keys whatever the order, and a missing key fails
    // as much as an extra one.
    std::set<std::string> keysOf(const base::Value& dictionary)
    {
        std::set<std::string> keys;
        for (const auto& [key, value] : dictionary.items())
            keys.insert(key);
        return keys;
    }

    // The made operation is the registry's class, found by the kiv object.
    TEST_F(KIVBaseOperationTest, TheKivObjectMakesTheBaseOperationByName)
    {
        ASSERT_TRUE(operation);
        EXPECT_EQ(operation->className(), "XQKIVBaseOperation");
        // A second request gives the same object, not a new one, so the pointer kept by the
        // fixture stays the one the kiv object uses.
        EXPECT_EQ(kiv->baseOperation(), operation);
    }

    // getSystemInfoSync holds exactly the keys of the five dictionaries and "batteryLevel"; on the
    // built-in phone each has the profile's or the device's value.
    TEST_F(KIVBaseOperationTest, SystemInfoHasEveryKeyWithTheDevicesValues)
    {
        base::Value info = call("getSystemInfoSync");
        std::set<std::string> expectedKeys;
        for (const char* part : { "getWindowInfo", "getDeviceInfo", "getAppBaseInfo", "getSystemSetting",
                 "getAppAuthorizeSetting" }) {
            for (const auto& key : keysOf(call(part))) {
                // insert reports false for a key that is already there. This shows that the five
                // dictionaries do not overlap, so merging them cannot let one overwrite another's
                // value.
                EXPECT_TRUE(expectedKeys.insert(key).second) << key << " appears twice";
            }
        }
        expectedKeys.insert("batteryLevel");
        EXPECT_EQ(keysOf(info), expectedKeys);
        // The names are also written out, because the comparison above takes both sides from the
        // operation and would still hold if a key were renamed in both places.
        EXPECT_EQ(expectedKeys,
            (std::set<std::string> { "pixelRatio", "screenWidth", "screenHeight", "windowWidth",
                "windowHeight", "statusBarHeight", "safeArea", "brand", "model", "system", "platform",
                "SDKVersion", "enableDebug", "host", "version", "theme", "bluetoothEnabled",
                "locationEnabled", "wifiEnabled", "deviceOrientation", "albumAuthorized", "cameraAuthorized",
                "bluetoothAuthorized", "locationAuthorized", "locationReducedAccuracy",
                "microphoneAuthorized", "notificationAuthorized", "notificationAlertAuthorized",
                "notificationBadgeAuthorized", "notificationSoundAuthorized", "phoneCalendarAuthorized",
                "batteryLevel" }));

        struct Case {
            const char* key;
            base::Value value;
        };
        // The safe area is the 375 by 667 screen less the 20 point status bar at the top: it runs
        // from 20 to 667, which makes the height 647. The model is asked from the same helper and
        // so is not tied to the machine that runs the test.
        const Case cases[] = {
            { "pixelRatio", 2 },
            { "screenWidth", 375 },
            { "screenHeight", 667 },
            // No window holds the page.
            { "windowWidth", 0 },
            { "windowHeight", 0 },
            { "statusBarHeight", 20 },
            { "safeArea",
                { { "top", 20 }, { "left", 0 }, { "bottom", 667 }, { "right", 375 }, { "width", 375 },
                    { "height", 647 } } },
            { "brand", "Phone" },
            { "model", XQAppUtils::getModel() },
            { "system", "PhoneOS 15.0" },
            { "platform", "ios" },
            { "SDKVersion", "3.0.60" },
            { "enableDebug", false },
            { "host", { { "appId", "A0000000000077" } } },
            { "theme", "light" },
            { "bluetoothEnabled", false },
            { "wifiEnabled", false },
            { "deviceOrientation", "portrait" },
            { "bluetoothAuthorized", false },
            { "phoneCalendarAuthorized", false },
            // The built-in battery is full.
            { "batteryLevel", 100 },
        };
        for (const auto& entry : cases)
            EXPECT_EQ(info[entry.key], entry.value) << entry.key;
        // Checked apart from the value, since a comparison with 100 need not tell an integer from
        // a floating 100.0.
        EXPECT_TRUE(info["batteryLevel"].is_number_integer());
        // The type alone is checked; the version's text is not fixed by this test.
        EXPECT_TRUE(info["version"].is_string());
        // Start-up set no language here: the key is absent, not null.
        EXPECT_FALSE(info.contains("language"));
    }

    // The level times 100, truncated to an integer (in the platform's single precision, so 0.57
    // is 57). Monitoring is switched on by the call, so a level is there to read.
    TEST_F(KIVBaseOperationTest, BatteryLevelIsTheTruncatedPercentage)
    {
        auto& battery = device::SimulatedDevice::shared().battery();
        // 0.999 gives 99, so the level is cut and not rounded. 0.57, 0.29 and 0.58 are the
        // delicate ones: in double precision 0.29 times 100 is 28.999999999999996 and would be cut
        // to 28, while the single precision product is exactly 29.
        const std::pair<double, int64_t> cases[]
            = { { 0.57, 57 }, { 0.999, 99 }, { 0.29, 29 }, { 0.58, 58 }, { 0, 0 }, { 1, 100 } };
        for (const auto& [level, expected] : cases) {
            // Each level starts from a fresh battery, so the monitoring check at the end of the
            // turn speaks for this turn's call and not for an earlier one.
            battery.reset();
            battery.set(device::BatteryState::Unplugged, level);
            base::Value info = call("getSystemInfoSync");
            // The type is asserted before the value is fetched, as the conversion to int64_t could
            // hide a fraction.
            ASSERT_TRUE(info["batteryLevel"].is_number_integer()) << level;
            EXPECT_EQ(info["batteryLevel"].get<int64_t>(), expected) << level;
            EXPECT_TRUE(battery.isMonitoringEnabled());
        }
    }

    // Authorised means allowed and already decided: a resource never asked about is not
    // authorised, a limited photo library is.
    TEST_F(KIVBaseOperationTest, AuthorisationFollowsThePermissionStates)
    {
        struct Case {
            Resource resource;
            PermissionState state;
            const char* key;
            bool authorised;
        };
        // Four keys, the general one and those for alert, badge and sound, are fed from the single
        // Notifications resource, so the rows spread the states over them. Limited appears for the
        // photo library alone.
        const Case cases[] = {
            { Resource::Camera, PermissionState::NotDetermined, "cameraAuthorized", false },
            { Resource::Camera, PermissionState::Authorized, "cameraAuthorized", true },
            { Resource::Camera, PermissionState::Denied, "cameraAuthorized", false },
            { Resource::Camera, PermissionState::Restricted, "cameraAuthorized", false },
            { Resource::Photos, PermissionState::Limited, "albumAuthorized", true },
            { Resource::Photos, PermissionState::Authorized, "albumAuthorized", true },
            { Resource::Photos, PermissionState::NotDetermined, "albumAuthorized", false },
            { Resource::Microphone, PermissionState::Authorized, "microphoneAuthorized", true },
            { Resource::Microphone, PermissionState::NotDetermined, "microphoneAuthorized", false },
            { Resource::Microphone, PermissionState::Denied, "microphoneAuthorized", false },
            { Resource::Location, PermissionState::Authorized, "locationAuthorized", true },
            { Resource::Location, PermissionState::Denied, "locationAuthorized", false },
            { Resource::Notifications, PermissionState::Authorized, "notificationAuthorized", true },
            { Resource::Notifications, PermissionState::Authorized, "notificationBadgeAuthorized", true },
            { Resource::Notifications, PermissionState::Denied, "notificationAlertAuthorized", false },
            { Resource::Notifications, PermissionState::NotDetermined, "notificationSoundAuthorized", false },
        };
        for (const auto& entry : cases) {
            // Clears the state set by the previous row, so the checked key depends on this row's
            // resource only.
            permissions().reset();
            permissions().setState(entry.resource, entry.state);
            base::Value facts = call("getAppAuthorizeSetting");
            EXPECT_EQ(facts[entry.key], entry.authorised)
                << entry.key << " in state " << device::permissionStateName(entry.state);
            // Bluetooth and calendar are reported as not authorised in every row, whichever
            // resource was allowed.
            EXPECT_EQ(facts["bluetoothAuthorized"], false);
            EXPECT_EQ(facts["phoneCalendarAuthorized"], false);
        }

        // Reduced accuracy from version 14 on, for an authorised location.
        permissions().reset();
        permissions().setState(Resource::Location, PermissionState::Authorized);
        permissions().setReducedAccuracy(true);
        EXPECT_EQ(call("getAppAuthorizeSetting")["locationReducedAccuracy"], true);
        // Permission and reduced accuracy stay as set; the older version alone turns the answer to
        // false.
        setSystemVersion("13.7");
        EXPECT_EQ(call("getAppAuthorizeSetting")["locationReducedAccuracy"], false);
    }

    // "dark" only from version 13 on and only while the application's appearance is dark.
    TEST_F(KIVBaseOperationTest, ThemeFollowsTheAppearanceFromVersionThirteen)
    {
        struct Case {
            const char* version;
            ui::InterfaceStyle style;
            const char* theme;
        };
        // 13.0 is the first version that may answer "dark". With 12.4 the appearance is dark as
        // well, yet the theme stays "light".
        const Case cases[] = {
            { "15.0", ui::InterfaceStyle::Dark, "dark" },
            { "13.0", ui::InterfaceStyle::Dark, "dark" },
            { "15.0", ui::InterfaceStyle::Light, "light" },
            { "12.4", ui::InterfaceStyle::Dark, "light" },
        };
        for (const auto& entry : cases) {
            // Version and appearance are both set in each turn, so no row leans on the one before
            // it.
            setSystemVersion(entry.version);
            ui::Application::shared().setInterfaceStyle(entry.style);
            EXPECT_EQ(call("getAppBaseInfo")["theme"], entry.theme) << entry.version;
        }
    }

    // The widget's "debug" preference, and the page without a widget.
    TEST_F(KIVBaseOperationTest, ApplicationInfoOfTheCallingWidget)
    {
        xqtest::TemporaryDirectory debugFolder;
        // A second widget with its own id, so an answer taken by mistake from the fixture's widget
        // would show in "host" as well as in "enableDebug".
        base::FileUtils::writeAtomically(debugFolder.file("config.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"A0000000000078\" version=\"1.0\">\n"
            "<content src=\"index.html\"/>\n<preference name=\"debug\" value=\"true\"/>\n</widget>\n");
        auto debugPage
            = std::make_shared<KIVTestPage>(XQWidget::initWithConfigPath(debugFolder.file("config.xml")));
        auto debugKiv = debugPage->makeKiv();
        // The operation belongs to the fixture's page, but the context comes from the other one.
        // The answer must follow the context's page, not the page the operation was made for.
        auto info = operation->getAppBaseInfo(
            debugPage->context(debugKiv, "getAppBaseInfo", base::Value::object()));
        EXPECT_EQ(info["enableDebug"], true);
        EXPECT_EQ(info["host"], (base::Value { { "appId", "A0000000000078" } }));

        // A page without a widget still gets a full answer: debugging is off and "host" keeps its
        // "appId" key.
        auto bare = std::make_shared<KIVTestPage>(nullptr);
        auto bareKiv = bare->makeKiv();
        info = operation->getAppBaseInfo(bare->context(bareKiv, "getAppBaseInfo", base::Value::object()));
        EXPECT_EQ(info["enableDebug"], false);
        EXPECT_EQ(info["host"], (base::Value { { "appId", "" } }));
    }

    // Landscape on a notched phone: the screen's sides swap, the orientation says so and the status
    // bar is hidden.
    TEST_F(KIVBaseOperationTest, LandscapeScreenOfANotchedPhone)
    {
        setProfile("phone-notch");
        base::Value portrait = call("getSystemInfoSync");
        EXPECT_EQ(portrait["pixelRatio"], 3);
        EXPECT_EQ(portrait["statusBarHeight"], 44);
        EXPECT_EQ(portrait["deviceOrientation"], "portrait");
        // The profile stays the same and only the orientation changes, so every difference between
        // the two dictionaries comes from the turn.
        ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
        base::Value landscape = call("getSystemInfoSync");
        EXPECT_EQ(landscape["screenWidth"], 812);
        EXPECT_EQ(landscape["screenHeight"], 375);
        EXPECT_EQ(landscape["deviceOrientation"], "landscape");
        EXPECT_EQ(landscape["statusBarHeight"], 0);
        const base::Value& area = landscape["safeArea"];
        // No window holds this page, so the edges are checked only for agreeing with the width and
        // height. KIVInfoPageTest compares the exact landscape edges on a shown window.
        EXPECT_EQ(area["width"].get<double>(), area["right"].get<double>() - area["left"].get<double>());
        EXPECT_EQ(area["height"].get<double>(), area["bottom"].get<double>() - area["top"].get<double>());
    }

    // getSystemInfo and getSystemInfoAsync answer the dictionary getSystemInfoSync returns, final.
    TEST_F(KIVBaseOperationTest, AsynchronousFormsAnswerTheSameDictionary)
    {
        // Taken once for both names; no device state is changed afterwards, so the answers must
        // equal it in full.
        base::Value expected = call("getSystemInfoSync");
        for (const char* name : { "getSystemInfo", "getSystemInfoAsync" }) {
            int64_t cbId = 0;
            // Nothing is returned to the caller; the dictionary goes to the page under the
            // callback id. It is looked for right after the call, without moving the clock.
            EXPECT_TRUE(call(name, &cbId).is_null()) << name;
            // Must be fatal, since back() on an empty list is undefined.
            ASSERT_FALSE(page->answers().empty());
            const auto answer = page->answers().back();
            // The list keeps the answers of earlier turns, so the id proves that this one belongs
            // to the present call.
            EXPECT_EQ(answer.cbId, cbId);
            ASSERT_TRUE(answer.ret);
            EXPECT_EQ(*answer.ret, expected) << name;
            EXPECT_FALSE(answer.err);
            EXPECT_TRUE(answer.final);
        }
    }

    // The settings pages go to the application's URL opening (recorded, never the desktop's) and
    // answer {} at once, also when nothing opens them.
    TEST_F(KIVBaseOperationTest, SettingsPagesOpenTheirAddressesAndAnswerAtOnce)
    {
        auto& application = ui::Application::shared();
        // The handler reports that the address was not opened, so the rows below also show that
        // the answer does not wait for, or depend on, success.
        application.setOpenURLHandler([](const std::string&) { return false; });
        struct Case {
            const char* name;
            const char* version;
            const char* url;
        };
        // The Bluetooth page has two addresses, chosen by the system version. The rows take one
        // version on either side of the change and do not fix where it lies.
        const Case cases[] = {
            { "openAppAuthorizeSetting", "15.0", "app-settings:" },
            { "openSystemBluetoothSetting", "15.0", "App-Prefs:root=Bluetooth" },
            { "openSystemBluetoothSetting", "9.3", "prefs:root=Bluetooth" },
        };
        for (const auto& entry : cases) {
            // Set before the call, because the address is picked from the version in force at that
            // moment.
            setSystemVersion(entry.version);
            int64_t cbId = 0;
            call(entry.name, &cbId);
            ASSERT_FALSE(application.openedURLs().empty());
            // Opened addresses pile up over the rows, so the last one is compared.
            EXPECT_EQ(application.openedURLs().back(), entry.url) << entry.name;
            const auto answer = page->answers().back();
            EXPECT_EQ(answer.cbId, cbId);
            EXPECT_EQ(answer.ret, base::Value::object());
            EXPECT_TRUE(answer.final);
        }
    }

} // namespace
} // namespace kivinfo
