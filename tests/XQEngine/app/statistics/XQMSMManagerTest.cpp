// The enterprise policy service: off unless the build gives the command key, the message centre
// reached on wss:// with the identity cookies in its handshake, signed commands
// obeyed and unsigned ones refused, and the usage limits.

#include "XQEngine/app/XQMSMManager.h"

#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/ServerTrust.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Application.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

namespace {

// Serves both as the command key in the fixtures' build settings and as the default signing key of
// the message helpers, so a command signed without naming a key matches what the service expects.
constexpr const char* testKey = "enterprise command key for tests";

// Records what the service sends on its connection.
class RecordingSocket : public XQWebSocketProtocol {
public:
    // Opening just sets a flag and leaves the state at Connecting; a test that wants an open
    // connection sets the state itself and then calls the delegate.
    void open() override { opened = true; }
    void close() override { state = Closed; }
    void closeWithCode(int64_t, const std::optional<std::string>&) override { state = Closed; }
    void send(const base::Value& message) override { sent.push_back(message); }
    // The delegate is held weakly, so this socket does not keep the manager alive and returns null
    // once the manager is gone.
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

// The arguments of one alert the service asked for. The handler is kept instead of called, so a
// test can press a button later by passing its index.
struct ShownAlert {
    std::optional<std::string> title;
    std::string message;
    std::vector<std::string> buttons;
    std::function<void(size_t)> handler;
};

class XQMSMManagerTest : public testing::Test {
protected:
    // The body runs after the members below are initialised, so the shared manager is dropped with
    // the hooks and the manual clock already in place, and the test's first sharedManager() call
    // meets them.
    XQMSMManagerTest() { XQMSMManager::resetForTesting(); }
    // The body runs before the members are destroyed, so the manager goes while the hooks, whose
    // lambdas capture this fixture, are still valid.
    ~XQMSMManagerTest() override { XQMSMManager::resetForTesting(); }

    // A connected, active service whose connection is a recording socket.
    std::shared_ptr<XQMSMManager> activeManager()
    {
        // Calls doConnect() directly and leaves the clock alone, so the connection is made without
        // waiting for the binding. The makeSocket hook records the request and hands over the
        // recording socket.
        auto manager = XQMSMManager::sharedManager();
        EXPECT_TRUE(manager->enableMSM());
        manager->doConnect();
        return manager;
    }

    // Builds a command message the service can verify: the signature is computed from the same
    // command and id values that go into the message. Passing another key gives a well-formed
    // message with a wrong signature.
    std::string signedMessage(
        const base::Value& command, const base::Value& id, const std::string& key = testKey)
    {
        base::Value message = { { "c", command }, { "id", id } };
        message["sign"] = XQMSMManager::signatureOf(command, id, key);
        return base::toJSON(message);
    }

    void receive(const std::string& text)
    {
        // Plays the part of the connection: it calls the manager's delegate method with the
        // manager's own current socket, then moves the clock by the 0.1 s after which the service
        // reads a message.
        auto manager = XQMSMManager::sharedManager();
        // An ASSERT leaves this helper but not the test that called it, so without a connection
        // nothing is delivered and the test goes on with the failure recorded.
        ASSERT_TRUE(manager->webSocket());
        manager->webSocket(*manager->webSocket(), net::WebSocketMessage(text));
        clock.advance(0.1);
    }

    // Members are destroyed in reverse order, so the hooks further down are removed before the
    // data their lambdas read, and the sandbox and clock go last.
    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
    // The test's build settings. Nothing listens at port 9: a binding that comes due fails.
    XQMSMManager::Settings settings { testKey, "http://push.example.org:8443/msm/",
        "http://127.0.0.1:9/msm/BindPush", "http://127.0.0.1:9/msm/getUserStatus" };
    // The lambda reads the member at the time of the call, so a test can change the settings as
    // long as it does so before the manager asks for them.
    xqtest::HookScope<XQMSMManager::Settings()> buildSettings { XQMSMManager::settings(),
        [this] { return settings; } };
    xqtest::HookScope<bool()> connected { XQMSMManager::isConnected(), [] { return true; } };
    // Read through the hook below at each query, so assigning a new type changes the network the
    // service sees from then on.
    uint64_t connection = XQNetworkManager::WiFi;
    xqtest::HookScope<uint64_t()> connectionType { XQMSMManager::connectionType(),
        [this] { return connection; } };
    std::vector<net::URLRequest> requests;
    // One socket object serves every connection the manager makes in a test. Reconnects are
    // therefore counted by the size of requests, not by comparing sockets.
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
            // Returning true without calling the handler leaves the alert unanswered until the
            // test answers it.
            alerts.push_back({ title, message, buttons, std::move(handler) });
            return true;
        } };
    std::vector<int> exits;
    // Records the exit status in place of ending the process, which would take the test run with
    // it.
    xqtest::HookScope<void(int)> exitProcess { XQMSMManager::exitProcess(),
        [this](int status) { exits.push_back(status); } };
};

TEST_F(XQMSMManagerTest, StaysOffWithoutTheCommandKey)
{
    // Without packaged settings that carry the service the application has no command key; nor
    // do the test's settings here.
    EXPECT_TRUE(XQPrivacy::getMSMCommandKey().empty());
    // The key is cleared before this test first fetches the manager, so no manager that saw the
    // key exists; the addresses stay set, which leaves the missing key as the sole reason for
    // staying off.
    settings.commandKey.clear();
    XQMSMManager::resetForTesting();
    auto manager = XQMSMManager::sharedManager();
    EXPECT_FALSE(manager->enableMSM());
    EXPECT_FALSE(manager->enableMSMAuth());
    EXPECT_FALSE(XQAppDelegateServices::enableMSMAuth()());
    // Two seconds is past the 1.5 s after which a service that is on would bind, so a wrongly
    // started timer would have come due. The direct calls that follow must not connect either.
    clock.advance(2);
    manager->doConnect();
    manager->online();
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(manager->webSocket());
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
    // The manager must be the socket's delegate itself, because opening, messages and errors reach
    // it through those callbacks.
    EXPECT_EQ(socket->delegate().get(), manager.get());

    // While connecting, nothing more is started; a failure reconnects after 30 s.
    manager->doConnect();
    EXPECT_EQ(requests.size(), 1u);
    // The socket's state stays Connecting here, so it is the error callback that must lead to the
    // reconnect.
    manager->webSocket(*socket, net::URLError::make(1, "lost"));
    // 29.9 s is just short of the delay and must start nothing; the further 0.2 s brings the total
    // to 30.1 s and must give exactly one new request.
    clock.advance(29.9);
    EXPECT_EQ(requests.size(), 1u);
    clock.advance(0.2);
    EXPECT_EQ(requests.size(), 2u);
    // The second request returned the same socket object, so this marks the manager's current
    // connection as open. The state is set before the callback so that both agree when online()
    // looks at them.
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
    // The service sends its answer as a string of JSON. Parsing it first makes the comparison
    // independent of key order and spacing; "j" is a string while the id keeps its number type.
    EXPECT_EQ(
        base::parseJSON(socket->sent[0].get<std::string>()), (base::Value { { "j", "2" }, { "id", 5 } }));

    struct Case {
        std::string message;
        bool obeyed;
    };
    const base::Value revoke = { { "t", 102 } };
    // The same command comes without a signature, with a signature from another key, and with the
    // right one. The valid case is last, so its alert is still in the list after the loop.
    const std::vector<Case> cases {
        { base::toJSON(base::Value { { "c", revoke }, { "id", 6 } }), false },
        { signedMessage(revoke, 7, "another key"), false },
        { signedMessage(revoke, 8), true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        // Both lists are emptied for each message so that the counts below belong to this case
        // alone.
        alerts.clear();
        socket->sent.clear();
        receive(test.message);
        // An answer says only that the message was read: refused commands get one too, so
        // obedience has to be judged by the alert.
        EXPECT_EQ(socket->sent.size(), 1u) << "every message with an id is answered";
        EXPECT_EQ(alerts.size(), test.obeyed ? 1u : 0u);
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].title);
    EXPECT_EQ(alerts[0].message, engineLocalizedString("您已被取消使用权限！"));
    // Pressing the button is what ends the application. Comparing the whole list shows one exit
    // with status 0 and none before it.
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
    // Creates the parent directory, the path up to its last slash, before writing a one-byte file.
    // The lambda returns nothing, as ASSERT requires.
    auto write = [](const std::string& path) {
        ASSERT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(path, std::string_view("x")));
    };
    // A1 appears twice: xqfs/wgt/A1 is the installed widget and must survive, xqfs/A1 is its data
    // and must go. The wipe thus has to decide by place and not by name.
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
    // The caches directory itself must exist after the wipe, although the file in it is gone.
    EXPECT_TRUE(base::FileUtils::isDirectory(caches));
    // A wipe is silent, unlike the withdrawal command, which shows an alert.
    EXPECT_TRUE(alerts.empty());
}

TEST_F(XQMSMManagerTest, LimitsByTimeNetworkAndLocation)
{
    auto manager = activeManager();
    // The time part limits with "e" 0 and does not with "e" 1, as the second message shows; its
    // "m" becomes the alert's text.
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
    // "n" is the list of permitted networks, and a type it does not name is limited. With
    // "WiFi,4G", Wi-Fi and 4G pass while 3G, 5G and Ethernet are limited.
    const base::Value network = { { "o", 1 }, { "n", "WiFi,4G" }, { "m", "network" } };
    for (const auto& test : std::vector<NetworkCase> { { XQNetworkManager::Cellular3G, true },
             { XQNetworkManager::WiFi, false }, { XQNetworkManager::Cellular4G, false },
             { XQNetworkManager::Cellular5G, true }, { XQNetworkManager::Ethernet, true } }) {
        SCOPED_TRACE(test.type);
        connection = test.type;
        // Asks the rule directly, without a message or an alert; the current type comes from the
        // connection hook.
        EXPECT_EQ(manager->limitNetwork(network), test.limits);
    }

    // Areas that are all invalid limit nothing; a district rule without a sub-locality limits.
    xqtest::HookScope<bool()> location(XQMSMManager::isLocationEnabled(), [] { return true; });
    xqtest::HookScope<std::optional<XQMSMManager::Placemark>()> address(XQMSMManager::currentAddress(), [] {
        // Province and city are known but the sub-locality is missing, which decides the district
        // case below.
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
    // With "t" 2 the position is compared with x, y and r: 30.28, 120.16 is about 1.5 km from
    // 30.27, 120.15 and passes with r 5, while 39.9, 116.4 is over a thousand kilometres away and
    // limits. With "t" 1 the address is compared: "浙江,杭州," passes without the suffixes and with an
    // empty district, and another province limits. The first four are the invalid ones: a zero x,
    // a zero r, two parts instead of three, and an empty province.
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
    // The same through the whole check: a list holding just the two areas with a zero must not
    // raise an alert, although the location rule is switched on.
    manager->checkLimit({ { "gps",
        { { "o", 1 }, { "m", "outside" },
            { "l", base::Value::array({ areas[0].area, areas[1].area }) } } } });
    EXPECT_TRUE(alerts.empty());
    // The position is outside the distant circle and fails the district rule, so no listed area
    // admits it. Two failing areas still give one alert with one message.
    manager->checkLimit({ { "gps",
        { { "o", 1 }, { "m", "outside" },
            { "l", base::Value::array({ areas[5].area, areas[7].area }) } } } });
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "outside");
}

// The message centre for real: a wss:// server on the loopback interface whose certificate comes
// from an authority made in the test, and the binding service beside it on plain HTTP. The
// service starts the way the launch starts it: the delegate's question whether the authorisation
// is on (XQAppDelegateServices::enableMSMAuth) makes the manager, which binds 1.5 s later and then
// connects; the test's build settings name the two servers.
class XQMSMManagerCentreTest : public testing::Test {
protected:
    XQMSMManagerCentreTest() { XQMSMManager::resetForTesting(); }
    ~XQMSMManagerCentreTest() override
    {
        // The manager and its connection go first; then the added authority is removed, since
        // anchors are not owned by the fixture and would otherwise still be trusted in later
        // tests.
        XQMSMManager::resetForTesting();
        net::ServerTrust::removeAddedAnchorCertificates();
    }

    void SetUp() override
    {
        ASSERT_TRUE(centre.isListening());
        ASSERT_TRUE(binding.isListening());
        // The authority must be trusted before start() connects, as the centre's certificate is
        // issued by it.
        net::ServerTrust::addAnchorCertificates(authority.certificatePEM());
        binding.serve("/msm/BindPush", xqtest::HttpTestServer::Response::text(200, R"({"status":1})"));
    }

    // Starts the service as the launch does and waits for the binding and the connection.
    std::shared_ptr<XQMSMManager> start(bool expectOpen = true)
    {
        // Asking the question is what creates the manager and starts the 1.5 s delay. The answer
        // is false here even though the service itself is on, which the next check shows.
        EXPECT_FALSE(XQAppDelegateServices::enableMSMAuth()()) << "the report domain is the maker's";
        auto manager = XQMSMManager::sharedManager();
        EXPECT_TRUE(manager->enableMSM());
        EXPECT_FALSE(manager->webSocket()) << "the binding comes first";
        // The delay runs on the manual clock but the requests travel over real sockets, so the
        // clock is advanced once and the results are then waited for.
        clock.advance(1.5);
        EXPECT_TRUE(xqtest::waitFor([&] { return binding.requestCount("/msm/BindPush") == 1; }));
        // Waits for the connection to leave Connecting, whether it opened or failed, so a test
        // that expects a refusal can use start(false).
        EXPECT_TRUE(xqtest::waitFor([&] {
            auto socket = manager->webSocket();
            return socket && socket->readyState() != XQWebSocketProtocol::Connecting;
        }));
        if (expectOpen) {
            EXPECT_EQ(manager->webSocket()->readyState(), XQWebSocketProtocol::Open);
        }
        return manager;
    }

    // The centre sends the text; waits until the service has answered the identifier.
    bool deliver(const std::string& text, int id)
    {
        // Searches everything the centre has received so far, so an id must not be reused within a
        // test: an earlier answer would count for the new message.
        auto answered = [&] {
            for (const auto& message : centre.messages()) {
                if (base::parseJSON(message.text()) == base::Value { { "j", "2" }, { "id", id } })
                    return true;
            }
            return false;
        };
        if (!centre.send(text))
            return false;
        // The service reads a message 0.1 s after it arrived.
        return xqtest::waitFor([&] {
            // The moment of arrival is unknown, so the clock moves on at each poll; a single
            // advance made before the text arrived would not trigger the reading.
            clock.advance(0.1);
            return answered();
        });
    }

    // Passing nullopt as the key leaves "sign" out entirely, which differs from signing with a
    // wrong key.
    std::string command(const base::Value& body, int id, const std::optional<std::string>& key = testKey)
    {
        base::Value message = { { "c", body }, { "id", id } };
        if (key)
            message["sign"] = XQMSMManager::signatureOf(body, id, *key);
        return base::toJSON(message);
    }

    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
    // Declaration order matters from here on: the centre needs a certificate from the authority,
    // and the settings need the centre's port and the binding service's addresses.
    xqtest::TestCertificateAuthority authority;
    xqtest::WebSocketTestServer centre { xqtest::WebSocketTestServer::Options {
        authority.serverCertificatePEM(), "/", false } };
    xqtest::HttpTestServer binding;
    XQMSMManager::Settings settings { testKey, "https://127.0.0.1:" + std::to_string(centre.port()) + "/msm/",
        binding.url("/msm/BindPush"), binding.url("/msm/getUserStatus") };
    xqtest::HookScope<XQMSMManager::Settings()> buildSettings { XQMSMManager::settings(),
        [this] { return settings; } };
    xqtest::HookScope<bool()> connected { XQMSMManager::isConnected(), [] { return true; } };
    uint64_t connection = XQNetworkManager::WiFi;
    xqtest::HookScope<uint64_t()> connectionType { XQMSMManager::connectionType(),
        [this] { return connection; } };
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

// Without the command key in the build settings nothing binds or connects, whatever addresses
// they name, and the launch does not wait.
TEST_F(XQMSMManagerCentreTest, WithoutTheCommandKeyNothingConnects)
{
    // The settings still name two servers that are listening, so the empty key alone has to
    // prevent the traffic.
    settings.commandKey.clear();
    EXPECT_FALSE(XQAppDelegateServices::enableMSMAuth()());
    EXPECT_FALSE(XQMSMManager::sharedManager()->enableMSM());
    // 31 s covers both the 1.5 s before binding and the 30 s before a retry. The notification
    // after it tries the other trigger, the network coming back.
    clock.advance(31);
    base::NotificationCenter::defaultCenter().post(XQNetworkManager::onLineNotification);
    // Lets the run loop work in real time, so that a request or handshake started by mistake would
    // reach the servers before they are checked.
    xqtest::runFor(0.5);
    EXPECT_TRUE(binding.requests().empty());
    EXPECT_TRUE(centre.handshakes().empty());
    EXPECT_FALSE(XQMSMManager::sharedManager()->webSocket());
}

// The centre's certificate is checked: one from an authority nobody trusts never gets the
// handshake (nor the identity cookies in it), now or on the retry 30 s later.
TEST_F(XQMSMManagerCentreTest, UntrustedMessageCentreGetsNoHandshake)
{
    // Undoes the trust set up in SetUp before anything connects. The binding still succeeds
    // because it uses plain HTTP.
    net::ServerTrust::removeAddedAnchorCertificates();
    auto manager = start(false);
    EXPECT_EQ(manager->webSocket()->readyState(), XQWebSocketProtocol::Closed);
    // Holding the first socket keeps its address from being reused, so the comparison below
    // reliably tells the retry's socket from it.
    auto first = manager->webSocket();
    clock.advance(30);
    ASSERT_TRUE(xqtest::waitFor([&] {
        auto socket = manager->webSocket();
        return socket && socket != first && socket->readyState() == XQWebSocketProtocol::Closed;
    }));
    // Checked after both attempts have closed, so it covers the first connection and the retry.
    EXPECT_TRUE(centre.handshakes().empty());
}

// Bound and connected on wss:// with the identity cookies; the centre's wipe and withdrawal
// commands are obeyed only when signed with the build's key.
TEST_F(XQMSMManagerCentreTest, SignedCommandsFromTheCentreAreObeyed)
{
    auto documents = XQPathResolver::appDocumentPath();
    auto data = documents + "/xqfs/A1/data.txt";
    auto widget = documents + "/xqfs/wgt/A1/index.html";
    // The files are written before the service starts, so they are in place when the first command
    // arrives.
    for (const auto& path : { data, widget }) {
        ASSERT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(path, std::string_view("x")));
    }
    auto manager = start();
    auto bind = binding.requestsFor("/msm/BindPush");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_NE(bind[0].bodyText().find("systemType=ios"), std::string::npos) << bind[0].bodyText();
    EXPECT_NE(bind[0].bodyText().find("deviceToken="), std::string::npos) << bind[0].bodyText();
    ASSERT_EQ(centre.handshakes().size(), 1u);
    EXPECT_EQ(centre.handshakes()[0].path, "/");
    auto cookie = centre.handshakes()[0].headers.valueOrEmpty("Cookie");
    EXPECT_NE(cookie.find("X-Tessaryn-Platform=1"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("uuid="), std::string::npos) << cookie;

    struct Case {
        const char* name;
        int command;
        std::optional<std::string> key;
        bool obeyed;
    };
    // The signed wipe has to stay last: the data file is not written again, so in a later case it
    // would still be missing and look like a second wipe.
    const std::vector<Case> cases {
        { "unsigned wipe", 101, std::nullopt, false },
        { "wipe signed with another key", 101, std::string("another key, also long enough"), false },
        { "unsigned withdrawal", 103, std::nullopt, false },
        { "withdrawal signed with another key", 102, std::string("another key, also long enough"), false },
        { "signed withdrawal", 102, std::string(testKey), true },
        { "signed wipe", 101, std::string(testKey), true },
    };
    int id = 20;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        alerts.clear();
        // The cases use ids 21 to 26, a new one each time, because deliver() recognises an answer
        // by its id.
        ++id;
        ASSERT_TRUE(deliver(command({ { "t", test.command } }, id, test.key), id));
        // The answer has arrived by now, so the effects of the command can be checked at once. A
        // withdrawal must leave the data alone and a wipe must show no alert.
        bool wiped = !base::FileUtils::exists(data);
        EXPECT_EQ(wiped, test.command == 101 && test.obeyed);
        EXPECT_EQ(alerts.size(), test.command != 101 && test.obeyed ? 1u : 0u);
    }
    EXPECT_TRUE(base::FileUtils::exists(widget)) << "the installed widgets stay";
    // The signed withdrawal showed its alert, but the test did not press the button, so nothing
    // may have exited.
    EXPECT_TRUE(exits.empty());
}

// A signed usage limit shows the limit alert with the messages of the parts that limit; its
// button quits. The limit stays in force and is applied again on each return to the foreground;
// an unsigned one changes nothing.
TEST_F(XQMSMManagerCentreTest, UsageLimitFromTheCentre)
{
    auto manager = start();
    // Set after the connection is made. 3G is not in the permitted list "wifi" below, so the
    // network part limits along with the time part.
    connection = XQNetworkManager::Cellular3G;
    const base::Value limits = { { "t", 107 }, { "tm", { { "e", 0 }, { "m", "time is over" } } },
        { "nt", { { "o", 1 }, { "n", "wifi" }, { "m", "wifi only" } } } };
    ASSERT_TRUE(deliver(command(limits, 30, std::nullopt), 30));
    EXPECT_TRUE(alerts.empty());
    // A refused limit must not be stored either, or it would take effect on the next return to the
    // foreground.
    EXPECT_TRUE(manager->limitInfo().is_null());

    ASSERT_TRUE(deliver(command(limits, 31), 31));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, engineLocalizedString("您的应用已受限"));
    // Both parts limit, so their messages share one alert, joined by a line break with time before
    // network.
    EXPECT_EQ(alerts[0].message, "time is over\nwifi only");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { engineLocalizedString("退出") });
    // The whole command is kept, including its "t", so that it can be checked again later against
    // the network of that moment.
    EXPECT_EQ(manager->limitInfo(), limits);
    alerts[0].handler(0);
    EXPECT_EQ(exits, std::vector<int> { 0 });

    // Back in the foreground on Wi-Fi only the time part limits.
    connection = XQNetworkManager::WiFi;
    // Removes the first alert, so the wait below can end only on a new one. No message is sent
    // this time: the stored limit alone must produce it.
    alerts.clear();
    base::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
    base::NotificationCenter::defaultCenter().post(ui::ApplicationWillEnterForegroundNotification);
    ASSERT_TRUE(xqtest::waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0].message, "time is over");

    // A limit that no longer limits shows nothing.
    alerts.clear();
    // The new command has "e" 1 and no network part, so nothing in it limits, and the alert of the
    // former limit must not come back.
    ASSERT_TRUE(
        deliver(command({ { "t", 107 }, { "tm", { { "e", 1 }, { "m", "time is over" } } } }, 32), 32));
    EXPECT_TRUE(alerts.empty());
}

} // namespace
