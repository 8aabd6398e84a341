// A real page of a started engine opens other applications through kiv.openApp and kiv.call: only
// addresses of the URL handler's allowed schemes reach the launcher (a recorder here); the others
// are answered as an application that is not installed.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/Waiting.h"

#include "XQEngine/bridge/XQWebView.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kivtest {
namespace {

    // Lets scripts in a bridged page ask for other applications and compares what the page is told
    // with the addresses that arrive at the device's URL launcher. The fixture puts a recorder in
    // the launcher's place, which appends an address to m_launched and reports success, so nothing
    // is really opened. A test starts the page with startWithBridge, runs its calls in one script,
    // waits until the expected number of callbacks has come, and then compares m_launched in
    // order. The simulated device and the application are shared by the process, so they are reset
    // around each test.
    class OpenOtherAppsPageTest : public KIVPageTest {
    protected:
        void SetUp() override
        {
            // The reset comes before the base fixture starts, so the page does not begin with
            // device state left by an earlier test.
            device::SimulatedDevice::shared().reset();
            KIVPageTest::SetUp();
            // A skip inside the base SetUp only returns from that function, so it has to be asked
            // for here. TearDown still runs after a skip; resetting the empty m_launcher is then
            // harmless.
            if (IsSkipped())
                return;
            m_launcher.emplace(device::URLHandler::launcher(), [this](const std::string& url) {
                m_launched.push_back(url);
                return true;
            });
            auto& handler = device::SimulatedDevice::shared().urlHandler();
            handler.setOpensExternally(true);
            handler.serve(ui::Application::shared());
        }
        void TearDown() override
        {
            // The page goes first, while the recorder is still in place, so an opening that comes
            // late in the shutdown is still recorded. The recorder goes last.
            KIVPageTest::TearDown();
            ui::Application::shared().resetForTesting();
            device::SimulatedDevice::shared().reset();
            m_launcher.reset();
        }

        // Declared before m_launcher and so destroyed after it: the recorder writes here through
        // its captured this.
        std::vector<std::string> m_launched;

    private:
        std::optional<xqtest::HookScope<bool(const std::string&)>> m_launcher;
    };

    // A text as a JavaScript string literal.
    std::string literal(const std::string& text)
    {
        // A dumped JSON string brings its own double quotes and escapes, so the result can be put
        // into a script without further quoting.
        return base::Value(text).dump();
    }

    TEST_F(OpenOtherAppsPageTest, OnlyAllowedSchemesReachTheLauncher)
    {
        struct Case {
            std::string iosUrl;
            bool launched;
        };
        // HTTP and File in other letter cases show that the scheme is judged without regard to
        // case, and the last entry has no scheme at all.
        const std::vector<Case> cases = {
            { "tel:10086", true },
            { "sms:10086", true },
            { "mailto:someone@example.org", true },
            { "https://127.0.0.1/page", true },
            { "HTTP://127.0.0.1/page", true },
            { "itms-apps://itunes.example/app/id1", true },
            { "file:///etc/passwd", false },
            { "File:///etc/passwd", false },
            { "javascript:alert(1)", false },
            { "weixin://dl/chat", false },
            { "ssh://127.0.0.1", false },
            { "/etc/passwd", false },
        };
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        std::string script = "window.answers = {}; window.queries = {}; window.syncs = {};";
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string key = std::to_string(i);
            std::string url = literal(cases[i].iosUrl);
            // Three calls for one address: a query answered by callback, a query answered by
            // return value, and a real opening. They are stored under the case's index, so a
            // callback that never came shows as an absent key.
            script += "kiv.openApp({ iosUrl: " + url + ", query: true }, function (ret, err) { queries[" + key
                + "] = ret; });";
            script += "syncs[" + key + "] = kiv.openApp({ iosUrl: " + url + ", query: true, sync: true });";
            script += "kiv.openApp({ iosUrl: " + url + " }, function (ret, err) { answers[" + key
                + "] = { ret: ret, err: err }; });";
        }
        runCalls(*page, script);
        // The queries are counted, not the openings, because a successful opening has no callback
        // to wait for.
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "Object.keys(queries).length") == base::Value(cases.size());
        })) << evaluate(*page, "JSON.stringify(queries)").dump();
        base::Value answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
        base::Value queries = base::parseJSON(evaluate(*page, "JSON.stringify(queries)").get<std::string>());
        base::Value syncs = base::parseJSON(evaluate(*page, "JSON.stringify(syncs)").get<std::string>());
        std::vector<std::string> expected;
        for (size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            std::string key = std::to_string(i);
            SCOPED_TRACE(c.iosUrl);
            EXPECT_EQ(queries[key], base::Value({ { "installed", c.launched } }));
            EXPECT_EQ(syncs[key], base::Value(c.launched));
            if (c.launched) {
                expected.push_back(c.iosUrl);
                // A successful opening answers nothing.
                EXPECT_FALSE(answers.contains(key)) << answers.dump();
            } else {
                ASSERT_TRUE(answers.contains(key)) << answers.dump();
                EXPECT_EQ(answers[key]["err"], base::Value({ { "msg", "Application not installed" } }));
            }
        }
        // Twelve addresses with three calls each give six launches, in the order of the cases and
        // with their spelling unchanged. A query that launched something would add an entry here.
        EXPECT_EQ(m_launched, expected);
    }

    TEST_F(OpenOtherAppsPageTest, CallsReachTheLauncherAsCallAddresses)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        runCalls(*page,
            "window.calls = [];"
            "kiv.call({ number: '10086', type: 'tel' }, function (ret) { calls.push(ret); });"
            "kiv.call({ number: '10010', type: 'FaceTime' }, function (ret) { calls.push(ret); });"
            "kiv.call({ number: '10000' }, function (ret) { calls.push(ret); });");
        ASSERT_TRUE(xqtest::waitFor([&] { return evaluate(*page, "calls.length") == base::Value(3); }));
        EXPECT_EQ(m_launched,
            (std::vector<std::string> { "tel://10086", "facetime://10010", "telprompt://10000" }));
    }

} // namespace
} // namespace kivtest
