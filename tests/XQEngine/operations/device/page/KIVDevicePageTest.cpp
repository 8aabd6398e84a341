// A real page of a started engine reaches the device methods through kiv: a permission query and
// request against the simulated device, a sensor stream, a call address and a notification; the
// device services behind them: clearing the caches, the network state, the icon badge, scheduled
// notifications and the location-services switch.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"
#include "tests/support/Waiting.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/XQDownloadURLCache.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "XQEngine/operations/XQNotificationCenter.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/device/DeviceClock.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

namespace kivtest {
namespace {

    // Runs a real page against the simulated device, with page scripts making the kiv calls and
    // C++ setting permissions, time and system state around them. Each test prepares the device,
    // starts the engine and page, issues calls, then polls the page until the answers have
    // arrived. Two kinds of time are involved: device events follow the fixture's manual clock and
    // need it advanced, while the page's scripts run on their own and have to be waited for. The
    // simulated device and the application object are shared by the whole process, so the device
    // is reset before and after each test.
    class KIVDevicePageTest : public KIVPageTest {
    protected:
        void SetUp() override
        {
            // Comes before the base set-up, so that the fixture starts against a device without
            // leftovers.
            device::SimulatedDevice::shared().reset();
            KIVPageTest::SetUp();
        }
        void TearDown() override
        {
            // The reverse of SetUp: the page fixture is taken down first, and the device it was
            // using is cleared after it.
            KIVPageTest::TearDown();
            device::SimulatedDevice::shared().reset();
        }
    };

    TEST_F(KIVDevicePageTest, PageCallsTheDeviceMethods)
    {
        auto& simulated = device::SimulatedDevice::shared();
        // Denied beforehand, so the page's request settles the camera without a question and leads
        // to the settings address checked at the end.
        simulated.permissions().setState(device::Resource::Camera, device::PermissionState::Denied);
        simulated.permissions().setState(
            device::Resource::Notifications, device::PermissionState::Authorized);
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        size_t opened = ui::Application::shared().openedURLs().size();
        // The sensor handler keeps the first reading and stops the stream itself, so later
        // readings cannot change the stored answer. The query returns its result directly; the
        // other four calls fill in their keys from callbacks.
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
        // Five keys are expected: has, request, sensor, call and notification. Polling is needed
        // because the callbacks reach the page asynchronously.
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "Object.keys(answers).length") == base::Value(5);
        })) << evaluate(*page, "JSON.stringify(answers)").dump();
        base::Value answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
        EXPECT_EQ(answers["has"],
            base::Value::parse(R"([{"name": "camera", "granted": false, "undetermined": false},
            {"name": "nothingKnown", "granted": true, "undetermined": false}])"));
        // The microphone was never set up and is asked and granted by default, while the camera
        // keeps its refusal.
        EXPECT_EQ(answers["request"], base::Value::parse(R"({"list": [{"name": "camera", "granted": false},
            {"name": "microphone", "granted": true}]})"));
        EXPECT_EQ(answers["sensor"], base::Value::parse(R"({"x": 0, "y": 0, "z": -10, "status": true})"));
        EXPECT_EQ(answers["call"], base::Value::object());
        // The id is generated, so the test checks that it is a whole number and not which one.
        EXPECT_TRUE(answers["notification"]["id"].is_number_integer());
        const auto& urls = ui::Application::shared().openedURLs();
        // The call and the settings page each add an address. Their order is not fixed, so each is
        // searched for from the old end of the list; the length is checked first.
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
        // The question has to be open before it can be dismissed, and the page's calls take a
        // while to reach the device.
        ASSERT_TRUE(
            xqtest::waitFor([&] { return permissions.pendingCount(device::Resource::Location) == 1; }));
        m_clock.advance(1);
        EXPECT_EQ(evaluate(*page, "Object.keys(answers).length"), base::Value(0)) << "the user is asked";

        // Ends the question with the permission still undecided, as when the user closes it
        // without choosing.
        permissions.answerPending(device::Resource::Location, device::ScriptedAnswer::Hold);
        m_clock.advance(0.1);
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "Object.keys(answers).length") == base::Value(2);
        })) << evaluate(*page, "JSON.stringify(answers)").dump();
        base::Value answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
        EXPECT_EQ(answers["request"],
            base::Value::parse(
                R"({"list": [{"name": "location", "granted": false, "reducedAccuracy": false}]})"));
        // The page gets both callback arguments for startLocation: a result with status false, and
        // the error that explains it.
        EXPECT_EQ(answers["start"],
            base::Value::parse(R"([{"status": false}, {"code": 4, "msg": "location permission denied"}])"));
    }

    // The machine's own network state comes back after a test that set one.
    // A page asking again and again while the camera prompt is up: the user is asked once, and
    // the answer reaches every call exactly once.
    TEST_F(KIVDevicePageTest, RepeatedRequestsShareOneOpenPrompt)
    {
        auto& permissions = device::SimulatedDevice::shared().permissions();
        permissions.setScriptedAnswer(device::Resource::Camera, device::ScriptedAnswer::Hold);
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        // Each callback closes over its own i, so counts[i] records how often that one call was
        // answered, and granted adds up the positive answers.
        runCalls(*page,
            "window.counts = []; window.granted = 0;"
            "for (let i = 0; i < 100; ++i) {"
            "  counts.push(0);"
            "  kiv.requestPermission({ list: ['camera'] }, function (ret) {"
            "    ++counts[i]; if (ret.list[0].granted) ++granted; });"
            "}");
        // All 100 calls must be waiting before the user answers. A call arriving later would find
        // the permission already decided and would not test the shared prompt.
        ASSERT_TRUE(xqtest::waitFor(
            [&] { return XQPermissionManager::sharedManager()->pendingRequests(device::Resource::Camera) == 100; }));
        m_clock.advance(1);
        EXPECT_EQ(permissions.askedCount(device::Resource::Camera), 1);
        EXPECT_EQ(permissions.pendingCount(device::Resource::Camera), 1u);
        EXPECT_EQ(evaluate(*page, "counts.reduce((a, b) => a + b, 0)"), base::Value(0)) << "the user is asked";

        permissions.answerPending(device::Resource::Camera, device::ScriptedAnswer::Grant);
        // A total of 100 alone is not enough: one call answered twice and another missed would add
        // up to the same number. The check that every count is 1 rules that out.
        ASSERT_TRUE(xqtest::waitFor([&] { return evaluate(*page, "granted") == base::Value(100); }))
            << evaluate(*page, "JSON.stringify(counts)").dump();
        // Gives a repeated answer time to appear before the counts are read.
        m_clock.advance(1);
        EXPECT_EQ(evaluate(*page, "counts.every(c => c === 1)"), base::Value(true))
            << evaluate(*page, "JSON.stringify(counts)").dump();
        EXPECT_EQ(XQPermissionManager::sharedManager()->pendingRequests(device::Resource::Camera), 0u);
        EXPECT_EQ(permissions.askedCount(device::Resource::Camera), 1);
    }

    // Restores the network state from a destructor, so it happens on every way out of a test,
    // including the early return of a failed assertion.
    class NetworkStateRestore {
    public:
        ~NetworkStateRestore()
        {
            GNetworkMonitor* gio = g_network_monitor_get_default();
            // Reads the machine's availability afresh instead of a saved value. Without a monitor
            // the state is set to not available. The default monitor belongs to GIO and is not
            // released here.
            net::NetworkMonitor::shared().networkChanged(gio && g_network_monitor_get_network_available(gio));
        }
    };

    // Recent responses of the shared URL cache go whatever the threshold; recent files of the
    // cache folder stay.
    TEST_F(KIVDevicePageTest, ClearCacheEmptiesTheSharedURLCache)
    {
        auto page = startWithBridge();
        // The helper has to be in the page before callKiv and waitForAnswers are used.
        ASSERT_TRUE(page && installCallHelper(*page));
        auto cache = XQDownloadURLCache::sharedDownloadURLCache();
        // Serves purely as a cache key: the test writes the cached files itself, and nothing is
        // fetched from this address.
        const std::string url = "http://127.0.0.1:9/cached.json";
        auto headers = cache->pathToStoreCachedHeadersForURL(url);
        auto body = cache->pathToStoreCachedResponseDataForURL(url);
        ASSERT_TRUE(headers && body);
        ASSERT_TRUE(base::FileUtils::createDirectory(cache->storagePath()));
        ASSERT_TRUE(base::FileUtils::writeAtomically(*headers, R"({"X-Fetchwell-Response-Status-Code": "200"})"));
        ASSERT_TRUE(base::FileUtils::writeAtomically(*body, "{}"));
        // Confirms that the cache recognises the two files as an entry; otherwise its absence
        // after clearing would prove nothing.
        ASSERT_TRUE(cache->cachedResponseDataExistsForURL(url));
        // A file outside the URL cache, written just as recently as the cached response. The
        // threshold protects this one and not the response.
        std::string recent = base::FileUtils::joinPath(XQPathResolver::appLibraryCachesPath(), "recent.txt");
        ASSERT_TRUE(base::FileUtils::writeAtomically(recent, "kept"));

        callKiv(*page, "clear", "clearCache", { { "timeThreshold", 1 } });
        base::Value answers = waitForAnswers(*page, 1);
        EXPECT_EQ(answers["clear"][0]["ret"], base::Value::object());
        EXPECT_FALSE(cache->cachedResponseDataExistsForURL(url));
        EXPECT_FALSE(base::FileUtils::exists(*headers));
        EXPECT_TRUE(base::FileUtils::exists(recent));
    }

    // The answer is whether the probed host is reachable, whatever the link's type.
    TEST_F(KIVDevicePageTest, IsNetworkConnectedAsksTheHostReachability)
    {
        // Declared first, so it is destroyed last, after the page has gone.
        NetworkStateRestore restore;
        auto page = startWithBridge();
        ASSERT_TRUE(page && installCallHelper(*page));
        struct Case {
            bool reachable;
            const char* link;
            bool status;
        };
        // Rows two and three separate the two inputs: an unclassified link still counts as
        // connected when the host is reachable, and wifi does not when it is not.
        const Case cases[] = { { true, "wifi", true }, { true, "an unclassified link", true },
            { false, "wifi", false } };
        int index = 0;
        for (const auto& c : cases) {
            XQReachabilitySource::setReachable(c.reachable, std::string(c.link));
            // Every row uses a new id, net0 to net2, because answers pile up in the page. After
            // the increment, index is also the number of answers to wait for: 1, 2, then 3.
            std::string id = "net" + std::to_string(index++);
            callKiv(*page, id, "isNetworkConnected", base::Value::object());
            base::Value answers = waitForAnswers(*page, static_cast<size_t>(index));
            EXPECT_EQ(answers[id][0]["ret"], base::Value({ { "status", c.status } })) << c.link;
        }
    }

    // The badge that setAppIconBadge sets is the one cancelNotification {id: -1} clears and
    // getAppIconBadge reads.
    TEST_F(KIVDevicePageTest, OneBadgeForSettingClearingAndReading)
    {
        device::SimulatedDevice::shared().permissions().setState(
            device::Resource::Notifications, device::PermissionState::Authorized);
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        // The badge is passed as text and read back as the number 7.
        runCalls(*page, "kiv.setAppIconBadge({ badge: '7' })");
        EXPECT_EQ(evaluate(*page, "kiv.getAppIconBadge({})"), base::Value(7));
        runCalls(*page, "kiv.cancelNotification({ id: -1 })");
        EXPECT_EQ(evaluate(*page, "kiv.getAppIconBadge({})"), base::Value(0));
        // Checks the application's own number as well, so the page's reading cannot come from a
        // separate counter.
        EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    }

    // A scheduled notification that fires in the foreground shows the one banner; one that fires
    // in the background waits in the list, and opening it reaches the page as "noticeclicked".
    TEST_F(KIVDevicePageTest, ScheduledNotificationsReachTheApplication)
    {
        auto& simulated = device::SimulatedDevice::shared();
        simulated.permissions().setState(device::Resource::Notifications, device::PermissionState::Authorized);
        auto page = startWithBridge();
        ASSERT_TRUE(page && installCallHelper(*page));
        auto& application = ui::Application::shared();
        ASSERT_EQ(application.applicationState(), ui::ApplicationState::Active);
        // The trailing true gives the evaluation a plain value, whatever addEventListener returns.
        evaluate(*page,
            "window.clicks = [];"
            "kiv.addEventListener({ name: 'noticeclicked' }, function (ret) { clicks.push(ret); }); true");
        auto schedule = [&](const std::string& id, const std::string& title, int extra, double delay) {
            // The alarm time is absolute and in milliseconds, on the device's clock: with the
            // clock at 100 s, a delay of 2 gives 102000.
            double at = (device::DeviceClock::now() + delay) * 1000;
            callKiv(*page, id, "notification",
                { { "notify", { { "title", title }, { "content", "C" }, { "extra", { { "n", extra } } } } },
                    { "alarm", { { "time", at } } } });
        };

        schedule("first", "Foreground", 1, 2);
        // The schedule must be accepted before the clock moves, or the alarm could not fire within
        // the 2.5 seconds advanced below.
        waitForAnswers(*page, 1);
        // An in-app notice the page showed itself is replaced, not stacked.
        runCalls(*page, "kiv.notification({ notify: { title: 'Now' }, vibrate: [] })");
        // A notification without an alarm is shown at once, so its view is there before any time
        // passes.
        auto shownFirst = XQNotificationCenter::defaultCenter()->notificationView();
        ASSERT_TRUE(shownFirst);
        m_clock.advance(2.5);
        auto banner = XQNotificationCenter::defaultCenter()->notificationView();
        ASSERT_TRUE(banner);
        // A new view, not the old one with new text; the old one must also have left the screen,
        // which its missing superview shows.
        EXPECT_NE(banner, shownFirst);
        EXPECT_EQ(banner->notification().title, std::optional<std::string>("Foreground"));
        EXPECT_EQ(banner->notification().extra, base::Value({ { "n", 1 } }));
        EXPECT_FALSE(shownFirst->superview()) << "two banners on screen";

        schedule("second", "Background", 2, 60);
        waitForAnswers(*page, 2);
        // The state at the moment of firing decides where a notification goes, so the switch to
        // the background comes before the clock passes the 60 seconds.
        application.setApplicationState(ui::ApplicationState::Background);
        m_clock.advance(61);
        // The foreground banner is untouched, so the background notification was not shown as a
        // banner.
        EXPECT_EQ(XQNotificationCenter::defaultCenter()->notificationView(), banner);
        application.setApplicationState(ui::ApplicationState::Active);
        ASSERT_EQ(simulated.notifications().delivered().back().title, "Background");
        // Opens the newest entry, as a user tapping it in the list would. The click carries the
        // "extra" object given when scheduling, here n = 2.
        ASSERT_TRUE(simulated.notifications().openDelivered(simulated.notifications().delivered().size() - 1));
        ASSERT_TRUE(xqtest::waitFor([&] { return evaluate(*page, "clicks.length") == base::Value(1); }));
        EXPECT_EQ(evaluate(*page, "JSON.stringify(clicks[0])"), base::Value(R"({"type":1,"value":{"n":2}})"));
    }

    // With the device's location services off, startLocation fails instead of waiting for ever;
    // switching them off while positions arrive ends the stream the same way.
    TEST_F(KIVDevicePageTest, StartLocationHonoursTheLocationServicesSwitch)
    {
        auto& simulated = device::SimulatedDevice::shared();
        // With the permission granted, the failure below can come only from the services switch
        // and not from a refusal.
        simulated.permissions().setState(device::Resource::Location, device::PermissionState::Authorized);
        ASSERT_TRUE(simulated.loadProfile(base::Value::parse(
            R"({"location": {"latitude": 48.85, "longitude": 2.35, "servicesEnabled": false}})")));
        auto page = startWithBridge();
        ASSERT_TRUE(page && installCallHelper(*page));
        callKiv(*page, "off", "startLocation", base::Value::object());
        m_clock.advance(0.1);
        base::Value answers = waitForAnswers(*page, 1);
        // The raw string needs the x delimiter because the message ends in a parenthesis followed
        // by a quote, which would close a plain raw string early.
        const base::Value failed = base::Value::parse(
            R"x([{"ret": {"status": false}, "err": {"msg": "The operation couldn't be completed. (kCLErrorDomain error 1.)"}}])x");
        // Compares the whole list of answers, so it also shows that the failed call answered
        // exactly once.
        EXPECT_EQ(answers["off"], failed);

        simulated.location().setServicesEnabled(true);
        // With autoStop off the call stays open after its first position, so there is still a
        // stream to end when the services go off.
        callKiv(*page, "on", "startLocation", { { "autoStop", false } });
        m_clock.advance(0.1);
        answers = waitForAnswers(*page, 2);
        ASSERT_EQ(answers["on"].size(), 1u);
        EXPECT_EQ(answers["on"][0]["ret"]["status"], base::Value(true));
        simulated.location().setServicesEnabled(false);
        // A new position arrives after the switch went off; the page must get the failure in its
        // place.
        simulated.location().pushFix({ 48.86, 2.36 });
        m_clock.advance(0.1);
        // Waits on the length of this call's own list. Answers for both ids are already there, so
        // waitForAnswers with 2 would return before the second one came.
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "answers.on.length") == base::Value(2);
        }));
        answers = waitForAnswers(*page, 2);
        EXPECT_EQ(answers["on"][1], failed[0]);
    }

} // namespace
} // namespace kivtest
