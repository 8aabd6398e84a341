// The enterprise policy service: off unless the policy class and the command key are there, the
// message centre reached on wss:// with the identity cookies in its handshake, signed commands
// obeyed and unsigned ones refused, and the usage limits.

#include "XQEngine/app/XQMSMManager.h"

#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/net/URLRequest.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* testKey = "enterprise command key for tests";

// Records what the service sends on its connection.
class RecordingSocket : public XQWebSocketProtocol {
public:
    void open() override { opened = true; }
    void close() override { state = Closed; }
    void closeWithCode(int64_t, const std::optional<std::string>&) override { state = Closed; }
    void send(const base::Value& message) override { sent.push_back(message); }
    std::shared_ptr<XQWebSocketDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XQWebSocketDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    int32_t readyState() const override { return state; }

    bool opened = false;
    int32_t state = Connecting;
    std::vector<base::Value> sent;

private:
    std::weak_ptr<XQWebSocketDelegate> m_delegate;
};

struct ShownAlert {
    std::optional<std::string> title;
    std::string message;
    std::vector<std::string> buttons;
    std::function<void(size_t)> handler;
};

class XQMSMManagerTest : public testing::Test {
protected:
    XQMSMManagerTest() { XQMSMManager::resetForTesting(); }
    ~XQMSMManagerTest() override { XQMSMManager::resetForTesting(); }

    // A connected, active service whose connection is a recording socket.
    std::shared_ptr<XQMSMManager> activeManager()
    {
        auto manager = XQMSMManager::sharedManager();
        EXPECT_TRUE(manager->enableMSM());
        manager->doConnect();
        return manager;
    }

    std::string signedMessage(
        const base::Value& command, const base::Value& id, const std::string& key = testKey)
    {
        base::Value message = { { "c", command }, { "id", id } };
        message["sign"] = XQMSMManager::signatureOf(command, id, key);
        return base::toJSON(message);
    }

    void receive(const std::string& text)
    {
        auto manager = XQMSMManager::sharedManager();
        ASSERT_TRUE(manager->webSocket());
        manager->webSocket(*manager->webSocket(), net::WebSocketMessage(text));
        clock.advance(0.1);
    }

    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
    xqtest::HookScope<bool()> policyClass { XQMSMManager::policyClassPresent(), [] { return true; } };
    std::string key = testKey;
    xqtest::HookScope<std::string()> commandKey { XQMSMManager::commandKey(), [this] { return key; } };
    xqtest::HookScope<std::string()> centre { XQMSMManager::messageCentreUrl(),
        [] { return std::string("http://push.example.org:8443/msm/"); } };
    xqtest::HookScope<bool()> connected { XQMSMManager::isConnected(), [] { return true; } };
    uint64_t connection = XQNetworkManager::WiFi;
    xqtest::HookScope<uint64_t()> connectionType { XQMSMManager::connectionType(),
        [this] { return connection; } };
    std::vector<net::URLRequest> requests;
    std::shared_ptr<RecordingSocket> socket = std::make_shared<RecordingSocket>();
    xqtest::HookScope<std::shared_ptr<XQWebSocketProtocol>(const net::URLRequest&)> makeSocket {
        XQMSMManager::makeSocket(),
        [this](const net::URLRequest& request) -> std::shared_ptr<XQWebSocketProtocol> {
            requests.push_back(request);
            return socket;
        }
    };
    std::vector<ShownAlert> alerts;
    xqtest::HookScope<XQAppDelegateServices::ShowAlert> showAlert { XQAppDelegateServices::showAlert(),
        [this](const std::optional<std::string>& title, const std::string& message,
            const std::vector<std::string>& buttons, std::function<void(size_t)> handler) {
            alerts.push_back({ title, message, buttons, std::move(handler) });
            return true;
        } };
    std::vector<int> exits;
    xqtest::HookScope<void(int)> exitProcess { XQMSMManager::exitProcess(),
        [this](int status) { exits.push_back(status); } };
};

TEST_F(XQMSMManagerTest, StaysOffWithoutThePolicyClassOrTheCommandKey)
{
    // This build: no policy class.
    {
        xqtest::HookScope<bool()> noClass(XQMSMManager::policyClassPresent(), [] { return false; });
        XQMSMManager::resetForTesting();
        auto manager = XQMSMManager::sharedManager();
        EXPECT_FALSE(manager->enableMSM());
        EXPECT_FALSE(manager->enableMSMAuth());
        EXPECT_FALSE(XQAppDelegateServices::enableMSMAuth()());
        clock.advance(2);
        manager->doConnect();
        EXPECT_TRUE(requests.empty());
    }
    // The class without the key that authenticates its commands: off too.
    key.clear();
    XQMSMManager::resetForTesting();
    EXPECT_FALSE(XQMSMManager::sharedManager()->enableMSM());
    XQMSMManager::sharedManager()->doConnect();
    EXPECT_TRUE(requests.empty());
}

TEST_F(XQMSMManagerTest, ConnectsOnWssWithTheIdentityCookiesAndReconnects)
{
    auto manager = activeManager();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "wss://push.example.org:8443");
    EXPECT_EQ(manager->msgCenterIp(), "push.example.org");
    EXPECT_EQ(manager->msgCenterPort(), 8443);
    auto cookie = requests[0].headers.valueOrEmpty("Cookie");
    EXPECT_NE(cookie.find("X-Tessaryn-Platform=1"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("uuid="), std::string::npos) << cookie;
    EXPECT_TRUE(socket->opened);
    EXPECT_EQ(socket->delegate().get(), manager.get());

    // While connecting, nothing more is started; a failure reconnects after 30 s.
    manager->doConnect();
    EXPECT_EQ(requests.size(), 1u);
    manager->webSocket(*socket, net::URLError::make(1, "lost"));
    clock.advance(29.9);
    EXPECT_EQ(requests.size(), 1u);
    clock.advance(0.2);
    EXPECT_EQ(requests.size(), 2u);
    socket->state = XQWebSocketProtocol::Open;
    manager->webSocketDidOpen(*socket);
    manager->online();
    EXPECT_EQ(requests.size(), 2u) << "an open connection is kept";
}

TEST_F(XQMSMManagerTest, SignedCommandsAreObeyedAndUnsignedOnesRefused)
{
    activeManager();
    // A message without a command is only answered.
    receive(R"({"id":5})");
    ASSERT_EQ(socket->sent.size(), 1u);
    EXPECT_EQ(
        base::parseJSON(socket->sent[0].get<std::string>()), (base::Value { { "j", "2" }, { "id", 5 } }));

    struct Case {
        std::string message;
        bool obeyed;
    };
    const base::Value revoke = { { "t", 102 } };
    const std::vector<Case> cases {
        { base::toJSON(base::Value { { "c", revoke }, { "id", 6 } }), false },
        { signedMessage(revoke, 7, "another key"), false },
        { signedMessage(revoke, 8), true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        alerts.clear();
        socket->sent.clear();
        receive(test.message);
        EXPECT_EQ(socket->sent.size(), 1u) << "every message with an id is answered";
        EXPECT_EQ(alerts.size(), test.obeyed ? 1u : 0u);
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].title);
    EXPECT_EQ(alerts[0].message, engineLocalizedString("您已被取消使用权限！"));
    alerts[0].handler(0);
    EXPECT_EQ(exits, std::vector<int> { 0 });

    // Not JSON: no answer.
    socket->sent.clear();
    receive("not json");
    EXPECT_TRUE(socket->sent.empty());
}

TEST_F(XQMSMManagerTest, SignedWipeKeepsOnlyTheInstalledWidgets)
{
    auto documents = XQPathResolver::appDocumentPath();
    auto caches = XQPathResolver::appLibraryCachesPath();
    auto write = [](const std::string& path) {
        ASSERT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(path, std::string_view("x")));
    };
    write(documents + "/Tessaryn/SaveFile/preference");
    write(documents + "/xqfs/wgt/A1/index.html");
    write(documents + "/xqfs/appStore/list");
    write(documents + "/xqfs/A1/data.txt");
    write(caches + "/cached");
    activeManager();

    receive(base::toJSON(base::Value { { "c", { { "t", 101 } } } })); // unsigned: refused
    EXPECT_TRUE(base::FileUtils::exists(documents + "/xqfs/A1/data.txt"));

    receive(signedMessage({ { "t", 101 } }, 9));
    EXPECT_FALSE(base::FileUtils::exists(documents + "/Tessaryn"));
    EXPECT_FALSE(base::FileUtils::exists(documents + "/xqfs/A1"));
    EXPECT_TRUE(base::FileUtils::exists(documents + "/xqfs/wgt/A1/index.html"));
    EXPECT_TRUE(base::FileUtils::exists(documents + "/xqfs/appStore/list"));
    EXPECT_FALSE(base::FileUtils::exists(caches + "/cached"));
    EXPECT_TRUE(base::FileUtils::isDirectory(caches));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(XQMSMManagerTest, LimitsByTimeNetworkAndLocation)
{
    auto manager = activeManager();
    receive(signedMessage({ { "t", 107 }, { "tm", { { "e", 0 }, { "m", "time is over" } } } }, 10));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, engineLocalizedString("您的应用已受限"));
    EXPECT_EQ(alerts[0].message, "time is over");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { engineLocalizedString("退出") });
    alerts.clear();
    receive(signedMessage({ { "t", 107 }, { "tm", { { "e", 1 }, { "m", "time is over" } } } }, 11));
    EXPECT_TRUE(alerts.empty());

    struct NetworkCase {
        uint64_t type;
        bool limits;
    };
    const base::Value network = { { "o", 1 }, { "n", "WiFi,4G" }, { "m", "network" } };
    for (const auto& test : std::vector<NetworkCase> { { XQNetworkManager::Cellular3G, true },
             { XQNetworkManager::WiFi, false }, { XQNetworkManager::Cellular4G, false },
             { XQNetworkManager::Cellular5G, true }, { XQNetworkManager::Ethernet, true } }) {
        SCOPED_TRACE(test.type);
        connection = test.type;
        EXPECT_EQ(manager->limitNetwork(network), test.limits);
    }

    // Areas that are all invalid limit nothing; a district rule without a sub-locality limits.
    xqtest::HookScope<bool()> location(XQMSMManager::isLocationEnabled(), [] { return true; });
    xqtest::HookScope<std::optional<XQMSMManager::Placemark>()> address(XQMSMManager::currentAddress(), [] {
        return std::optional(XQMSMManager::Placemark { "浙江省", "杭州市", std::nullopt });
    });
    xqtest::HookScope<std::optional<std::pair<double, double>>()> position(
        XQMSMManager::currentPosition(), [] {
            return std::optional(std::pair { 30.27, 120.15 });
        });
    struct AreaCase {
        base::Value area;
        bool limits;
    };
    const std::vector<AreaCase> areas {
        { { { "t", 2 }, { "x", 0 }, { "y", 120 }, { "r", 5 } }, false },
        { { { "t", 2 }, { "x", 30 }, { "y", 120 }, { "r", 0 } }, false },
        { { { "t", 1 }, { "a", "浙江省,杭州市" } }, false },
        { { { "t", 1 }, { "a", ",杭州市," } }, false },
        { { { "t", 2 }, { "x", 30.28 }, { "y", 120.16 }, { "r", 5 } }, false },
        { { { "t", 2 }, { "x", 39.9 }, { "y", 116.4 }, { "r", 5 } }, true },
        { { { "t", 1 }, { "a", "浙江,杭州," } }, false },
        { { { "t", 1 }, { "a", "浙江省,杭州市,西湖区" } }, true },
        { { { "t", 1 }, { "a", "江苏省,," } }, true },
    };
    for (const auto& test : areas) {
        SCOPED_TRACE(base::toJSON(test.area));
        manager->checkLimit(base::Value::object()); // a fresh position for each area
        EXPECT_EQ(manager->limitGps(test.area), test.limits);
    }
    alerts.clear();
    manager->checkLimit({ { "gps",
        { { "o", 1 }, { "m", "outside" },
            { "l", base::Value::array({ areas[0].area, areas[1].area }) } } } });
    EXPECT_TRUE(alerts.empty());
    manager->checkLimit({ { "gps",
        { { "o", 1 }, { "m", "outside" },
            { "l", base::Value::array({ areas[5].area, areas[7].area }) } } } });
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "outside");
}

} // namespace
