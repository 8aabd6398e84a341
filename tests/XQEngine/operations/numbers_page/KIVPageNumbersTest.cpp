// Numbers a page sends that are not finite or lie far out of range (NaN, infinities, -1, 0, 1e39,
// 1e300, the text "1e19"), to the durations, ratios, times and counts of kiv methods: every call
// is answered once, what the engine keeps is finite and in its kind's range, and whatever waits
// on such a number has ended once the manual clock has gone a minute on.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/elements/XQToast.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/Limits.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kivtest {
namespace {

    // The values every table sends, as the page's own script writes them.
    constexpr const char* pageNumbersScript
        = "window.pageNumbers = [NaN, Infinity, -Infinity, -1, 0, 1e39, 1e300, '1e19', 'NaN', '1e999',"
          " 'Infinity'];";
    constexpr size_t pageNumberCount = 11;

    base::Value parsedPageValue(const base::Value& text)
    {
        return text.is_string() ? base::Value::parse(text.get<std::string>()) : base::Value();
    }

    std::vector<std::shared_ptr<XQToast>> toastsIn(const ui::View& view)
    {
        std::vector<std::shared_ptr<XQToast>> found;
        for (const auto& subview : view.subviews()) {
            if (auto toast = std::dynamic_pointer_cast<XQToast>(subview))
                found.push_back(toast);
        }
        return found;
    }

    class KIVPageNumbersTest : public KIVPageTest {
    protected:
        std::shared_ptr<XQWebView> startPage()
        {
            auto page = startWithBridge();
            if (!page)
                return nullptr;
            EXPECT_TRUE(installCallHelper(*page));
            EXPECT_EQ(evaluate(*page, std::string(pageNumbersScript) + " pageNumbers.length"),
                base::Value(pageNumberCount));
            return page;
        }
    };

    // Toast durations in milliseconds: not finite is the default (2 s), below 0 is 0, past a minute
    // is a minute; every toast has left after a minute and a fade.
    TEST_F(KIVPageNumbersTest, ToastDurationsAreReadInMillisecondsAndEveryToastLeavesWithinAMinute)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        auto window = m_delegate->window();
        ASSERT_TRUE(window);
        runCalls(*page,
            "pageNumbers.forEach(function (value, i) {"
            "  kiv.toast({ msg: 't' + i, duration: value, global: true }); })");
        auto toasts = toastsIn(*window);
        ASSERT_EQ(toasts.size(), pageNumberCount);
        const std::vector<double> expected { 2, 2, 2, 0, 0, 60, 60, 60, 2, 2, 2 };
        for (size_t i = 0; i < toasts.size(); ++i)
            EXPECT_EQ(toasts[i]->duration(), expected[i]) << i;

        m_clock.advance(base::limits::maxDurationMilliseconds / 1000 + 1);
        EXPECT_TRUE(toastsIn(*window).empty());
    }

    // The screen brightness, a ratio read from the value's text: values that are not numbers leave
    // it, the rest are clamped to 0 ... 1; each call answered once, each read-back finite.
    TEST_F(KIVPageNumbersTest, ScreenBrightnessIsARatioAndEveryCallIsAnsweredOnce)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        device::SimulatedDevice::shared().setBrightness(0.5);
        // One after the other: each value set, then read back in its answer.
        evaluate(*page,
            "window.brightness = []; window.brightnessAnswers = pageNumbers.map(function () { return 0; });"
            "(function next(i) {"
            "  if (i === pageNumbers.length) return;"
            "  kiv.invokeKiv({ kivMethodName: 'setScreenBrightness', value: pageNumbers[i] }, function () {"
            "    brightnessAnswers[i] += 1;"
            "    if (brightnessAnswers[i] > 1) return;"
            "    brightness.push(kiv.invokeKivSync({ kivMethodName: 'getScreenBrightness' }).value);"
            "    next(i + 1); }); })(0); true");
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "brightness.length") == base::Value(pageNumberCount);
        })) << evaluate(*page, "JSON.stringify(brightness)").dump();
        runCalls(*page, "true");
        base::Value counts = parsedPageValue(evaluate(*page, "JSON.stringify(brightnessAnswers)"));
        EXPECT_EQ(counts, base::Value::parse("[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]")) << counts.dump();
        base::Value read = parsedPageValue(evaluate(*page, "JSON.stringify(brightness)"));
        EXPECT_EQ(read, base::Value::parse("[0.5, 0.5, 0.5, 0, 0, 1, 1, 1, 1, 1, 1]")) << read.dump();
        device::SimulatedDevice::shared().reset();
    }

    // Alarm times (milliseconds since 1970, as long as a double holds them exactly) and weekdays:
    // each call answered once, every fire date finite; of the weekdays only 3 is one.
    TEST_F(KIVPageNumbersTest, AlarmTimesAndWeekdaysAreFiniteOrRefused)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        auto& simulated = device::SimulatedDevice::shared();
        simulated.permissions().setState(
            device::Resource::Notifications, device::PermissionState::Authorized);
        size_t before = simulated.notifications().scheduled().size();
        runCalls(*page,
            "pageNumbers.forEach(function (value, i) {"
            "  call('time' + i, 'notification', { notify: { title: 'T', content: 'C' },"
            "    alarm: { time: value, hour: value, minutes: value } }); });"
            "call('days', 'notification', { notify: { title: 'T', content: 'C' },"
            "  alarm: { hour: 9, minutes: 30,"
            "    daysOfWeek: pageNumbers.concat([8, 'x', true, null, { d: 3 }, 3]) } })");
        m_clock.drain();
        base::Value answers = waitForAnswers(*page, pageNumberCount + 1);
        for (const auto& [id, list] : answers.items())
            EXPECT_EQ(list.size(), 1u) << id;
        auto scheduled = simulated.notifications().scheduled();
        ASSERT_EQ(scheduled.size(), before + pageNumberCount + 1);
        for (const auto& notification : scheduled) {
            ASSERT_TRUE(notification.fireDate);
            EXPECT_TRUE(std::isfinite(*notification.fireDate));
            EXPECT_LE(*notification.fireDate, base::limits::maxQuantity / 1000);
        }
        EXPECT_EQ(std::count_if(scheduled.begin(), scheduled.end(),
                      [](const auto& notification) { return notification.repeatInterval > 0; }),
            1);
        simulated.reset();
    }

    // The age of the cached files to clear, in days: each call answered once, whatever it is.
    TEST_F(KIVPageNumbersTest, ClearCacheAnswersEveryThresholdOnce)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        runCalls(*page,
            "pageNumbers.forEach(function (value, i) {"
            "  call('clear' + i, 'clearCache', { timeThreshold: value }); })");
        base::Value answers = waitForAnswers(*page, pageNumberCount);
        for (size_t i = 0; i < pageNumberCount; ++i) {
            ASSERT_EQ(answers["clear" + std::to_string(i)].size(), 1u) << i;
            EXPECT_EQ(answers["clear" + std::to_string(i)][0]["ret"], base::Value::object()) << i;
        }
    }

    // The size of a popover window on a tablet: a window of that size is made, so a side is at
    // most a surface side, and a side that is not a finite number takes the default.
    TEST_F(KIVPageNumbersTest, PopoverWindowSidesAreAtMostASurfaceSide)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        auto root
            = std::dynamic_pointer_cast<XQWebViewController>(rootContainer()->viewControllers().front());
        ASSERT_TRUE(root);
        ui::DeviceProfile tablet = ui::DeviceProfile::builtIn();
        tablet.idiom = ui::InterfaceIdiom::Pad;
        tablet.screenSize = { 768, 1024 };
        ui::Screen::main().setProfile(tablet);
        const std::vector<std::pair<std::string, ui::Size>> sizes {
            { "width: 1e300, height: 300", { base::limits::maxSurfaceSide, 300 } },
            { "width: '1e19', height: NaN", { base::limits::maxSurfaceSide, 620 } },
            { "width: Infinity, height: '1e999'", { 540, 620 } },
            { "width: -1, height: 0", { 540, 620 } },
        };
        for (const auto& [sides, expected] : sizes) {
            SCOPED_TRACE(sides);
            runCalls(*page,
                "kiv.openPopoverWin({ name: 'pop', url: 'second.html', style: 'sheet', " + sides + " })");
            auto presented = std::dynamic_pointer_cast<KIVWidgetContainer>(root->presentedViewController());
            ASSERT_TRUE(presented);
            EXPECT_EQ(presented->preferredContentSize(), expected);
            m_clock.advance(1);
            auto pop = std::dynamic_pointer_cast<XQWebViewController>(presented->viewControllers().front());
            ASSERT_TRUE(pop);
            ASSERT_TRUE(waitForBridge(*pop->webView()));
            runCalls(*pop->webView(), "kiv.closePopoverWin()");
            m_clock.advance(1);
            EXPECT_FALSE(root->presentedViewController());
        }
        ui::Screen::main().resetProfile();
    }

    // Time-outs of a request (seconds) and of a download (milliseconds) from the table, to a
    // loopback server that answers at once: every request is made and answered once, with the
    // server's answer.
    TEST_F(KIVPageNumbersTest, RequestAndDownloadTimeoutsOfEveryKindAreAnsweredOnce)
    {
        xqtest::HttpTestServer server;
        server.serve("/json", xqtest::HttpTestServer::Response::text(200, "{\"a\":1}"));
        server.serve("/file", xqtest::HttpTestServer::Response::text(200, "downloaded"));
        auto page = startPage();
        ASSERT_TRUE(page);
        runCalls(*page,
            "pageNumbers.forEach(function (value, i) {"
            "  call('ajax' + i, 'ajax', { url: "
                + base::Value(server.url("/json")).dump()
                + ", timeout: value });"
                  "  call('download' + i, 'invokeKiv', { kivMethodName: 'downloadFile', url: "
                + base::Value(server.url("/file")).dump() + ", timeout: value }); })");
        base::Value answers = waitForAnswers(*page, 2 * pageNumberCount);
        for (size_t i = 0; i < pageNumberCount; ++i) {
            const std::string n = std::to_string(i);
            ASSERT_EQ(answers["ajax" + n].size(), 1u) << i;
            EXPECT_EQ(answers["ajax" + n][0]["ret"], (base::Value { { "a", 1 } })) << i;
            ASSERT_EQ(answers["download" + n].size(), 1u) << i;
            EXPECT_EQ(answers["download" + n][0]["ret"]["statusCode"], 200) << answers["download" + n].dump();
        }
        EXPECT_EQ(server.requestsFor("/json").size(), pageNumberCount);
        EXPECT_EQ(server.requestsFor("/file").size(), pageNumberCount);
    }

} // namespace
} // namespace kivtest
