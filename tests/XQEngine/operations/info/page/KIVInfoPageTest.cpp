// A real page of a started engine asks for the system information through the facade, at once
// and through a callback, and stores a value through it: the page's own window size, the screen
// and an integer battery level arrive in the page.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"
#include "tests/support/Waiting.h"

#include "XQEngine/bridge/XQWebView.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace kivtest {
namespace {

    class KIVInfoPageTest : public KIVPageTest {
    protected:
        void SetUp() override
        {
            device::SimulatedDevice::shared().reset();
            KIVPageTest::SetUp();
        }
        void TearDown() override
        {
            KIVPageTest::TearDown();
            device::SimulatedDevice::shared().reset();
            ui::Screen::main().resetProfile();
        }
    };

    TEST_F(KIVInfoPageTest, PageReadsTheSystemInformationThroughTheFacade)
    {
        device::SimulatedDevice::shared().battery().set(device::BatteryState::Charging, 0.456);
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        runCalls(*page,
            "window.answers = {};"
            "answers.sync = kiv.invokeKivSync({ kivMethodName: 'getSystemInfoSync' });"
            "kiv.invokeKiv({ kivMethodName: 'getSystemInfo' }, function (ret) { answers.async = ret; });"
            "var none = kiv.invokeKivSync({ kivMethodName: 'GetSystemInfoSync' });"
            "answers.caseChanged = none === undefined || none === null;"
            "kiv.invokeKivSync({ kivMethodName: 'setStorageSync', key: 'k', data: { n: 1 } });"
            "answers.stored = kiv.invokeKivSync({ kivMethodName: 'getStorageSync', key: 'k' });");
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "Object.keys(answers).length") == base::Value(4);
        })) << evaluate(*page, "JSON.stringify(answers)").dump();
        base::Value answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());

        const base::Value& info = answers["sync"];
        ASSERT_TRUE(info.is_object()) << answers.dump();
        EXPECT_EQ(info["batteryLevel"], 45);
        EXPECT_EQ(info["platform"], "ios");
        EXPECT_EQ(info["SDKVersion"], "3.0.60");
        ui::Rect screen = ui::Screen::main().bounds();
        EXPECT_EQ(info["screenWidth"], screen.size.width);
        EXPECT_EQ(info["screenHeight"], screen.size.height);
        EXPECT_EQ(info["pixelRatio"], ui::Screen::main().scale());
        // The page is its window's main page: the window reports that page's size.
        EXPECT_EQ(info["windowWidth"], page->bounds().size.width);
        EXPECT_EQ(info["windowHeight"], page->bounds().size.height);
        EXPECT_GT(info["windowHeight"].get<double>(), 0);
        const base::Value& area = info["safeArea"];
        EXPECT_EQ(area["width"].get<double>(), area["right"].get<double>() - area["left"].get<double>());
        EXPECT_LE(area["bottom"].get<double>(), screen.size.height);

        // The callback form answers the same dictionary.
        EXPECT_EQ(answers["async"], info);
        EXPECT_EQ(answers["caseChanged"], true);
        EXPECT_EQ(answers["stored"], (base::Value { { "n", 1 } }));
    }

    // In landscape on a notched phone the safe area lies between the side insets of the shown
    // window.
    TEST_F(KIVInfoPageTest, LandscapeSafeAreaLiesBetweenTheSideInsets)
    {
        auto profile = ui::DeviceProfile::named("phone-notch");
        ASSERT_TRUE(profile);
        ui::Screen::main().setProfile(*profile);
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
        base::Value info
            = evaluate(*page, "JSON.stringify(kiv.invokeKivSync({ kivMethodName: 'getWindowInfo' }))");
        ASSERT_TRUE(info.is_string()) << info.dump();
        base::Value window = base::parseJSON(info.get<std::string>());
        EXPECT_EQ(window["screenWidth"], 812);
        EXPECT_EQ(window["safeArea"],
            (base::Value { { "top", 0 }, { "left", 44 }, { "bottom", 354 }, { "right", 768 },
                { "width", 724 }, { "height", 354 } }));
    }

} // namespace
} // namespace kivtest
