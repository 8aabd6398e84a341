// The statistics records a launched engine keeps of what its start page sends: events handed to
// the statistics service with kiv.sendEvent("addEventInfo"), many and large, on a wired link and
// with a report service that never acknowledges. The record file and the records waiting in memory
// stay within their bound; the oldest events go first.

#include "XQEngine/app/XQAManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/ui/Application.h"
#include "tests/XQEngine/app/startup/StartupTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PageScripts.h"

#include <string>

namespace {

constexpr const char* statisticsStartPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>start</title></head><body><script>
var ready = false;
function padding(length) { return new Array(length + 1).join('x'); }
// Events of about a kilobyte each, numbered from `from`.
function sendEvents(from, count) {
    var pad = padding(1000);
    for (var i = from; i < from + count; ++i)
        kiv.sendEvent({ name: 'addEventInfo', extra: { event: 'tap', i: i, pad: pad } });
}
window.kivready = function () { ready = true; };
</script></body></html>
)";

class StatisticsPagesTest : public startuptest::StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (IsSkipped())
            return;
        XQAManager::resetForTesting();
        m_previousDomain = XQPrivacy::defaultDomain();
        XQPrivacy::setDomain(m_reports.url("/"));
        writeMainWidget();
        writeBundleFile("widget/index.html", statisticsStartPage);
        // The page-side bridge: the engine scripts of the build and the "kiv" module.
        ASSERT_TRUE(xqtest::installEngineScripts(m_scope));
        writeBundleFile("module.json", R"([{"name": "kiv", "class": "XQKIV"}])");
    }
    void TearDown() override
    {
        StartupTest::TearDown();
        XQEngineResource::resetForTesting();
        XQAManager::resetForTesting();
        if (!m_previousDomain.empty())
            XQPrivacy::setDomain(m_previousDomain);
    }

    // The numbers ("i") of the event records, in their order.
    static std::vector<int64_t> eventNumbers(const base::Value& records)
    {
        std::vector<int64_t> numbers;
        for (const auto& record : records)
            numbers.push_back(record.value("i", int64_t { -1 }));
        return numbers;
    }
    static bool consecutive(const std::vector<int64_t>& numbers)
    {
        for (size_t at = 1; at < numbers.size(); ++at) {
            if (numbers[at] != numbers[at - 1] + 1)
                return false;
        }
        return !numbers.empty();
    }
    // Waits until the statistics service holds the event numbered `last` (the page's calls are
    // answered on the run loop, in order).
    bool waitForEvent(int64_t last)
    {
        auto manager = XQAManager::sharedManager();
        return xqtest::waitFor([&] {
            auto pending = manager->eventInfoArray();
            return !pending.empty() && pending.back().value("i", int64_t { -1 }) == last;
        });
    }
    std::optional<base::Value> storedEvents()
    {
        auto text = base::FileUtils::readText(XQAManager::eventInfoPath());
        if (!text)
            return std::nullopt;
        auto value = base::parseJSON(*text);
        return value.is_discarded() ? std::nullopt : std::optional(value);
    }

    // The report service answers 404: no report is ever acknowledged, so nothing prunes the files.
    xqtest::HttpTestServer m_reports;
    std::string m_previousDomain;
    // A wired link.
    xqtest::HookScope<uint64_t()> m_link { XQAManager::connectionType(),
        [] { return uint64_t { XQNetworkManager::Ethernet }; } };
};

TEST_F(StatisticsPagesTest, EventsOfAPageStayWithinTheFileBoundOnAWiredLink)
{
    start();
    ASSERT_TRUE(waitForRootPage());
    auto page = rootPage();
    ASSERT_TRUE(page);
    // The main widget's first page gets its bridge a moment after it loads.
    m_clock.advance(1);
    ASSERT_TRUE(xqtest::waitFor([&] { return evaluate(*page, "ready") == true; }));
    const size_t bound = base::limits::maxStatisticsFileBytes;

    // 3,000 events of a kilobyte (three times the bound), and one bigger than a record may be.
    evaluate(*page,
        "sendEvents(0, 1500); kiv.sendEvent({ name: 'addEventInfo', extra: { big: padding("
            + std::to_string(base::limits::maxStatisticsRecordBytes + 1)
            + ") } }); sendEvents(1500, 1500); 0");
    ASSERT_TRUE(waitForEvent(2999));
    auto manager = XQAManager::sharedManager();
    auto pending = manager->eventInfoArray();
    EXPECT_LE(base::toJSON(pending).size(), bound) << "the records waiting in memory";
    auto waiting = eventNumbers(pending);
    EXPECT_TRUE(consecutive(waiting)) << "the big one is not kept, the oldest went first";
    EXPECT_GT(waiting.front(), 1500);
    // On a wired link no statistics report runs: nothing but the file's bound keeps it small.
    m_clock.advance(10);
    EXPECT_EQ(m_reports.requestCount("/AM_Service_KIV/StatisticAnalysis_s"), 0u);

    // The application goes to the background: the records are written.
    auto& application = ui::Application::shared();
    application.setApplicationState(ui::ApplicationState::Background);
    auto stored = storedEvents();
    ASSERT_TRUE(stored && stored->is_array());
    EXPECT_LE(base::FileUtils::fileSize(XQAManager::eventInfoPath()).value_or(bound + 1), bound);
    auto kept = eventNumbers(*stored);
    EXPECT_TRUE(consecutive(kept));
    EXPECT_EQ(kept.back(), 2999);
    EXPECT_GT(kept.size(), 900u) << "the bound holds about a thousand of these records";
    EXPECT_TRUE(manager->eventInfoArray().empty());

    // More of them after a return: the file keeps the newest, with the older ones it still has
    // room for.
    application.setApplicationState(ui::ApplicationState::Active);
    evaluate(*page, "sendEvents(3000, 500); 0");
    ASSERT_TRUE(waitForEvent(3499));
    m_clock.advance(2);
    application.setApplicationState(ui::ApplicationState::Background);
    stored = storedEvents();
    ASSERT_TRUE(stored && stored->is_array());
    EXPECT_LE(base::FileUtils::fileSize(XQAManager::eventInfoPath()).value_or(bound + 1), bound);
    auto later = eventNumbers(*stored);
    EXPECT_TRUE(consecutive(later));
    EXPECT_EQ(later.back(), 3499);
    EXPECT_EQ(later.front(), kept.front() + 500) << "exactly as many older ones went as newer came";
}

} // namespace
