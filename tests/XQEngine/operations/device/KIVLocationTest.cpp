// The GCJ-02 offset, the page's location methods on scripted fixes, the last position in the
// user defaults, and the blocking one-shot position with its time limit and its conversion.

#include "tests/XQEngine/operations/device/DeviceTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include "XQEngine/operations/XQCoreLocation.h"
#include "XQEngine/widget/XQWGS84TOGCJ02.h"
#include "platform/base/UserDefaults.h"

using device::PermissionState;
using device::Resource;

namespace deviceops {
namespace {

    // Follows a position from a raw fix to what the caller gets, at three levels: the offset
    // function alone, the page's start, stop and get methods, and the blocking call of
    // XQCoreLocation. Fixes and failures are scripted on the simulated device, and the results are
    // read from the page's answers, the return value and the user defaults, which hold the
    // position before conversion. Beijing and Paris recur because the offset moves the first and
    // leaves the second exactly as it was. The conversion service and wait limit are static, so
    // the tests that change them use a fixture that puts them back.
    TEST(GCJ02, TableOfCoordinates)
    {
        struct Case {
            double latitude;
            double longitude;
            bool outside;
            double expectedLatitude; // NaN: unchanged
            double expectedLongitude;
        };
        // NaN serves as a marker, and the text given to std::nan does not change that. Rows marked
        // outside are compared with their own input; an inside row with NaN only checks that the
        // longitude moved, so its expected longitude of 0 is not used.
        const double unchanged = std::nan("");
        // The western bound belongs to the inside: longitude 72.004 is shifted, 72.0039 is not.
        // Latitude 55.8272 already counts as outside.
        const Case cases[] = {
            { 39.9, 116.4, false, 39.901404, 116.406243 }, // Beijing, about 556 m
            { 48.85, 2.35, true, unchanged, unchanged }, // Paris
            { 30.0, 72.004, false, std::nan("shifted"), 0 }, // exactly on the bound: inside
            { 30.0, 72.0039, true, unchanged, unchanged },
            { 55.8272, 120.0, true, unchanged, unchanged },
            { 0.0, 0.0, true, unchanged, unchanged },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.latitude) + "," + std::to_string(c.longitude));
            XQWGS84TOGCJ02::Coordinate input { c.latitude, c.longitude };
            EXPECT_EQ(XQWGS84TOGCJ02::isLocationOutOfChina(input), c.outside);
            auto output = XQWGS84TOGCJ02::transformFromWGSToGCJ(input);
            if (c.outside) {
                // Compared exactly, without a tolerance: outside the bounds the input must come
                // back untouched.
                EXPECT_EQ(output.latitude, c.latitude);
                EXPECT_EQ(output.longitude, c.longitude);
            } else if (!std::isnan(c.expectedLatitude)) {
                EXPECT_NEAR(output.latitude, c.expectedLatitude, 1e-6);
                EXPECT_NEAR(output.longitude, c.expectedLongitude, 1e-6);
            } else {
                EXPECT_NE(output.longitude, c.longitude);
            }
        }
    }

    TEST_F(DeviceTest, LocationWithoutAutoStopStreamsNonFinalAnswers)
    {
        simulated().permissions().setState(Resource::Location, PermissionState::Authorized);
        // Pushed before the start, this fix waits and is delivered once the clock is drained.
        simulated().location().pushFix({ 39.9, 116.4, 0, 5, 1700000000.5 });
        int64_t id = call("startLocation", { { "autoStop", false }, { "accuracy", "1KM" } });
        m_clock.drain();
        // The receiver is running by now, so this fix is answered at once and needs no drain.
        simulated().location().pushFix({ 48.85, 2.35, 0, 5, 1700000001 });
        auto answers = answersFor(id);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_FALSE(answers[0].final);
        EXPECT_FALSE(answers[1].final);
        EXPECT_NEAR((*answers[0].ret)["latitude"].get<double>(), 39.901404, 1e-6);
        EXPECT_NEAR((*answers[0].ret)["longitude"].get<double>(), 116.406243, 1e-6);
        // The fix carries seconds and the answer whole milliseconds: 1700000000.5 becomes
        // 1700000000500.
        EXPECT_EQ((*answers[0].ret)["timestamp"], 1700000000500);
        EXPECT_EQ((*answers[0].ret)["status"], true);
        // The whole object is compared, so an extra field would fail too. Paris lies outside the
        // bounds and keeps its exact values.
        EXPECT_EQ(*answers[1].ret,
            (base::Value { { "status", true }, { "latitude", 48.85 }, { "longitude", 2.35 },
                { "timestamp", 1700000001000 } }));
        // The last position, raw, in the user defaults.
        EXPECT_EQ(base::UserDefaults::standard().objectForKey("latitude"), 48.85);
        EXPECT_EQ(base::UserDefaults::standard().objectForKey("longitude"), 2.35);

        call("stopLocation", base::Value::object());
        // This fix comes after the stop, so it must not add an answer.
        simulated().location().pushFix({ 1, 1 });
        EXPECT_EQ(answersFor(id).size(), 2u);
        EXPECT_EQ(simulated().location().runningCount(), 0u);

        // The stored position answers at once, converted again.
        int64_t again = call("getLocation", base::Value::object());
        // Checked without draining the clock: the answer is there when the call returns.
        ASSERT_EQ(answersFor(again).size(), 1u);
        // Still 48.85 and not 1, so the fix pushed after the stop did not replace the stored
        // position.
        EXPECT_EQ((*answersFor(again)[0].ret)["latitude"], 48.85);
    }

    TEST_F(DeviceTest, LocationAnswersThatEndTheCall)
    {
        struct Case {
            const char* label;
            PermissionState state;
            // No row sets both the fix and the failure. With neither, the answer has to come from
            // the start itself, as in the denied case.
            std::optional<device::LocationFix> fix;
            std::optional<std::string> failure;
            base::Value error;
        };
        // A fix at (0, 0) is taken to mean that there is no position and is answered as an error,
        // although it is a valid pair of coordinates.
        const std::vector<Case> cases = {
            { "denied", PermissionState::Denied, std::nullopt, std::nullopt,
                { { "code", 4 }, { "msg", "location permission denied" } } },
            { "no position at (0, 0)", PermissionState::Authorized, device::LocationFix { 0, 0 },
                std::nullopt,
                { { "msg", "The operation couldn't be completed. (kCLErrorDomain error 1.)" } } },
            { "service failure", PermissionState::Authorized, std::nullopt, "no signal",
                { { "msg", "no signal" } } },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.label);
            // Each row starts from the built-in state, so that nothing from the row before carries
            // over. The permission has to be set after this.
            simulated().reset();
            simulated().permissions().setState(Resource::Location, testCase.state);
            int64_t id = call("startLocation", base::Value::object());
            // Completes the start first, so that the fix or the failure below meets a running
            // request. A denied call has its answer by this point.
            m_clock.drain();
            if (testCase.fix)
                simulated().location().pushFix(*testCase.fix);
            if (testCase.failure)
                simulated().location().fail(*testCase.failure);
            auto answers = answersFor(id);
            ASSERT_EQ(answers.size(), 1u);
            // Every one of these endings closes the call with a final answer, with status false
            // beside the error.
            EXPECT_TRUE(answers[0].final);
            EXPECT_EQ(*answers[0].ret, (base::Value { { "status", false } }));
            EXPECT_EQ(*answers[0].err, testCase.error);
        }
    }

    TEST_F(DeviceTest, SecondStartReplacesTheFirstCallback)
    {
        simulated().permissions().setState(Resource::Location, PermissionState::Authorized);
        int64_t first = call("startLocation", { { "autoStop", false } });
        // The accuracy differs from the first call's, yet the running receiver is not joined by a
        // second one: the count below stays at 1.
        int64_t second = call("startLocation", { { "autoStop", false }, { "accuracy", "10m" } });
        m_clock.drain();
        simulated().location().pushFix({ 48.85, 2.35 });
        // The replaced callback is dropped silently, without a closing answer.
        EXPECT_TRUE(answersFor(first).empty());
        EXPECT_EQ(answersFor(second).size(), 1u);
        EXPECT_EQ(simulated().location().runningCount(), 1u);
    }

    class CoreLocationTest : public DeviceTest {
    protected:
        // Both settings are static and would reach the following tests. Restoring them in the
        // destructor also covers a test that an ASSERT ends early.
        ~CoreLocationTest() override
        {
            XQCoreLocation::setConversionService(std::nullopt);
            XQCoreLocation::setWaitLimit(10);
        }
    };

    TEST_F(CoreLocationTest, OneShotWaitEndsAtItsLimitWithoutAPosition)
    {
        // The fix is held back: the receiver never reports one.
        simulated().permissions().setState(Resource::Location, PermissionState::Authorized);
        // Without a fix the call blocks until its limit, so a short limit keeps the test short.
        XQCoreLocation::setWaitLimit(0.2);
        XQCoreLocation location;
        std::string error;
        auto coordinate = location.getLocationAndConvert(false, &error);
        // Zero for both values is what a caller gets when the wait runs out; the error text tells
        // why.
        EXPECT_EQ(coordinate.latitude, 0);
        EXPECT_EQ(coordinate.longitude, 0);
        EXPECT_EQ(error, "no position within the time limit");
        // The receiver has to be stopped on this path as well, or it would go on running after the
        // call has given up.
        EXPECT_EQ(simulated().location().runningCount(), 0u);
    }

    TEST_F(CoreLocationTest, ConversionNeedsAConfiguredService)
    {
        simulated().permissions().setState(Resource::Location, PermissionState::Authorized);
        // Has to be pushed beforehand, because the call below blocks this thread.
        simulated().location().pushFix({ 39.9, 116.4 });
        ASSERT_FALSE(XQCoreLocation::conversionService()) << "no service is built in";
        XQCoreLocation location;
        std::string error;
        auto coordinate = location.getLocationAndConvert(true, &error);
        // A missing service is no loss of the position: the raw values come back along with the
        // error, so an error alone does not mean that there are no coordinates.
        EXPECT_EQ(coordinate.latitude, 39.9);
        EXPECT_EQ(coordinate.longitude, 116.4);
        EXPECT_EQ(error, "no coordinate conversion service is configured");
        EXPECT_EQ(base::UserDefaults::standard().objectForKey("latitude"), 39.9);
    }

    TEST_F(CoreLocationTest, ConfiguredServiceConvertsOrLeavesTheValues)
    {
        xqtest::HttpTestServer server;
        std::string query;
        std::string body;
        // The handler reads body at each request, so a round changes the reply just by assigning
        // it. It also keeps the query string for the check at the end of the round.
        server.route("/geoconv/v1/", [&](const xqtest::HttpTestServer::Request& request) {
            query = request.query;
            return xqtest::HttpTestServer::Response::text(200, body, "application/json");
        });
        simulated().permissions().setState(Resource::Location, PermissionState::Authorized);
        // Pushed once for all rounds; each new XQCoreLocation still receives it.
        simulated().location().pushFix({ 39.9, 116.4 });
        // The address already ends in "?", and the parameters are appended straight to it.
        XQCoreLocation::setConversionService(
            XQCoreLocation::ConversionService { server.url("/geoconv/v1/?"), "configuredkey" });
        struct Case {
            std::string answer;
            double latitude;
            double longitude;
        };
        // In the reply x is the longitude and y the latitude. Converted values pass through single
        // precision, so the expected numbers are cast to float; the plain double 39.91 would not
        // compare equal. A status other than 0, an empty result or text that is not JSON leaves
        // the raw position, even when the reply does hold an x and a y.
        const std::vector<Case> cases = {
            { R"({"status":0,"result":[{"x":116.41,"y":39.91}]})", static_cast<float>(39.91),
                static_cast<float>(116.41) },
            { R"({"status":1,"result":[{"x":1,"y":2}]})", 39.9, 116.4 },
            { R"({"status":0,"result":[]})", 39.9, 116.4 },
            { "not json", 39.9, 116.4 },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.answer);
            body = testCase.answer;
            XQCoreLocation location;
            auto coordinate = location.getLocationAndConvert(true);
            EXPECT_EQ(coordinate.latitude, testCase.latitude);
            EXPECT_EQ(coordinate.longitude, testCase.longitude);
            // The longitude goes first and the latitude second, each with six decimals.
            EXPECT_EQ(query, "ak=configuredkey&coords=116.400000,39.900000&from=1&to=5");
        }
    }

} // namespace
} // namespace deviceops
