// The network address module on a simulated interface list and network state: local and public
// addresses (a loopback lookup server), connection types, the speed meter on the manual clock,
// and pings.

#include "modules/device/netaddress/networkAddress.h"
#include "modules/device/netaddress/QRWNetworkSpeed.h"
#include "modules/device/netaddress/XQICMPPing.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/net/NetworkMonitor.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

using device::SimulatedInterface;
using moduletest::Reply;

// The device on the network a device profile's "network" entry gives ({"link": "wifi"},
// {"link": "cellular", "radioTechnology": "LTE"} ...), as the program loads it.
void putOnNetwork(base::Value network)
{
    // The loader's message is streamed into the expectation, so a rejected profile shows its
    // reason. EXPECT only records the failure, and the test goes on after it.
    std::string error;
    EXPECT_TRUE(
        device::SimulatedDevice::shared().loadProfile({ { "device", { { "network", network } } } }, &error))
        << error;
}

base::Value wifi()
{
    return { { "link", "wifi" } };
}

base::Value cellular(std::string technology)
{
    return { { "link", "cellular" }, { "radioTechnology", std::move(technology) } };
}

// Sets up one module and one recording page per test. The interface list, the speed meter and the
// simulated device are shared by the whole process, so the constructor puts them in a known state
// and the destructor undoes it. Tests then change that shared state and read the effect through
// calls made as the page's script would make them.
class NetworkAddressTest : public testing::Test {
protected:
    NetworkAddressTest()
    {
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000121");
        m_page = moduletest::MediaTestPage::create(m_widget);
        // The module is created by its registered name and cast to the concrete type, because the
        // ping test needs its ping() accessor.
        m_module = std::dynamic_pointer_cast<networkAddress>(XQRuntime::createInstance("networkAddress"));
        m_module->initWithXQWebView(m_page);
        // The caller needs both the module and the page, which exist only from here on, so it is
        // an optional filled in late.
        m_calls.emplace(m_module, m_page);
        // The list has loopback first and Wi-Fi second. The byte counters of en0 start at 1000 and
        // 500 rather than 0, so a meter that took totals for differences would give wrong speeds.
        device::NetworkInterfaces::shared().setSimulated({
            { "lo0", { "127.0.0.1" }, { "::1" } },
            { "en0", { "192.168.1.23" }, { "fe80::1" }, true, 1000, 500 },
        });
        // The meter is one object for the process. Without this reset the totals sampled in an
        // earlier test would be the base of the first difference here.
        QRWNetworkSpeed::shareNetworkSpeed().resetForTesting();
        // On Wi-Fi the address comes from the interface list, so the local address test needs no
        // network setup of its own. The lookup test switches to cellular.
        putOnNetwork(wifi());
    }
    ~NetworkAddressTest() override
    {
        // The module goes first, while the state it reads is still in place. The speed test has
        // already called dispose() by then, so dispose() has to bear a second call.
        m_module->dispose();
        QRWNetworkSpeed::shareNetworkSpeed().resetForTesting();
        device::NetworkInterfaces::shared().reset();
        device::SimulatedDevice::shared().reset(); // the machine's network again
    }
    // Runs get to its answer and takes out the address text. A reply without a result is read as a
    // null value instead of dereferencing an empty optional.
    std::string address()
    {
        return m_calls->answer("get").ret.value_or(base::Value())["address"].get<std::string>();
    }

    // Members are destroyed in reverse order, so the sandbox, declared first, outlives the widget
    // whose directory lies under its root, and the page and module made after it.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::MediaTestPage> m_page;
    std::shared_ptr<networkAddress> m_module;
    std::optional<moduletest::JsCaller> m_calls;
};

TEST_F(NetworkAddressTest, LocalAddressIsTheLastIPv4OfWiFiOrLoopback)
{
    ASSERT_TRUE(m_module);
    auto get = m_calls->answer("get");
    EXPECT_EQ(get.ret, (base::Value { { "address", "192.168.1.23" } }));
    EXPECT_TRUE(get.final);
    EXPECT_FALSE(get.err);

    struct Case {
        const char* what;
        std::vector<SimulatedInterface> interfaces;
        const char* expected;
    } cases[] = {
        { "Wi-Fi off: loopback", { { "lo0", { "127.0.0.1" } }, { "pdp_ip0", { "10.1.2.3" } } }, "127.0.0.1" },
        { "a later match replaces", { { "en0", { "192.168.1.2", "192.168.1.3" } } }, "192.168.1.3" },
        { "IPv6 only", { { "en0", {}, { "fe80::2" } } }, "" },
        { "no interfaces", {}, "" },
    };
    for (const auto& c : cases) {
        device::NetworkInterfaces::shared().setSimulated(c.interfaces);
        EXPECT_EQ(address(), c.expected) << c.what;
    }
    // An enumeration that fails must read like an empty list. This comes last because the test
    // does not turn the flag back.
    device::NetworkInterfaces::shared().setUnreadable(true);
    EXPECT_EQ(address(), "") << "an unreadable list";
}

// On cellular the address is asked from a web service whose URL stands in the app's info entries.
// The test goes through no URL, a good one, a malformed reply, a refused scheme and a slow server.
TEST_F(NetworkAddressTest, PublicAddressOnCellularFromTheConfiguredService)
{
    xqtest::HttpTestServer server;
    // Everything below depends on the server's port, so the test ends here if it could not be
    // opened.
    ASSERT_TRUE(server.isListening());
    server.serve("/cityjson",
        xqtest::HttpTestServer::Response::text(200, "var returnCitySN = {\"cip\":\"1.2.3.4\"};"));
    // With the assignment prefix and the last character cut, an object with no value after its key
    // remains. That does not parse, so the address is empty.
    server.serve("/broken", xqtest::HttpTestServer::Response::text(200, "var returnCitySN = {\"cip\":;"));
    putOnNetwork(cellular("LTE"));

    EXPECT_EQ(address(), "") << "no service configured: no built-in third party is asked";
    EXPECT_TRUE(server.requests().empty());

    // The configured URL carries a query, which has to reach the server unchanged.
    m_sandbox.setInfo({ { networkAddress::lookupURLInfoKey, server.url("/cityjson?ie=utf-8") } });
    EXPECT_EQ(address(), "1.2.3.4");
    // Exactly one request shows that the unconfigured call above sent nothing and that one get
    // makes one lookup. The count goes by path, so the query does not matter to it.
    ASSERT_EQ(server.requestCount("/cityjson"), 1u);
    EXPECT_EQ(server.requestsFor("/cityjson")[0].query, "ie=utf-8");

    m_sandbox.setInfo({ { networkAddress::lookupURLInfoKey, server.url("/broken") } });
    EXPECT_EQ(address(), "");
    m_sandbox.setInfo({ { networkAddress::lookupURLInfoKey, "ftp://127.0.0.1/cityjson" } });
    EXPECT_EQ(address(), "") << "only http and https are asked";

    // The lookup never holds the main thread: with the answer held back, the call returns and
    // the answer comes once the server lets it go.
    server.holdAnswers("/cityjson");
    m_sandbox.setInfo({ { networkAddress::lookupURLInfoKey, server.url("/cityjson") } });
    // call only sends the request and hands back its id. answer would wait for a reply that the
    // server is holding back.
    int64_t held = m_calls->call("get");
    // Waiting until the server holds the request proves that the lookup is under way. Without it
    // the check for no replies could pass merely because nothing had started.
    EXPECT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(m_page->repliesFor(held).empty());
    server.releaseAnswers("/cityjson");
    // Runs until the released answer arrives. The ASSERT after it guards the dereference of a
    // reply that never came.
    auto reply = m_page->waitFor(held);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ret, (base::Value { { "address", "1.2.3.4" } }));
}

// The reply is a script assignment, not JSON. The parser requires the exact prefix, drops it and
// the last character, and reads cip from the rest. In the second row there is no semicolon, so the
// cut takes the closing brace and the remainder fails to parse. A cip that is not a text, or a
// value that is not an object, gives an empty address.
TEST_F(NetworkAddressTest, LookupReplies)
{
    struct Case {
        std::string reply;
        const char* expected;
    } cases[] = {
        { "var returnCitySN = {\"cip\":\"1.2.3.4\",\"cid\":\"CN\"};", "1.2.3.4" },
        { "var returnCitySN = {\"cip\":\"1.2.3.4\"}", "" }, // the last character is cut whatever it is
        { "returnCitySN = {\"cip\":\"1.2.3.4\"};", "" },
        { "var returnCitySN = ", "" },
        { "", "" },
        { "var returnCitySN = {\"cid\":\"CN\"};", "" },
        { "var returnCitySN = {\"cip\":5};", "" },
        { "var returnCitySN = [1];", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(networkAddress::addressFromLookupReply(c.reply), c.expected) << c.reply;
}

// The type is 1 for Wi-Fi and ethernet, and 2, 3 or 4 by the generation of the cellular
// technology. Type 0 does not mean offline: NR and an empty technology give 0 while connected, so
// only isNetConnected tells whether there is a network.
TEST_F(NetworkAddressTest, ConnectionTypesAndConnectivity)
{
    struct Case {
        base::Value network;
        int type;
        bool connected;
    } cases[] = {
        { { { "link", "none" } }, 0, false },
        { wifi(), 1, true },
        { { { "link", "ethernet" } }, 1, true },
        { cellular("GPRS"), 2, true },
        { cellular("Edge"), 2, true },
        { cellular("CDMA1x"), 2, true },
        { cellular("WCDMA"), 3, true },
        { cellular("HSDPA"), 3, true },
        { cellular("HSUPA"), 3, true },
        { cellular("CDMAEVDORev0"), 3, true },
        { cellular("CDMAEVDORevA"), 3, true },
        { cellular("CDMAEVDORevB"), 3, true },
        { cellular("LTE"), 4, true },
        { cellular("NR"), 0, true },
        { cellular(""), 0, true },
    };
    for (const auto& c : cases) {
        // The same module answers for each row, so it has to read the network state at each call
        // and not keep what it saw when it was created.
        putOnNetwork(c.network);
        auto type = m_calls->answer("getNetworkType");
        EXPECT_EQ(type.ret, (base::Value { { "type", c.type } })) << c.network.dump();
        EXPECT_TRUE(type.final);
        EXPECT_EQ(m_calls->answer("isNetConnected").ret, (base::Value { { "status", c.connected } }))
            << c.network.dump();
    }
    // The table's literals as the telephony framework names them map the same.
    EXPECT_EQ(networkAddress::typeForRadioAccessTechnology("CTRadioAccessTechnologyLTE"), 4);
    EXPECT_EQ(networkAddress::typeForRadioAccessTechnology("CTRadioAccessTechnologyEdge"), 2);
    // An unlisted technology gives 0 in its long form too, as the short NR does in the table.
    EXPECT_EQ(networkAddress::typeForRadioAccessTechnology("CTRadioAccessTechnologyNR"), 0);
}

// The meter samples the interface totals once a second and notifies separately for received and
// sent bytes, so the page gets two answers a tick. The reply counts below (2, 4, 6, 8) build on
// each other, so an added tick shifts the later indexes.
TEST_F(NetworkAddressTest, SpeedMeterAnswersReceivedThenSentEveryTick)
{
    // Created before the listener starts, so that the meter's seconds pass only when the test
    // advances the clock.
    xqtest::ManualClock clock;
    auto& interfaces = device::NetworkInterfaces::shared();
    int64_t listener = m_calls->call("netWorkSpeedListener");
    m_calls->call("netWorkSpeedListener"); // a second call replaces the context, adds no registration
    // The second call's id is derived, which relies on the caller numbering its calls one after
    // the other.
    int64_t current = listener + 1;
    clock.advance(1.0); // the first sample only records the totals
    EXPECT_TRUE(m_page->repliesFor(current).empty());

    // Moves the same number of bytes in both directions and lets one second pass. The counters are
    // 32 bits wide, so the additions wrap, which the overflow step below uses.
    auto tick = [&](uint32_t bytes) {
        auto* en0 = interfaces.simulatedInterface("en0");
        en0->receivedBytes += bytes;
        en0->sentBytes += bytes;
        clock.advance(1.0);
    };
    tick(2048);
    auto replies = m_page->repliesFor(current);
    ASSERT_EQ(replies.size(), 2u) << "one answer per notification, however often the listener was called";
    // 2048 bytes are 2 units of 1024. The first answer comes when only the received figure is new,
    // so send still has its starting text 0, without decimals; the second answer has both.
    EXPECT_EQ(replies[0].ret, (base::Value { { "received", "2.000000" }, { "send", "0" } }));
    EXPECT_EQ(replies[1].ret, (base::Value { { "received", "2.000000" }, { "send", "2.000000" } }));
    EXPECT_FALSE(replies[0].final);
    EXPECT_TRUE(m_page->repliesFor(listener).empty()) << "the replaced context hears nothing";

    // A counter wrapping past 2^32 counts what it moved; one going back (a reset) counts 0.
    interfaces.simulatedInterface("en0")->receivedBytes = 0xFFFFFC00u;
    interfaces.simulatedInterface("en0")->sentBytes = 0xFFFFFC00u;
    // This tick only brings the counters to 1024 below 2^32. Its two answers make four in all and
    // are not compared.
    clock.advance(1.0);
    // Adding 2048 to 0xFFFFFC00 wraps to 1024. The difference modulo 2^32 is still 2048, hence
    // 2.000000.
    tick(2048);
    replies = m_page->repliesFor(current);
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(replies[5].ret, (base::Value { { "received", "2.000000" }, { "send", "2.000000" } }));
    // The counters fall from 1024 to 100, which must count as a restart and not as almost 2^32
    // bytes moved.
    interfaces.simulatedInterface("en0")->receivedBytes = 100;
    interfaces.simulatedInterface("en0")->sentBytes = 100;
    clock.advance(1.0);
    replies = m_page->repliesFor(current);
    ASSERT_EQ(replies.size(), 8u);
    EXPECT_EQ(replies[7].ret, (base::Value { { "received", "0.000000" }, { "send", "0.000000" } }));

    // Loopback traffic does not count; stop silences the page, a new listener call resumes.
    interfaces.simulatedInterface("lo0")->receivedBytes += 4096;
    m_calls->call("stopNetWorkSpeedListener");
    tick(1024);
    EXPECT_EQ(m_page->repliesFor(current).size(), 8u);
    int64_t again = m_calls->call("netWorkSpeedListener");
    // The result is 1.000000, not 2.000000, and it comes on the first tick after the new call. So
    // the meter went on sampling while the page was silent; a meter that had stopped would have
    // added the silent second's 1024 bytes or used this tick to record totals.
    tick(1024);
    replies = m_page->repliesFor(again);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].ret, (base::Value { { "received", "1.000000" }, { "send", "1.000000" } }));
    EXPECT_TRUE(QRWNetworkSpeed::shareNetworkSpeed().isMonitoring());

    // A released page's module answers nothing more and the meter keeps running.
    m_module->dispose();
    tick(1024);
    EXPECT_EQ(m_page->repliesFor(again).size(), 2u);
}

TEST_F(NetworkAddressTest, MeterSums)
{
    EXPECT_EQ(QRWNetworkSpeed::bytesToAvaiUnit(2048), "2.000000");
    EXPECT_EQ(QRWNetworkSpeed::bytesToAvaiUnit(0), "0.000000");
    // From 0xFFFFFFF0 to 0x10 is 16 bytes up to the wrap and 16 after it, 0x20 together. The
    // arguments are the earlier and the later counter.
    EXPECT_EQ(QRWNetworkSpeed::bytesBetween(0xFFFFFFF0u, 0x10u), 0x20);
    // Going from 5000 to 1000 is no plausible wrap, so it counts as a reset and gives 0.
    EXPECT_EQ(QRWNetworkSpeed::bytesBetween(5000, 1000), 0);
    // Two entries must be left out: lo is up but loopback, and en1 is not up. Their figures would
    // show in the sums if they were counted.
    auto entries = device::NetworkInterfaces::entriesOf({
        { "lo", {}, {}, true, 7, 7 },
        { "en0", {}, {}, true, 10, 20 },
        { "en1", {}, {}, false, 1000, 1000 },
        { "pdp_ip0", {}, {}, true, 0xFFFFFFFFu, 1 },
    });
    // Received is 10 + 0xFFFFFFFF, which wraps to 9, and sent is 20 + 1 = 21. Wrapping is harmless
    // here because the difference between samples is taken in the same 32-bit arithmetic.
    EXPECT_EQ(QRWNetworkSpeed::totalsOf(entries), (std::pair<uint32_t, uint32_t> { 9u, 21u }))
        << "wrapping 32-bit sums of the interfaces that are up and not loopback";
}

// The status tells that the request went out, not that the target replied.
TEST_F(NetworkAddressTest, PingAnswersOnceTheEchoRequestLeaves)
{
    auto sent = m_calls->answer("ping", { { "target", "127.0.0.1" } });
    EXPECT_EQ(sent.ret, (base::Value { { "status", true } }));
    EXPECT_FALSE(sent.err);
    EXPECT_TRUE(sent.final);
    ASSERT_TRUE(m_module->ping());
    // Which way was taken depends on the machine's rights, so it is printed and not checked. The
    // answers expected above are the same for both.
    std::cout << "ping "
              << (m_module->ping()->usesStandIn() ? "stand-in (no ICMP socket allowed)" : "ICMP socket")
              << "\n";

    // Where no ICMP socket is allowed the stand-in reports the request as sent.
    XQICMPPing::setSocketsForbiddenForTesting(true);
    auto standIn = m_calls->answer("ping", { { "target", "127.0.0.1" } });
    // Switched back before the checks, so that a failed ASSERT cannot leave sockets forbidden for
    // later tests.
    XQICMPPing::setSocketsForbiddenForTesting(false);
    EXPECT_EQ(standIn.ret, (base::Value { { "status", true } }));
    EXPECT_TRUE(standIn.final);
    ASSERT_TRUE(m_module->ping());
    EXPECT_TRUE(m_module->ping()->usesStandIn());

    // An empty target cannot be started. The page gets status false together with an error holding
    // a code and a message.
    auto failed = m_calls->answer("ping", { { "target", "" } });
    EXPECT_EQ(failed.ret, (base::Value { { "status", false } }));
    ASSERT_TRUE(failed.err);
    EXPECT_TRUE(failed.err->contains("code"));
    EXPECT_TRUE(failed.err->at("msg").is_string());
    EXPECT_FALSE(failed.final) << "a failed start leaves the callback open";

    // Two pings in quick succession: the first sender is released, only the second answers.
    int64_t first = m_calls->call("ping", { { "target", "127.0.0.1" } });
    int64_t second = m_calls->call("ping", { { "target", "127.0.0.1" } });
    ASSERT_TRUE(m_page->waitFor(second));
    // Once the second has answered, the loop runs a little longer, so that a late answer to the
    // first would show up before the check for none.
    xqtest::runFor(0.2);
    EXPECT_TRUE(m_page->repliesFor(first).empty());
    EXPECT_EQ(m_page->repliesFor(second).size(), 1u);
}

} // namespace
