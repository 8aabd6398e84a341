// Services pages use from a real page of a started engine: a storage domain of any length keeps its
// store in a file, location updates go to the receiver with the page's distance filter and
// accuracy, and a window without a title is timed under its name.

#include "tests/XQEngine/operations/services_page/KIVServicesPageFixture.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/app/XQAManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/XQViewControllerStatistic.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQStorageManager.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

namespace kivtest {
namespace {

    using KIVServicesPageTest = KIVServicesPageFixture;

    TEST_F(KIVServicesPageTest, ALongStorageDomainIsKeptInItsFile)
    {
        const std::string domain(400, 'd');
        const std::string call
            = "kiv.invokeKivSync({ kivMethodName: '%s', key: 'k', data: { n: 1 }, domain: '" + domain
            + "' })";
        auto invoke = [&](const std::string& method) {
            std::string script = call;
            script.replace(script.find("%s"), 2, method);
            return pageJSON(script);
        };
        invoke("setStorageSync");
        EXPECT_EQ(invoke("getStorageSync"), (base::Value { { "n", 1 } }));
        auto widget = XQWgtManager::manager().mainWidget();
        ASSERT_TRUE(widget);
        std::string file = XQPathResolver::filePathInXQFS(widget->widgetId()) + "/storage_"
            + widget->widgetId() + "_" + XQSecurityUtils::sha256Value(domain) + ".plist";
        ASSERT_TRUE(xqtest::waitFor([&] {
            auto text = base::FileUtils::readText(file);
            return text && text->find("\"k\"") != std::string::npos;
        })) << file;
        // Read again from its file, as the next start reads it.
        XQStorageManager::sharedManager().dropStoresOfWidget(widget->widgetId());
        EXPECT_EQ(invoke("getStorageSync"), (base::Value { { "n", 1 } }));
        // A short domain keeps its file name.
        pageJSON(
            "kiv.invokeKivSync({ kivMethodName: 'setStorageSync', key: 'k', data: 2, domain: 'short' })");
        EXPECT_TRUE(xqtest::waitFor([&] {
            return base::FileUtils::isFile(XQPathResolver::filePathInXQFS(widget->widgetId()) + "/storage_"
                + widget->widgetId() + "_short.plist");
        }));
    }

    TEST_F(KIVServicesPageTest, LocationFilterAndAccuracyReachTheReceiver)
    {
        auto& device = device::SimulatedDevice::shared();
        device.permissions().setState(device::Resource::Location, device::PermissionState::Authorized);
        device.location().pushFix({ 30, 120, 0, 5, 1700000000 });
        callKiv(*m_page, "where", "startLocation",
            { { "autoStop", false }, { "filter", 100 }, { "accuracy", "10M" } });
        ASSERT_TRUE(xqtest::waitFor([&] { return answersOf("where").size() == 1; }))
            << answersOf("where").dump();
        auto options = device.location().runningOptions();
        ASSERT_EQ(options.size(), 1u);
        EXPECT_EQ(options[0].distanceFilter, 100);
        EXPECT_EQ(options[0].desiredAccuracy, 10);
        // 10 m on: not heard; 200 m on: heard.
        device.location().pushFix({ 30 + 10 / 111195.0, 120, 0, 5, 1700000001 });
        device.location().pushFix({ 30 + 200 / 111195.0, 120, 0, 5, 1700000002 });
        ASSERT_TRUE(xqtest::waitFor([&] { return answersOf("where").size() >= 2; }));
        base::Value heard = answersOf("where");
        ASSERT_EQ(heard.size(), 2u) << heard.dump();
        EXPECT_EQ(heard[1]["ret"]["timestamp"], 1700000002000) << heard.dump();
        callKiv(*m_page, "stop", "stopLocation", base::Value::object());
        EXPECT_TRUE(xqtest::waitFor([&] { return device.location().runningCount() == 0; }));
    }

    // The statistics service keeps no page records in this system: the record it is handed is
    // read where it is handed over.
    TEST_F(KIVServicesPageTest, AWindowWithoutATitleIsTimedUnderItsName)
    {
        // The service is the process's and its clock an earlier test's: started anew, as the
        // program starts it.
        XQAManager::resetForTesting();
        auto manager = XQAManager::sharedManager();
        ASSERT_TRUE(manager);
        manager->startStatistic();
        std::vector<base::Value> records;
        xqtest::HookScope handed(XQViewControllerStatistic::addPageInfo(),
            [&records](const base::Value& record) { records.push_back(record); });
        runCalls(
            *m_page, "kiv.openWin({ name: 'untitled', url: 'second.html', animation: { type: 'none' } })");
        m_clock.advance(3);
        runCalls(*m_page, "kiv.closeToWin({ name: 'root', animation: { type: 'none' } })");
        m_clock.drain();
        bool timed = false;
        for (const auto& record : records) {
            if (record.value("name", std::string()) == "untitled")
                timed = record.value("duration", int64_t { 0 }) >= 3;
        }
        EXPECT_TRUE(timed) << base::Value(records).dump();
    }

} // namespace
} // namespace kivtest
