/*
 * Turns what the service sends or writes back into JSON that a test can compare. The fixture
 * resets the manager, points the report domain at the loopback server and makes the save folders;
 * its destructor resets the manager again and puts the earlier domain back. Requests reach the
 * server in real time while the service's timers follow the manual clock, so a test advances the
 * clock, waits for the request count, and then reads the deciphered bodies.
 */
#pragma once

// What the statistics suites share: a fresh sandbox and statistics service on the manual clock,
// a loopback report service that deciphers the bodies with the build's report key, and the
// record files read back.

#include "XQEngine/Libs/XQAES.h"
#include "XQEngine/app/XQAManager.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/FileUtils.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace statstest {

constexpr const char* startPath = "/AM_Service_KIV/StartupReport_s";
constexpr const char* statisticPath = "/AM_Service_KIV/StatisticAnalysis_s";
constexpr const char* geoPath = "/AM_Service_KIV/GeoDataReport_s";

// The report body as the service reads it: Base64, then AES-128-CBC under the build's key and IV.
inline std::optional<base::Value> decipher(const std::vector<uint8_t>& body)
{
    auto bytes = dataFromBase64String(std::string(body.begin(), body.end()));
    if (!bytes)
        return std::nullopt;
    auto plain = XQAES::decryptAESData(*bytes, XQPrivacy::getCloudDataKey(), XQPrivacy::getCloudDataIV());
    if (!plain)
        return std::nullopt;
    auto value = base::parseJSON(std::string(plain->begin(), plain->end()));
    // Bad text shows up as a discarded value, not as an exception; a body holding JSON null still
    // counts as readable.
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// A missing file and one that is not JSON give the same empty result, so a test can poll this
// while a record is being rewritten.
inline std::optional<base::Value> readFile(const std::string& path)
{
    auto text = base::FileUtils::readText(path);
    if (!text)
        return std::nullopt;
    auto value = base::parseJSON(*text);
    return value.is_discarded() ? std::nullopt : std::optional(value);
}

class StatisticsTest : public testing::Test {
protected:
    StatisticsTest()
    {
        // The members declared below are already built here, so the reset runs with the sandbox,
        // clock, server and hooks in place.
        XQAManager::resetForTesting();
        m_previousDomain = XQPrivacy::defaultDomain();
        XQPrivacy::setDomain(server.url("/"));
        scope.setInfo({ { "CFBundleIdentifier", "com.xq.stats" }, { "CFBundleShortVersionString", "1.10" },
            { "CFBundleName", "Stats" } });
        (void)base::FileUtils::createDirectory(XQPathResolver::filePathInLibrary("Tessaryn/SaveFile"));
        (void)base::FileUtils::createDirectory(XQPathResolver::filePathInDocument("Tessaryn/SaveFile"));
    }

    ~StatisticsTest() override
    {
        // The members are destroyed after this body, so the manager lets go of its state while the
        // sandbox and hooks still stand.
        XQAManager::resetForTesting();
        XQPrivacy::setDomain(m_previousDomain);
    }

    // The deciphered bodies of the requests to one service path.
    std::vector<base::Value> bodiesFor(const std::string& path)
    {
        std::vector<base::Value> bodies;
        for (const auto& request : server.requestsFor(path)) {
            auto body = decipher(request.body);
            // An unreadable body fails the test and is left out, which makes the result shorter
            // than the request count; check its size before indexing.
            EXPECT_TRUE(body) << "a report body does not decipher";
            if (body)
                bodies.push_back(*body);
        }
        return bodies;
    }

    bool waitForRequests(const std::string& path, size_t count)
    {
        return xqtest::waitFor([&] { return server.requestCount(path) >= count; });
    }

    xqtest::SandboxScope scope { "com.xq.stats" };
    xqtest::ManualClock clock;
    xqtest::HttpTestServer server;
    // Read by the hook below at each call, so assigning it in the middle of a test changes the
    // network from then on.
    uint64_t connection = XQNetworkManager::Cellular4G;
    xqtest::HookScope<uint64_t()> connectionType { XQAManager::connectionType(),
        [this] { return connection; } };
    xqtest::HookScope<std::shared_ptr<ui::ViewController>()> noController { XQAManager::visibleController(),
        [] { return std::shared_ptr<ui::ViewController>(); } };
    std::string m_previousDomain;
};

} // namespace statstest
