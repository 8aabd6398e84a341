// A real page of a started engine reaches the device methods through kiv: a permission query and
// request against the simulated device, a sensor stream, a call address and a notification.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"
#include "tests/support/Waiting.h"

#include "XQEngine/bridge/XQWebView.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace kivtest {
namespace {

    class KIVDevicePageTest : public KIVPageTest {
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
        }
    };

    TEST_F(KIVDevicePageTest, PageCallsTheDeviceMethods)
    {
        auto& simulated = device::SimulatedDevice::shared();
        simulated.permissions().setState(device::Resource::Camera, device::PermissionState::Denied);
        simulated.permissions().setState(
            device::Resource::Notifications, device::PermissionState::Authorized);
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        size_t opened = ui::Application::shared().openedURLs().size();
        runCalls(*page,
            "window.answers = {};"
            "answers.has = kiv.hasPermission({ list: ['camera', 'nothingKnown'] });"
            "kiv.requestPermission({ list: ['camera', 'microphone'] }, function (ret) { answers.request = "
            "ret; });"
            "kiv.startSensor({ type: 'accelerometer' }, function (ret) {"
            "  if (!answers.sensor) { answers.sensor = ret; kiv.stopSensor({ type: 'accelerometer' }); } });"
            "kiv.call({ number: '10086', type: 'tel' }, function (ret) { answers.call = ret; });"
            "kiv.notification({ notify: { title: 'hi' }, vibrate: [] }, function (ret) { "
            "answers.notification = ret; });");
        // The first reading, on the fixture's manual clock.
        m_clock.advance(0.1);
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "Object.keys(answers).length") == base::Value(5);
        })) << evaluate(*page, "JSON.stringify(answers)").dump();
        base::Value answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
        EXPECT_EQ(answers["has"],
            base::Value::parse(R"([{"name": "camera", "granted": false, "undetermined": false},
            {"name": "nothingKnown", "granted": true, "undetermined": false}])"));
        EXPECT_EQ(answers["request"], base::Value::parse(R"({"list": [{"name": "camera", "granted": false},
            {"name": "microphone", "granted": true}]})"));
        EXPECT_EQ(answers["sensor"], base::Value::parse(R"({"x": 0, "y": 0, "z": -10, "status": true})"));
        EXPECT_EQ(answers["call"], base::Value::object());
        EXPECT_TRUE(answers["notification"]["id"].is_number_integer());
        const auto& urls = ui::Application::shared().openedURLs();
        ASSERT_GE(urls.size(), opened + 2);
        EXPECT_NE(std::find(urls.begin() + opened, urls.end(), "tel://10086"), urls.end());
        EXPECT_NE(std::find(urls.begin() + opened, urls.end(), "app-settings:"), urls.end());
    }

    TEST_F(KIVDevicePageTest, ALocationQuestionDismissedUndecidedAnswersThePage)
    {
        auto& permissions = device::SimulatedDevice::shared().permissions();
        permissions.setScriptedAnswer(device::Resource::Location, device::ScriptedAnswer::Hold);
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        runCalls(*page,
            "window.answers = {};"
            "kiv.requestPermission({ list: ['location'] }, function (ret) { answers.request = ret; });"
            "kiv.startLocation({}, function (ret, err) { answers.start = [ret, err]; });");
        ASSERT_TRUE(
            xqtest::waitFor([&] { return permissions.pendingCount(device::Resource::Location) == 1; }));
        m_clock.advance(1);
        EXPECT_EQ(evaluate(*page, "Object.keys(answers).length"), base::Value(0)) << "the user is asked";

        permissions.answerPending(device::Resource::Location, device::ScriptedAnswer::Hold);
        m_clock.advance(0.1);
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "Object.keys(answers).length") == base::Value(2);
        })) << evaluate(*page, "JSON.stringify(answers)").dump();
        base::Value answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
        EXPECT_EQ(answers["request"],
            base::Value::parse(
                R"({"list": [{"name": "location", "granted": false, "reducedAccuracy": false}]})"));
        EXPECT_EQ(answers["start"],
            base::Value::parse(R"([{"status": false}, {"code": 4, "msg": "location permission denied"}])"));
    }

} // namespace
} // namespace kivtest
