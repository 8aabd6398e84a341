// The IDE link: off unless the build or the host allows it, connected by address to a scripted
// IDE on the loopback, the commands it answers, the heartbeat on the manual clock, the connect
// time-out, the life cycle and the page events.

#include "tests/XQEngine/app/ide/IDETestSupport.h"

#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tests/support/RecordingPage.h"

namespace {

using idetest::IDETest;
using xqtest::runFor;
using xqtest::waitFor;

// A link that never opens by itself; a close while connecting reports the failure, as the
// platform's task does.
class SilentSocket : public XQWebSocketProtocol {
public:
    void open() override { opened = true; }
    void close() override { closeWithCode(1000, std::nullopt); }
    void closeWithCode(int64_t, const std::optional<std::string>&) override
    {
        ++closes;
        bool wasConnecting = state == Connecting;
        state = Closed;
        if (auto delegate = m_delegate.lock(); delegate && wasConnecting)
            delegate->webSocket(*this, net::URLError::make(net::URLErrorCode::Cancelled, "cancelled"));
    }
    void send(const base::Value& message) override { sent.push_back(message); }
    std::shared_ptr<XQWebSocketDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XQWebSocketDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    int32_t readyState() const override { return state; }

    bool opened = false;
    int closes = 0;
    int32_t state = Connecting;
    std::vector<base::Value> sent;

private:
    std::weak_ptr<XQWebSocketDelegate> m_delegate;
};

TEST_F(IDETest, StaysOffUnlessAPreviewBuildOrTheHostEnablesIt)
{
    XQEngine::engine()->configuration()->setEnableWifiSync(false);
    ASSERT_FALSE(XQIDESyncManager::isLinkAllowed());
    std::optional<bool> result;
    XQAppDelegateServices::startIDESync()();
    manager()->connectWithIp("127.0.0.1", base::Value(ide.port()), [&](bool success) { result = success; });
    EXPECT_EQ(result, false);
    // A page's event does not open it either.
    KIVEventCenter::defaultCenter()->sendEventWithName(std::string("ConnectStudio"),
        base::Value { { "ips", base::Value::array({ "127.0.0.1" }) }, { "port", ide.port() } });
    clock.advance(2);
    runFor(0.5);
    EXPECT_EQ(ide.connectionCount(), 0u);
    EXPECT_FALSE(manager()->floatBox());
    EXPECT_TRUE(manager()->serverIp().empty());

    // Enabled by the host: the start-up hook shows the button and the address connects.
    XQEngine::engine()->configuration()->setEnableWifiSync(true);
    XQAppDelegateServices::startIDESync()();
    EXPECT_TRUE(manager()->floatBox());
    connect();
    EXPECT_EQ(ide.connectionCount(), 1u);
    EXPECT_TRUE(manager()->statusIsGreen());
}

TEST_F(IDETest, AnswersTheIDEsCommands)
{
    connect();
    auto sent = ideReceived();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["command"], 9);
    EXPECT_EQ(sent[0]["os"], "iOS");
    for (const char* key : { "osVersion", "product", "model" })
        EXPECT_TRUE(sent[0][key].is_string()) << key;
    // The address is remembered.
    EXPECT_EQ(XQPreference::preference()->objectForKey("ideIP"), "127.0.0.1");
    EXPECT_EQ(XQPreference::preference()->objectForKey("idePort"), std::to_string(ide.port()));

    // Command 7: the file port; version 2.9 leaves native pages off, 3 turns them on for good.
    ideSends({ { "command", 7 }, { "port", 9123 }, { "version", 2.9 } });
    EXPECT_EQ(manager()->httpServerPort(), 9123);
    EXPECT_FALSE(manager()->studioSupportNativeFile());
    ideSends({ { "command", 7 }, { "version", 3 } });
    EXPECT_EQ(manager()->httpServerPort(), XQIDESyncManager::defaultHttpServerPort);
    EXPECT_TRUE(manager()->studioSupportNativeFile());
    ideSends({ { "command", 7 }, { "port", 9123 }, { "version", 1 } });
    EXPECT_TRUE(manager()->studioSupportNativeFile());

    // Command 5 is answered with its exact text; unknown and malformed frames with nothing.
    ide.clearReceived();
    ideSends({ { "command", 5 } });
    ASSERT_TRUE(waitFor([&] { return !ide.received().empty(); }));
    EXPECT_EQ(ide.received()[0], "{\"command\":5}");
    ide.clearReceived();
    ideSends({ { "command", 99 } });
    ideSends(base::Value::array({ 1, 2 }));
    ideSends({ { "command", "1" } });
    // Command 1: the timestamp to send changes from (0: nothing of this widget on the device).
    ideSends({ { "command", 1 }, { "appid", "A6001" } });
    ASSERT_TRUE(waitFor([&] { return !ideReceived().empty(); }));
    sent = ideReceived();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (base::Value { { "command", 2 }, { "appid", "A6001" }, { "timestamp", 0 } }));
    EXPECT_EQ(manager()->currentWidgetId(), "A6001");

    // A console line of a page goes to the IDE.
    ide.clearReceived();
    base::NotificationCenter::defaultCenter().post("kEventsReceivedLogNotification", nullptr,
        base::Value { { "name", "log" }, { "content", { { "a", 1 } } } });
    base::NotificationCenter::defaultCenter().post(
        "kEventsReceivedLogNotification", nullptr, base::Value { { "name", "warn" }, { "content", 12 } });
    ASSERT_TRUE(waitFor([&] { return ideReceived().size() >= 2; }));
    sent = ideReceived();
    EXPECT_EQ(sent[0],
        (base::Value {
            { "command", 8 }, { "tag", "vorlo" }, { "level", "normal" }, { "content", "{\"a\":1}" } }));
    EXPECT_EQ(sent[1],
        (base::Value { { "command", 8 }, { "tag", "vorlo" }, { "level", "warn" }, { "content", "12" } }));

    // The open address again: answered at once, the link kept.
    bool again = false;
    manager()->connectWithIp("127.0.0.1", base::Value(ide.port()), [&](bool success) { again = success; });
    EXPECT_TRUE(again);
    EXPECT_EQ(ide.connectionCount(), 1u);
}

TEST_F(IDETest, HeartbeatDropsTheLinkAfterFourSilentBeats)
{
    connect();
    auto beatsReach = [&](size_t count) { return waitFor([&] { return ide.heartbeats() >= count; }); };
    for (size_t beat = 1; beat <= 3; ++beat) {
        clock.advance(5);
        ASSERT_TRUE(beatsReach(beat));
    }
    EXPECT_EQ(ide.received().back(), "{\"command\":4}");
    EXPECT_EQ(manager()->heartSendTimes(), 3);
    // Any frame, even one of an unknown command, restarts the count.
    ideSends({ { "command", 42 } });
    EXPECT_EQ(manager()->heartSendTimes(), 0);
    for (size_t beat = 4; beat <= 7; ++beat) {
        clock.advance(5);
        ASSERT_TRUE(beatsReach(beat));
    }
    EXPECT_TRUE(manager()->isLinkOpen());
    EXPECT_TRUE(toasts.empty());
    // Four beats without an answer: the fifth tick drops the link and the toast says so.
    clock.advance(5);
    ASSERT_TRUE(waitFor([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts[0], "连接失败，请检查网络和WiFi真机同步配置");
    EXPECT_EQ(ide.heartbeats(), 7u);
    EXPECT_FALSE(manager()->isLinkOpen());
    EXPECT_FALSE(manager()->statusIsGreen());
    ASSERT_TRUE(waitFor([&] { return ide.openConnections() == 0; }));
}

TEST_F(IDETest, ConnectAttemptTimesOutAfterTenSeconds)
{
    auto socket = std::make_shared<SilentSocket>();
    std::vector<std::string> urls;
    xqtest::HookScope<std::shared_ptr<XQWebSocketProtocol>(const std::string&)> make(
        XQIDESyncManager::makeSocket(), [&](const std::string& url) -> std::shared_ptr<XQWebSocketProtocol> {
            urls.push_back(url);
            return socket;
        });
    std::optional<bool> result;
    manager()->connectWithIp("10.0.0.7", base::Value("10000"), [&](bool success) { result = success; });
    ASSERT_EQ(urls, std::vector<std::string> { "ws://10.0.0.7:10000/websocket" });
    EXPECT_TRUE(socket->opened);
    EXPECT_TRUE(manager()->isSocketConnecting());
    clock.advance(9.9);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(socket->closes, 0);
    clock.advance(0.2);
    EXPECT_EQ(socket->closes, 1);
    EXPECT_EQ(result, false);
    EXPECT_FALSE(manager()->isSocketConnecting());
    // The caller took the answer: no toast.
    EXPECT_TRUE(toasts.empty());

    // A port that is no number stores the address and tries nothing.
    manager()->connectWithIp("10.0.0.8", base::Value("abc"), nullptr);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(manager()->serverIp(), "10.0.0.8");
    EXPECT_EQ(manager()->serverPort(), 0);
}

TEST_F(IDETest, BackgroundClosesTheLinkAndForegroundReopensIt)
{
    connect();
    auto& centre = base::NotificationCenter::defaultCenter();
    centre.post(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(manager()->shouldDoConnectEnterForeground());
    EXPECT_FALSE(manager()->webSocketLink());
    ASSERT_TRUE(waitFor([&] { return ide.openConnections() == 0; }));
    EXPECT_TRUE(toasts.empty()); // closed silently
    ide.clearReceived();
    centre.post(ui::ApplicationWillEnterForegroundNotification);
    ASSERT_TRUE(waitFor([&] { return ide.connectionCount() == 2 && !ideReceived().empty(); }));
    EXPECT_EQ(ideReceived()[0]["command"], 9);
}

TEST_F(IDETest, PageEventOfTheMainWidgetConnectsAfterHalfASecond)
{
    widgettest::writeWidget(sandbox.bundlePath() + "/other", widgettest::config("A7001"));
    auto otherWidget = XQWidget::widgetWithPath(sandbox.bundlePath() + "/other");
    ASSERT_TRUE(otherWidget);
    auto otherPage = xqtest::RecordingPage::create(otherWidget);
    auto mainPage = xqtest::RecordingPage::create(XQWidget::mainWidget());
    base::Value addresses { { "ips", base::Value::array({ "127.0.0.1" }) }, { "port", ide.port() } };
    manager();

    // Only the main widget's pages may hand in an address.
    EXPECT_FALSE(KIVEventCenter::defaultCenter()->sendEventFromPage(
        std::string("ConnectStudio"), addresses, *otherPage));
    clock.advance(1);
    runFor(0.3);
    EXPECT_EQ(ide.connectionCount(), 0u);
    EXPECT_TRUE(manager()->serverIp().empty());

    EXPECT_TRUE(KIVEventCenter::defaultCenter()->sendEventFromPage(
        std::string("ConnectStudio"), addresses, *mainPage));
    clock.advance(0.4);
    runFor(0.3);
    EXPECT_EQ(ide.connectionCount(), 0u);
    clock.advance(0.2);
    ASSERT_TRUE(waitFor([&] { return manager()->isLinkOpen(); }));
    EXPECT_EQ(manager()->serverPort(), static_cast<int64_t>(ide.port()));
    EXPECT_TRUE(alerts.empty());
    // Without addresses the event is ignored.
    KIVEventCenter::defaultCenter()->sendEventWithName(
        std::string("ConnectStudio"), base::Value { { "ips", base::Value::array() }, { "port", 1 } });
    clock.advance(1);
    EXPECT_EQ(manager()->serverPort(), static_cast<int64_t>(ide.port()));
}

} // namespace
