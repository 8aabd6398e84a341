// The enterprise policy service on the launch road, with the test's build settings naming
// servers on the loopback interface and an enterprise's own report server: with the command key
// the first page waits for the user-status answer and the service binds and connects to the
// message centre; without it nothing of the service runs and the first page loads at once.

#include "tests/XQEngine/app/startup/StartupTestSupport.h"

#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQMSMManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/net/ServerTrust.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/WebSocketTestServer.h"

#include <optional>

namespace startuptest {
namespace {

    constexpr const char* enterpriseKey = "the enterprise's command key, for the launch";
    constexpr const char* userStatusPath = "/msm/getUserStatus";
    constexpr const char* bindPushPath = "/msm/BindPush";

    class EnterpriseStartTest : public StartupTest {
    protected:
        void SetUp() override
        {
            StartupTest::SetUp();
            if (IsSkipped())
                return;
            ASSERT_TRUE(m_services.isListening());
            ASSERT_TRUE(m_centre.isListening());
            XQMSMManager::resetForTesting();
            net::ServerTrust::addAnchorCertificates(m_authority.certificatePEM());
            // The report domain of an enterprise's own server: the user status is checked.
            m_previousDomain = XQPrivacy::defaultDomain();
            XQPrivacy::setDomain(m_services.url("/corp/"));
            m_services.serve(bindPushPath, xqtest::HttpTestServer::Response::text(200, R"({"status":1})"));
            writeMainWidget();
        }

        void TearDown() override
        {
            StartupTest::TearDown();
            XQMSMManager::resetForTesting();
            XQPrivacy::setDomain(m_previousDomain);
            net::ServerTrust::removeAddedAnchorCertificates();
        }

        XQMSMManager::Settings settings(const std::string& key)
        {
            return { key, "https://127.0.0.1:" + std::to_string(m_centre.port()) + "/msm/",
                m_services.url(bindPushPath), m_services.url(userStatusPath) };
        }

        xqtest::TestCertificateAuthority m_authority;
        xqtest::HttpTestServer m_services;
        xqtest::WebSocketTestServer m_centre { xqtest::WebSocketTestServer::Options {
            m_authority.serverCertificatePEM(), "/", false } };
        std::string m_previousDomain;
        xqtest::HookScope<bool()> m_connected { XQMSMManager::isConnected(), [] { return true; } };
        std::vector<std::string> m_alerts;
        xqtest::HookScope<XQAppDelegateServices::ShowAlert> m_showAlert { XQAppDelegateServices::showAlert(),
            [this](const std::optional<std::string>&, const std::string& message,
                const std::vector<std::string>&, std::function<void(size_t)>) {
                m_alerts.push_back(message);
                return true;
            } };
        xqtest::HookScope<void(int)> m_exit { XQMSMManager::exitProcess(), [](int) {} };
    };

    // No command key, in the build (this one gives none) or in the test's settings: the launch
    // does not wait, and nothing is asked of the enterprise's servers, even later.
    TEST_F(EnterpriseStartTest, WithoutTheCommandKeyTheFirstPageLoadsAtOnce)
    {
        ASSERT_TRUE(XQPrivacy::getMSMCommandKey().empty());
        ASSERT_TRUE(XQPrivacy::isEnterpriseEnvironment());
        for (bool buildSettings : { true, false }) {
            SCOPED_TRACE(buildSettings ? "the build's settings" : "the test's settings without the key");
            std::optional<xqtest::HookScope<XQMSMManager::Settings()>> given;
            if (!buildSettings)
                given.emplace(XQMSMManager::settings(), [this] { return settings(""); });
            auto delegate = start();
            ASSERT_TRUE(delegate);
            ASSERT_TRUE(waitForRootPage());
            EXPECT_FALSE(XQMSMManager::sharedManager()->enableMSM());
            m_clock.advance(31);
            xqtest::runFor(0.5);
            EXPECT_EQ(m_services.requestCount(userStatusPath), 0u);
            EXPECT_EQ(m_services.requestCount(bindPushPath), 0u);
            EXPECT_TRUE(m_centre.handshakes().empty());
            EXPECT_FALSE(XQMSMManager::sharedManager()->webSocket());
            EXPECT_TRUE(m_alerts.empty());
            TearDown();
            SetUp();
        }
    }

    // With the key the first page waits for the user status; an answer that lets the user go on
    // starts it and stores the fresh access token. The service binds and keeps the message centre
    // connected, and obeys its signed commands.
    TEST_F(EnterpriseStartTest, WithTheCommandKeyTheFirstPageWaitsForTheUserStatus)
    {
        xqtest::HookScope<XQMSMManager::Settings()> given(
            XQMSMManager::settings(), [this] { return settings(enterpriseKey); });
        m_services.serve(userStatusPath,
            xqtest::HttpTestServer::Response::text(
                200, R"({"status":1,"result":{"authType":0,"accessToken":"fresh token"}})"));
        m_services.holdAnswers(userStatusPath);
        auto delegate = start();
        ASSERT_TRUE(delegate);
        EXPECT_TRUE(XQMSMManager::sharedManager()->enableMSMAuth());
        ASSERT_TRUE(xqtest::waitFor([&] { return m_services.heldCount() == 1; }));
        xqtest::runFor(0.5);
        EXPECT_FALSE(rootPage()) << "the first page waits for the answer";

        m_services.releaseAnswers(userStatusPath);
        ASSERT_TRUE(waitForRootPage());
        EXPECT_TRUE(XQMSMManager::sharedManager()->checkAuthStatusFinished());
        EXPECT_EQ(XQAppUtilsDevice::getAccessToken(), std::optional<std::string>("fresh token"));

        m_clock.advance(1.5);
        ASSERT_TRUE(xqtest::waitFor([&] { return m_centre.openConnections() == 1; }));
        EXPECT_EQ(m_services.requestCount(bindPushPath), 1u);
        auto manager = XQMSMManager::sharedManager();
        ASSERT_TRUE(
            xqtest::waitFor([&] { return manager->webSocket()->readyState() == XQWebSocketProtocol::Open; }));
        base::Value withdrawal = { { "t", 102 } };
        base::Value message = { { "c", withdrawal }, { "id", 1 } };
        message["sign"] = XQMSMManager::signatureOf(withdrawal, 1, enterpriseKey);
        ASSERT_TRUE(m_centre.send(base::toJSON(message)));
        ASSERT_TRUE(xqtest::waitFor([&] {
            m_clock.advance(0.1);
            return !m_alerts.empty();
        }));
        EXPECT_EQ(m_alerts[0], engineLocalizedString("您已被取消使用权限！"));
    }

    // A failed check keeps the first page back and says so; the only way on is to quit.
    TEST_F(EnterpriseStartTest, FailedUserStatusCheckKeepsTheFirstPageBack)
    {
        xqtest::HookScope<XQMSMManager::Settings()> given(
            XQMSMManager::settings(), [this] { return settings(enterpriseKey); });
        m_services.serve(userStatusPath, xqtest::HttpTestServer::Response::text(200, R"({"status":0})"));
        auto delegate = start();
        ASSERT_TRUE(delegate);
        ASSERT_TRUE(xqtest::waitFor([&] { return !m_alerts.empty(); }));
        EXPECT_EQ(m_alerts[0], engineLocalizedString("安全认证失败"));
        xqtest::runFor(0.5);
        EXPECT_FALSE(rootPage());
    }

} // namespace
} // namespace startuptest
