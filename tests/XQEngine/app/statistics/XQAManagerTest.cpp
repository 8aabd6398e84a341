// The usage statistics against a loopback report service: run records across background stays,
// the periodic statistics report on Wi-Fi, the start-up report and its advert, crash records
// from an exception and from a fatal signal in a child process.

#include "tests/XQEngine/app/statistics/StatisticsTestSupport.h"

#include "XQEngine/app/XQADManager.h"
#include "XQEngine/app/XQCrashCapture.h"
#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/network/XQViewControllerStatistic.h"
#include "XQEngine/widget/XQPreference.h"
#include "platform/base/Limits.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <csignal>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using statstest::StatisticsTest;
using xqtest::HttpTestServer;

// Parts compare as integers, so 1.10 is above 1.9 because 10 is above 9, where plain text order
// would say the opposite. A missing part counts as zero, which makes 2.0 equal to 2, and a letter
// suffix still decides between 1.0b and 1.0a.
TEST(XQAManagerTexts, VersionsCompareByNumber)
{
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    const std::vector<Case> cases { { "1.10", "1.9", 1 }, { "1.9", "1.10", -1 }, { "2.0", "2.0", 0 },
        { "2.0", "2", 0 }, { "2.0.1", "2.0", 1 }, { "1.0b", "1.0a", 1 }, { "10", "9.9.9", 1 } };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.left) + " vs " + test.right);
        EXPECT_EQ(XQAManager::compareVersions(test.left, test.right), test.order);
    }
}

TEST(XQAManagerTexts, CrashContentIsEscapedAndCutAndAdvertImagesMadeAbsolute)
{
    // Quote, newline and tab each become a backslash and a character, while the pipe is replaced
    // by three tildes.
    EXPECT_EQ(XQAManager::escapedCrashContent("it's\na\tb|c"), "it\\'s\\na\\tb~~~c");
    EXPECT_EQ(XQAManager::escapedCrashContent(std::string(5000, 'x')).size(), 3000u);
    EXPECT_EQ(XQAManager::escapedCrashContent(std::string(3100, 'x') + "").size(), 3000u);

    struct Case {
        const char* image;
        const char* report;
        const char* expected;
    };
    const std::vector<Case> cases {
        { "/ads/a.png", "http://127.0.0.1:8080/AM_Service_KIV/StartupReport_s",
            "http://127.0.0.1/ads/a.png" },
        { "/a.png", "https://r.example.org/x", "https://r.example.org/a.png" },
        { "/a.png", "https://[::1]:99/x", "https://[::1]/a.png" },
        { "https://cdn.example.org/a.png", "http://127.0.0.1:8080/x", "https://cdn.example.org/a.png" },
        { "a.png", "http://127.0.0.1:8080/x", "a.png" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.image);
        EXPECT_EQ(XQAManager::absoluteAdImage(test.image, test.report), test.expected);
    }
}

TEST_F(StatisticsTest, BackgroundStayKeepsOrRenewsTheRun)
{
    struct Case {
        double stay;
        bool sameRun;
    };
    // The two stays sit on either side of the limit: 29 s in the background continues the run,
    // exactly 30 s begins a new one.
    for (const auto& test : std::vector<Case> { { 29, true }, { 30, false } }) {
        SCOPED_TRACE(test.stay);
        // Both cases share one sandbox, so the manager and its run file are dropped first; records
        // of the first case would otherwise be counted in the second.
        XQAManager::resetForTesting();
        (void)base::FileUtils::removeRecursively(XQAManager::runningTimeInfoPath());
        auto manager = XQAManager::sharedManager();
        manager->startStatistic();
        auto firstRun = manager->runningId();
        auto& centre = base::NotificationCenter::defaultCenter();
        clock.advance(5);
        EXPECT_EQ(manager->activeTimeInterval(), 5);
        // Page timing reads the service's foreground clock.
        EXPECT_EQ(XQViewControllerStatistic::timeInterval()(), 5);
        centre.post(ui::ApplicationDidEnterBackgroundNotification);
        auto records = statstest::readFile(XQAManager::runningTimeInfoPath());
        // The record is on disk as soon as the notification has been posted, because the
        // application may not run again after it.
        ASSERT_TRUE(records && records->size() == 1);
        EXPECT_EQ((*records)[0]["id"], firstRun);
        EXPECT_EQ((*records)[0]["duration"], 5);

        clock.advance(test.stay);
        EXPECT_EQ(manager->timeInterval(), 5) << "no active use is counted in the background";
        centre.post(ui::ApplicationWillEnterForegroundNotification);
        // The id is compared after the return to the foreground, which is where the length of the
        // stay is judged.
        EXPECT_EQ(manager->runningId() == firstRun, test.sameRun);
        clock.advance(3);
        centre.post(ui::ApplicationDidEnterBackgroundNotification);
        records = statstest::readFile(XQAManager::runningTimeInfoPath());
        ASSERT_TRUE(records);
        if (test.sameRun) {
            ASSERT_EQ(records->size(), 1u);
            EXPECT_EQ((*records)[0]["id"], firstRun);
            // The continued run updates its own record: 5 s before the stay and 3 s after it make
            // 8, without the 29 s between.
            EXPECT_EQ((*records)[0]["duration"], 8);
        } else {
            ASSERT_EQ(records->size(), 2u);
            EXPECT_EQ((*records)[0]["id"], firstRun);
            EXPECT_EQ((*records)[0]["duration"], 5);
            EXPECT_EQ((*records)[1]["id"], manager->runningId());
            // The new run counts from the return, so it holds 3 s, and the closed run keeps its 5.
            EXPECT_EQ((*records)[1]["duration"], 3);
        }
    }
}

TEST_F(StatisticsTest, WiFiSendsTheStatisticsEvery180SecondsAndKeepsRecordsWrittenInFlight)
{
    connection = XQNetworkManager::WiFi;
    auto manager = XQAManager::sharedManager();
    manager->startStatistic();
    clock.advance(11); // the first report at 10 s finds nothing to send
    EXPECT_EQ(server.requestCount(statstest::statisticPath), 0u);

    auto events = KIVEventCenter::defaultCenter();
    events->sendEventWithName(std::string("addEventInfo"), base::Value { { "k", "v" } });
    events->sendEventWithName(std::string("addEventInfo"), base::Value("text is dropped"));
    // 11 and 169 make 180 s since the start, the moment of the next report.
    clock.advance(169);
    ASSERT_TRUE(waitForRequests(statstest::statisticPath, 1));
    auto bodies = bodiesFor(statstest::statisticPath);
    ASSERT_EQ(bodies.size(), 1u);
    const auto& body = bodies[0];
    EXPECT_EQ(body["appVersion"], "1.10");
    EXPECT_EQ(body["systemType"], "ios");
    EXPECT_TRUE(body.contains("model") && body.contains("systemVersion"));
    EXPECT_TRUE(std::regex_match(
        body["reportTime"].get<std::string>(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    // The nested parts are sent as JSON text inside the JSON body, so they are compared as
    // strings. The list has one entry because the event that was not a dictionary never got in.
    EXPECT_EQ(body["behaviorInfo"], "{}");
    EXPECT_EQ(body["eventInfo"], "[{\"k\":\"v\"}]");
    auto request = server.requestsFor(statstest::statisticPath)[0];
    EXPECT_EQ(request.header("X-Tessaryn-Version"), "v1");
    // Unacknowledged (the service answered 404): the records stay.
    xqtest::runFor(0.2);
    EXPECT_TRUE(base::FileUtils::exists(XQAManager::eventInfoPath()));

    // The next report is acknowledged while a new event was written during its flight.
    server.serve(statstest::statisticPath, HttpTestServer::Response::text(200, "{\"status\":1}"));
    // Holding has to begin before the clock moves, or the report could be answered before the late
    // event is written.
    server.holdAnswers(statstest::statisticPath);
    clock.advance(180);
    ASSERT_TRUE(waitForRequests(statstest::statisticPath, 2));
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
    events->sendEventWithName(std::string("addEventInfo"), base::Value { { "late", 1 } });
    // Puts the late event on disk beside the one being reported, so the acknowledgement meets a
    // file that has changed since it was sent.
    manager->saveData();
    server.releaseAnswers(statstest::statisticPath);
    // The acknowledgement removes just the events that were in the report: the file goes from the
    // old event and the late one to the late one alone. Deleting the whole file would lose the
    // late event and this wait would time out.
    ASSERT_TRUE(xqtest::waitFor([&] {
        auto stored = statstest::readFile(XQAManager::eventInfoPath());
        return stored && stored->size() == 1;
    }));
    EXPECT_EQ(statstest::readFile(XQAManager::eventInfoPath()), (base::Value::array({ { { "late", 1 } } })));

    // On a cellular connection nothing is sent at the next multiple of 180 s.
    connection = XQNetworkManager::Cellular4G;
    clock.advance(180);
    // Nothing signals that a request was not made, so the test allows real time for one to arrive
    // before it counts.
    xqtest::runFor(0.3);
    EXPECT_EQ(server.requestCount(statstest::statisticPath), 2u);
}

TEST_F(StatisticsTest, StartReportIsDecipheredAndItsAdvertStored)
{
    // The stored run and the older version are laid down before the report starts, because the
    // report is built from both.
    base::Value storedRuns
        = base::Value::array({ { { "id", "77" }, { "duration", 12 }, { "timestamp", 1 } } });
    ASSERT_TRUE(
        base::FileUtils::writeAtomically(XQAManager::runningTimeInfoPath(), base::toJSON(storedRuns)));
    base::UserDefaults::standard().setString("1.9", "lastVersion");

    std::optional<base::Value> received;
    server.route(statstest::startPath, [&](const HttpTestServer::Request& request) {
        // Filled while the request is being answered. The finished event follows that answer, so
        // waiting for the event is enough to find this set.
        received = statstest::decipher(request.body);
        return HttpTestServer::Response::text(200,
            R"({"status":1,"result":{"launcher":{"enabled":true,"img":"/ads/a.png","interval":2},"k":3}})");
    });
    std::optional<base::Value> finished;
    auto observer = base::NotificationCenter::defaultCenter().addObserver(
        this, KIVEventCenter::customNotification, [&](const base::Notification& notification) {
            // Other events travel under the same notification, so the name picks out the right
            // one. An event without user info still ends the wait, as a null value.
            auto event = notification.objectAs<KIVEvent>();
            if (event && event->name() == "reportfinished")
                finished = event->userInfo().value_or(base::Value());
        });
    auto manager = XQAManager::sharedManager();
    manager->startReport();
    ASSERT_TRUE(xqtest::waitFor([&] { return finished.has_value(); }));
    base::NotificationCenter::defaultCenter().removeObserver(observer);

    ASSERT_TRUE(received);
    for (const char* key :
        { "reportTime", "appVersion", "systemType", "incNo", "pkg", "appName", "width", "height" })
        EXPECT_TRUE(received->contains(key)) << key;
    EXPECT_FALSE(received->contains("aid"));
    EXPECT_EQ((*received)["incNo"], 0);
    EXPECT_EQ((*received)["pkg"], "com.xq.stats");
    // The stored runs go out as JSON text, hence the comparison with the serialised form; the
    // device details below are text too and are parsed again first.
    EXPECT_EQ((*received)["runningTimeInfo"], base::toJSON(storedRuns));
    auto device = base::parseJSON((*received)["deviceInfo"].get<std::string>());
    EXPECT_EQ(device["isNewVersion"], true) << "1.10 is newer than 1.9";
    EXPECT_EQ(device["manufacturer"], "Apple");
    // The resolution is in pixels and the width in points, so 750 here goes with 375 below.
    EXPECT_EQ(device["resolution"], "750*1334");
    EXPECT_EQ(device["width"], 375);

    // The event hands on the result as the service gave it, with the relative image path; the
    // absolute address appears in the advert store alone.
    EXPECT_EQ(finished,
        (base::Value { { "launcher", { { "enabled", true }, { "img", "/ads/a.png" }, { "interval", 2 } } },
            { "k", 3 } }));
    EXPECT_TRUE(manager->isStartReportOk());
    // Acknowledgement is what removes the sent runs and moves the last version to 1.10. From then
    // on the same build no longer counts as new, as the device details show further down.
    EXPECT_FALSE(base::FileUtils::exists(XQAManager::runningTimeInfoPath()));
    EXPECT_EQ(base::UserDefaults::standard().stringForKey("lastVersion"), "1.10");
    auto advert = XQPreference::preference()->objectForKey(XQADManager::storeKey);
    ASSERT_TRUE(advert.is_array() && advert.size() == 1);
    // The loopback port is missing because a relative image takes just the scheme and host of the
    // report address. This test therefore checks the stored address and does not wait for the
    // image.
    EXPECT_EQ(advert[0]["img"], "http://127.0.0.1/ads/a.png");
    EXPECT_EQ(advert[0]["interval"], 2);
    EXPECT_EQ(XQAManager::getDeviceInfo()["isNewVersion"], false);

    // Disabled now: the stored advert goes.
    server.serve(statstest::startPath,
        HttpTestServer::Response::text(200, R"({"status":1,"result":{"launcher":{"enabled":false}}})"));
    manager->startReport();
    // The request arriving is not enough, since the advert is removed when the answer is handled;
    // the test waits for the store itself.
    ASSERT_TRUE(xqtest::waitFor(
        [&] { return XQPreference::preference()->objectForKey(XQADManager::storeKey).is_null(); }));
}

TEST_F(StatisticsTest, FirstStartReportCarriesOneRunAndLaterOnesNone)
{
    server.serve(statstest::startPath, HttpTestServer::Response::text(200, "{\"status\":0}"));
    auto manager = XQAManager::sharedManager();
    // With no last version recorded, the report is taken for the first start of an installation.
    base::UserDefaults::standard().removeObjectForKey("lastVersion");
    manager->startReport();
    // One at a time: two requests in flight may arrive in either order.
    ASSERT_TRUE(waitForRequests(statstest::startPath, 1));
    // Status 0 leaves the last version unset, so the test records it by hand; without this the
    // second report would again look like a first start.
    base::UserDefaults::standard().setString("1.10", "lastVersion");
    manager->startReport();
    ASSERT_TRUE(waitForRequests(statstest::startPath, 2));
    auto bodies = bodiesFor(statstest::startPath);
    ASSERT_EQ(bodies.size(), 2u);
    auto first = base::parseJSON(bodies[0]["runningTimeInfo"].get<std::string>());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["duration"], 1);
    // With no run on file the first report makes one up: it lasts 1 s and its id is its own
    // timestamp written as text.
    EXPECT_EQ(first[0]["id"], std::to_string(first[0]["timestamp"].get<int64_t>()));
    // Once a last version is known, an empty run file gives an empty list, still sent as text.
    EXPECT_EQ(bodies[1]["runningTimeInfo"], "[]");
    xqtest::runFor(0.2);
    EXPECT_FALSE(manager->isStartReportOk()) << "status 0 is no acknowledgement";
}

TEST_F(StatisticsTest, ExceptionLeavesItsCrashRecordAndTheReportEscapesIt)
{
    auto manager = XQAManager::sharedManager();
    manager->startStatistic();
    clock.advance(4);
    bool paused = false;
    // Shows that the crash path announces a move to the background, which closes the current run
    // before the process would end.
    auto observer = base::NotificationCenter::defaultCenter().addObserver(
        this, XQAManager::didEnterBackgroundNotification, [&](const base::Notification&) { paused = true; });
    // The pipe tests the replacement in the reason, and the frame of 5000 characters makes the
    // content longer than the 3000 that a report carries.
    XQAManager::handleExceptionName("std::out_of_range", "index|7", { "frame 0", std::string(5000, 'f') });
    base::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_TRUE(paused);

    auto crash = statstest::readFile(XQAManager::exceptionInfoPath());
    ASSERT_TRUE(crash);
    EXPECT_EQ((*crash)["title"], "index~~~7");
    // The pipe is replaced when the record is written, but newlines stay raw in the file. The flag
    // marks content that still has to be escaped when it is reported.
    EXPECT_EQ((*crash)["escape"], true);
    EXPECT_TRUE((*crash)["content"].get<std::string>().starts_with(
        "Exception name:std::out_of_range\nException reason:index~~~7\nException stack:[\"frame 0\""));
    auto runs = statstest::readFile(XQAManager::runningTimeInfoPath());
    ASSERT_TRUE(runs && runs->size() == 1);
    // The crash closes the run as a background stay would, so its 4 s of use are not lost.
    EXPECT_EQ((*runs)[0]["duration"], 4);

    auto behavior = XQAManager::getBehaviorInfo();
    auto reported = behavior["exceptionInfo"];
    // Building the report uses up the flag: the content is escaped, cut to 3000 characters and
    // sent without it. The escaping shows in the doubled backslashes expected below.
    EXPECT_FALSE(reported.contains("escape"));
    auto content = reported["content"].get<std::string>();
    EXPECT_EQ(content.size(), 3000u);
    EXPECT_TRUE(content.starts_with("Exception name:std::out_of_range\\nException reason:index~~~7\\n"));
}

// A record file bigger than any the service writes (one an earlier build let grow) is not read,
// and goes; what comes next is written afresh. A crash's reason is cut so that its record fits.
TEST_F(StatisticsTest, RecordFilesStayWithinTheirBound)
{
    const size_t bound = base::limits::maxStatisticsFileBytes;
    std::string grown = "[";
    // Adds entries of about 1 KB until the text passes the bound, with a comma before each but the
    // first. The result is valid JSON, so its size is the one reason to refuse it.
    for (size_t at = 0; grown.size() <= bound; ++at)
        grown += (at ? ",{\"i\":" : "{\"i\":") + std::to_string(at) + ",\"pad\":\"" + std::string(1000, 'x')
            + "\"}";
    grown += "]";
    ASSERT_TRUE(base::FileUtils::writeAtomically(XQAManager::eventInfoPath(), grown));
    EXPECT_FALSE(XQAManager::getEventInfo());
    EXPECT_FALSE(base::FileUtils::exists(XQAManager::eventInfoPath()));

    auto manager = XQAManager::sharedManager();
    KIVEventCenter::defaultCenter()->sendEventWithName(
        std::string("addEventInfo"), base::Value { { "k", "v" } });
    // Writes the event held in memory to the file. The oversized file is gone by now, so the new
    // array has this one entry.
    manager->saveData();
    EXPECT_EQ(statstest::readFile(XQAManager::eventInfoPath()), (base::Value::array({ { { "k", "v" } } })));

    // The reason alone is as long as the whole file may be, so a record that kept it in full would
    // be refused when read back.
    XQAManager::handleExceptionName("std::length_error", std::string(bound, 'r'), { "frame 0" });
    auto crash = statstest::readFile(XQAManager::exceptionInfoPath());
    ASSERT_TRUE(crash);
    EXPECT_EQ((*crash)["title"].get<std::string>().size(), base::limits::maxStatisticsRecordBytes);
    // An unreadable size becomes bound + 1, so a missing file fails the check and does not pass as
    // small.
    EXPECT_LE(base::FileUtils::fileSize(XQAManager::exceptionInfoPath()).value_or(bound + 1), bound);
}

TEST_F(StatisticsTest, FatalSignalInAChildLeavesItsRecordAndKillsIt)
{
    // Worked out before the fork, so parent and child use the same file and the child has less to
    // do.
    auto path = XQAManager::signalRecordPath();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only what the handler itself needs: the process is a copy of a threaded one.
        XQCrashCapture::installSignalHandlers(path);
        XQCrashCapture::setRunState(1234, 7);
        raise(SIGSEGV);
        // Unlike exit, this skips the exit handlers and stream flushing that the child copied from
        // the test runner.
        _exit(0); // not reached: the default action ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A death by signal shows that the handler passed the signal on after writing. Had it
    // swallowed it, the child would have reached _exit and the status would say so.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    // Turns the raw record into the same crash and run files that an exception leaves, so later
    // reports treat both alike. The run state set in the child, 1234 and 7, comes back as the id
    // in text form and the duration.
    XQAManager::sharedManager()->recoverSignalRecord();
    auto crash = statstest::readFile(XQAManager::exceptionInfoPath());
    ASSERT_TRUE(crash);
    EXPECT_EQ((*crash)["title"], "Signal SIGSEGV was raised!\n");
    EXPECT_EQ((*crash)["escape"], true);
    auto content = (*crash)["content"].get<std::string>();
    EXPECT_TRUE(content.starts_with("Exception name:NSSignalException\nException reason:Signal SIGSEGV was "
                                    "raised!\n\nException stack:["));
    EXPECT_GT(content.size(), 80u) << "the stack frames are recorded";
    auto runs = statstest::readFile(XQAManager::runningTimeInfoPath());
    ASSERT_TRUE(runs && runs->size() == 1);
    EXPECT_EQ((*runs)[0]["id"], "1234");
    EXPECT_EQ((*runs)[0]["duration"], 7);
    // Taken once.
    EXPECT_FALSE(XQCrashCapture::takeSignalRecord(path));
}

TEST_F(StatisticsTest, LocationReportIsSentAndClearsThePosition)
{
    // Without a configured service and a working cipher no report could go out, so both are
    // checked first to make such a failure plain.
    EXPECT_TRUE(XQAManager::isReportConfigured());
    EXPECT_TRUE(XQAManager::encryptBody(base::Value::object()));
    // The position is handed over through the user defaults, which geoReport reads, so it has to
    // be set before the call.
    base::UserDefaults::standard().setDouble(30.5, "latitude");
    base::UserDefaults::standard().setDouble(120.25, "longitude");
    server.serve(statstest::geoPath, HttpTestServer::Response::text(200, "{\"status\":1}"));
    XQAManager::sharedManager()->geoReport();
    ASSERT_TRUE(waitForRequests(statstest::geoPath, 1));
    auto bodies = bodiesFor(statstest::geoPath);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["latitude"], 30.5);
    EXPECT_EQ(bodies[0]["longitude"], 120.25);
    // The position goes after the request has reached the server, so its removal is waited for,
    // not checked at once.
    ASSERT_TRUE(
        xqtest::waitFor([] { return base::UserDefaults::standard().objectForKey("latitude").is_null(); }));
}

} // namespace
