// The Bluetooth LE module called as the bridge calls it, on recording pages, against the simulated
// world on the run loop's manual clock: its own central, the GATT work, the simple-notify cache,
// and the shared central seen from two pages.

#include "modules/device/bluetooth/VLBle.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "modules/device/bluetooth/BLECentralCore.h"
#include "modules/device/bluetooth/BLESingle.h"
#include "platform/base/Log.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/device/bluetooth/BleTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace {

using bletest::bandId;
using bletest::tagId;
using moduletest::Reply;

// This is process-wide state that outlives a test, which is why the fixture resets it both before
// and after each one.
device::SimulatedBluetooth& world()
{
    return device::SimulatedDevice::shared().bluetooth();
}

// One page with its module and the answers it has read so far.
struct Client {
    std::shared_ptr<moduletest::ModuleTestPage> page;
    std::shared_ptr<VLBle> ble;
    // Counts the answers already looked at, including those with callback ids below 1 that
    // bletest::delivered skips. That function moves it forward to the page's full count, so an
    // answer shows up in one look and not again in the next.
    size_t seen = 0;
};

// Each test starts from a freshly loaded world and one page, m_a; a second page, m_b, stays empty
// until a test makes it. Module calls queue events on the manual clock, so nothing arrives until
// it is drained. run() and pending() drain it, while a bare moduletest::call leaves work in flight
// on purpose.
class VLBleTest : public testing::Test {
protected:
    VLBleTest()
    {
        // The leftovers of an earlier test go first; the world is loaded after the reset, which
        // would otherwise wipe it.
        device::SimulatedDevice::shared().reset();
        BLESingle::resetForTesting();
        std::string error;
        // EXPECT rather than ASSERT, because a constructor cannot use the early return that ASSERT
        // makes.
        EXPECT_TRUE(world().load(bletest::worldFixture(), &error)) << error;
        // The widget has to exist before client() is called, since the page is created on it.
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000028");
        m_a = client();
    }
    ~VLBleTest() override
    {
        for (auto* each : { &m_a, &m_b }) {
            // m_b is empty in tests with one page, and some tests have already disposed and
            // released their module.
            if (each->ble)
                each->ble->dispose();
        }
        // Events queued by the disposals run here, while the shared central and the simulated
        // device they refer to are still as the test left them.
        m_clock.drain();
        BLESingle::resetForTesting();
        device::SimulatedDevice::shared().reset();
    }
    Client client()
    {
        Client made;
        made.page = moduletest::ModuleTestPage::create(m_widget);
        made.ble = moduletest::makeModule<VLBle>("VLBle", made.page);
        EXPECT_TRUE(made.ble) << "the module registers itself";
        return made;
    }
    // Calls the operation (with callback id `cbId` unless it is 0), lets pending events run and
    // gives the page's answers since the last look.
    std::vector<Reply> run(Client& who, const std::string& operation,
        base::Value param = base::Value::object(), int64_t cbId = 1)
    {
        // With 0 the parameter is left as the caller built it. An answer that comes back with an
        // id below 1 is then dropped by delivered(), which suits calls whose answer does not
        // matter.
        if (cbId)
            param["cbId"] = cbId;
        moduletest::call(*who.ble, operation + ":", std::move(param));
        m_clock.drain();
        return bletest::delivered(*who.page, who.seen);
    }
    // Gives what arrives without a new call, such as pushed values and dropped connections. Tests
    // also use it with the result ignored, to clear answers so that the next look starts clean.
    std::vector<Reply> pending(Client& who)
    {
        m_clock.drain();
        return bletest::delivered(*who.page, who.seen);
    }
    // initManager (own or shared), a full scan, a connection of the band and its GATT tree.
    void connectBand(Client& who, bool single)
    {
        // The steps depend on each other: connect looks among the peripherals the scan found, and
        // each discovery looks in the results of the one before. The ids 9 and 2 keep later state
        // and connection answers apart from the one-off answers under id 1.
        run(who, "initManager", { { "single", single } }, 9);
        // No service filter, so the tag is found along with the band; several tests rely on that.
        run(who, "scan");
        run(who, "connect", { { "peripheralUUID", bandId } }, 2);
        run(who, "discoverService", { { "peripheralUUID", bandId } });
        run(who, "discoverCharacteristics", { { "peripheralUUID", bandId }, { "serviceUUID", "180D" } });
        run(who, "discoverDescriptorsForCharacteristic",
            { { "peripheralUUID", bandId }, { "serviceUUID", "180D" }, { "characteristicUUID", "2A37" } });
        // A failed ASSERT leaves this helper alone; the calling test goes on.
        ASSERT_EQ(world().connectionCount(bandId), 1u);
    }
    // The three texts that address a characteristic of the band. Callers add descriptorUUID,
    // value, writeType or cbId to the returned object as needed.
    static base::Value gatt(const char* characteristic)
    {
        return { { "peripheralUUID", bandId }, { "serviceUUID", "180D" },
            { "characteristicUUID", characteristic } };
    }

    // Declared first, so it is in place before the modules are made and is destroyed after the
    // other members.
    xqtest::ManualClock m_clock;
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    Client m_a;
    Client m_b;
};

// Checks that there is exactly one answer and that all of it matches. An absent ret compares as a
// default Value, while err compares as an optional, so std::nullopt demands that no error was
// sent. `final` tells whether the page's callback is finished with or kept for more answers.
void expectReply(const std::vector<Reply>& replies, const base::Value& ret,
    const std::optional<base::Value>& err, bool final, int64_t cbId = 1)
{
    ASSERT_EQ(replies.size(), 1u) << ret.dump();
    EXPECT_EQ(replies[0].cbId, cbId);
    EXPECT_EQ(replies[0].ret.value_or(base::Value()), ret);
    EXPECT_EQ(replies[0].err, err);
    EXPECT_EQ(replies[0].final, final);
}

TEST_F(VLBleTest, OwnCentralReportsStateScansAndConnects)
{
    // The state answer is not final because the callback is kept for later state changes. A second
    // initManager is answered at once with the current state, under its own id.
    auto state = run(m_a, "initManager", base::Value::object(), 5);
    expectReply(state, { { "state", "poweredOn" } }, std::nullopt, false, 5);
    EXPECT_TRUE(m_a.ble->initedAndNoSingle());
    expectReply(run(m_a, "initManager", base::Value::object(), 6), { { "state", "poweredOn" } }, std::nullopt,
        false, 6);

    auto none = run(m_a, "getPeripheral");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].ret) << "nothing found yet is an empty answer, not an empty list";
    EXPECT_FALSE(none[0].err);

    // The filter is cleaned before use: "180d" is put in upper case, while the number 7 and the
    // empty text are dropped, leaving just "180D" both as the service list and as the solicited
    // services.
    expectReply(run(m_a, "scan", { { "serviceUUIDs", { "180d", 7, "" } } }), { { "status", true } },
        std::nullopt, true);
    ASSERT_EQ(world().scans().size(), 1u);
    EXPECT_EQ(world().scans()[0].serviceUUIDs, (std::vector<std::string> { "180D" }));
    EXPECT_EQ(world().scans()[0].options.solicitedServiceUUIDs, (std::vector<std::string> { "180D" }));
    expectReply(run(m_a, "isScanning"), { { "status", true } }, std::nullopt, true);
    auto found = run(m_a, "getPeripheral");
    // The filter keeps out the tag, which advertises FFE0, so the band stands alone in the list.
    // Its manufacturer data, "4C00A1" in the world, comes back in lower case.
    base::Value band = { { "uuid", bandId }, { "name", "Band" }, { "rssi", -52 },
        { "advertisingName", "Band-1" }, { "manufacturerData", "4c00a1" } };
    expectReply(found, { { "peripherals", { band } } }, std::nullopt, true);

    // A later advertisement refreshes only the signal and the name.
    world().setRSSI(bandId, -60);
    // With `clean` false the found peripherals are kept, so the band's entry is updated from -52
    // to -60 instead of being built anew.
    run(m_a, "scan", { { "clean", false }, { "serviceUUIDs", { "180D" } } });
    band["rssi"] = -60;
    expectReply(run(m_a, "getPeripheral"), { { "peripherals", { band } } }, std::nullopt, true);

    struct Case {
        const char* uuid;
        base::Value ret;
        int code;
    };
    // An empty text gives code 1 and an unknown peripheral code 2. The lower-case id is unknown
    // because ids match exactly, and the tag because the filtered scans did not find it. The two
    // unknown ones also answer with an empty peripheralUUID.
    const Case refusals[] = {
        { "", { { "status", false } }, 1 },
        { "6b1f0d52-6c3e-4e38-9a55-0f1d2c3b4a59", { { "status", false }, { "peripheralUUID", "" } }, 2 },
        { tagId, { { "status", false }, { "peripheralUUID", "" } }, 2 },
    };
    for (const auto& refusal : refusals)
        expectReply(run(m_a, "connect", { { "peripheralUUID", refusal.uuid } }), refusal.ret,
            base::Value { { "code", refusal.code } }, false);

    // Success carries an error object too, with code 0, and the callback is kept so that a later
    // disconnection can be reported on it.
    expectReply(run(m_a, "connect", { { "peripheralUUID", bandId } }),
        { { "status", true }, { "peripheralUUID", bandId } }, base::Value { { "code", 0 } }, false);
    // Connecting again while connected is refused with code 3, yet the answer names the
    // peripheral, unlike the refusals above.
    expectReply(run(m_a, "connect", { { "peripheralUUID", bandId } }),
        { { "status", false }, { "peripheralUUID", bandId } }, base::Value { { "code", 3 } }, false);
    expectReply(run(m_a, "isConnected", { { "peripheralUUID", bandId } }),
        { { "status", true }, { "peripheralUUID", bandId } }, std::nullopt, true);
    // For a peripheral that was not found, the page's own central leaves peripheralUUID out; the
    // shared central sends it empty, as TheSharedCentralServesEveryPage checks.
    expectReply(run(m_a, "isConnected", { { "peripheralUUID", tagId } }), { { "status", false } },
        std::nullopt, true);
    expectReply(run(m_a, "getPeripheralState", { { "peripheralUUID", bandId } }),
        { { "state", "connected" } }, std::nullopt, true);
    // An unknown peripheral counts as disconnected here, whereas getPeripheralRssi below refuses
    // it with code 2.
    expectReply(run(m_a, "getPeripheralState", { { "peripheralUUID", tagId } }),
        { { "state", "disconnected" } }, std::nullopt, true);
    expectReply(run(m_a, "getPeripheralRssi", { { "peripheralUUID", bandId } }),
        { { "status", true }, { "rssi", -60 } }, std::nullopt, true);
    expectReply(run(m_a, "getPeripheralRssi", { { "peripheralUUID", tagId } }), { { "status", false } },
        base::Value { { "code", 2 } }, true);
    // The key ends in a capital S here, unlike the serviceUUIDs of scan.
    auto retrieved = run(m_a, "retrieveConnectedPeripheral", { { "serviceUUIDS", { "180D" } } });
    ASSERT_EQ(retrieved.size(), 1u);
    EXPECT_EQ(retrieved[0].ret->at("peripherals").size(), 1u);
    // When no text in the list is a usable UUID there is no answer at all, not an empty list.
    EXPECT_TRUE(run(m_a, "retrievePeripheral", { { "peripheralUUIDs", { "not a uuid", "" } } }).empty());
}

// Follows the tree from service to descriptor on the page's own central, then checks which code
// each missing text or failed lookup gives.
TEST_F(VLBleTest, GattDiscoveryReadsAndDescriptors)
{
    connectBand(m_a, false);
    expectReply(run(m_a, "discoverService", { { "peripheralUUID", bandId } }),
        { { "services", { "180D" } }, { "status", true } }, std::nullopt, true);
    auto characteristics
        = run(m_a, "discoverCharacteristics", { { "peripheralUUID", bandId }, { "serviceUUID", "180D" } });
    ASSERT_EQ(characteristics.size(), 1u);
    const auto& list = characteristics[0].ret->at("characteristics");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].at("uuid"), "2A37");
    EXPECT_EQ(list[0].at("serviceUUID"), "180D");
    // The property bits become names joined by a bar: 24 is 8 + 16, write and notify, and the 4 of
    // 2A39 is writeWithoutResponse.
    EXPECT_EQ(list[0].at("properties"), "write|notify");
    EXPECT_EQ(list[0].at("descriptors").size(), 2u);
    EXPECT_EQ(list[1].at("properties"), "writeWithoutResponse");
    // The world gives 2A39 no value, so the key is absent rather than empty.
    EXPECT_FALSE(list[1].contains("value"));

    auto descriptors = run(m_a, "discoverDescriptorsForCharacteristic", gatt("2A37"));
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(descriptors[0].ret->at("descriptors")[0],
        (base::Value { { "uuid", "2902" }, { "characteristicUUID", "2A37" }, { "serviceUUID", "180D" } }));

    auto descriptor = [&](const char* uuid) {
        base::Value param = gatt("2A37");
        param["descriptorUUID"] = uuid;
        return run(m_a, "readValueForDescriptor", param);
    };
    // A numeric descriptor value arrives as text, 1 as "1", with `decode` false. The answer keeps
    // the callback, since final is false in own-central mode.
    expectReply(descriptor("2902"),
        { { "descriptor",
              { { "uuid", "2902" }, { "characteristicUUID", "2A37" }, { "serviceUUID", "180D" },
                  { "value", "1" }, { "decode", false } } },
            { "status", true } },
        std::nullopt, false);
    auto data = descriptor("2901");
    ASSERT_EQ(data.size(), 1u);
    // Bytes travel as Base64 and `decode` tells the page so: 68 69 is "hi", hence "aGk=".
    EXPECT_EQ(data[0].ret->at("descriptor").at("value"), "aGk=");
    EXPECT_EQ(data[0].ret->at("descriptor").at("decode"), true);
    // 2903 is not among the band's descriptors. Four texts were given and the descriptor is the
    // first lookup after them, so the code is 5, and this refusal is final.
    expectReply(descriptor("2903"), { { "status", false } }, base::Value { { "code", 5 } }, true);

    auto read = run(m_a, "readValueForCharacteristic", gatt("2A37"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].ret->at("characteristic").at("value"), "0001");
    EXPECT_TRUE(read[0].final);

    // Codes: the texts in order, then the lookups; UUID texts match exactly.
    struct Case {
        const char* operation;
        base::Value param;
        int code;
    };
    // Missing texts take the low codes in their order, and failed lookups follow from the
    // innermost outwards. With three texts the lookups are 4 for the characteristic, 5 for the
    // service and 6 for the peripheral. An unknown peripheral "x" with unknown service "1" and
    // characteristic "2" still gives 6, so the peripheral is looked up first. A write counts its
    // value as one more text, so leaving it out gives 4 for a characteristic and 5 for a
    // descriptor.
    const Case codes[] = {
        { "discoverService", base::Value::object(), 1 },
        { "discoverService", { { "peripheralUUID", "6b1f0d52-6c3e-4e38-9a55-0f1d2c3b4a59" } }, 2 },
        { "discoverCharacteristics", { { "peripheralUUID", bandId } }, 2 },
        { "discoverCharacteristics", { { "peripheralUUID", bandId }, { "serviceUUID", "180d" } }, 3 },
        { "discoverCharacteristics", { { "peripheralUUID", "x" }, { "serviceUUID", "180D" } }, 4 },
        { "readValueForCharacteristic", { { "peripheralUUID", bandId }, { "serviceUUID", "180D" } }, 3 },
        { "readValueForCharacteristic", gatt("2A99"), 4 },
        { "setSimpleNotify",
            { { "peripheralUUID", bandId }, { "serviceUUID", "FFFF" }, { "characteristicUUID", "2A37" } },
            5 },
        { "discoverDescriptorsForCharacteristic",
            { { "peripheralUUID", "x" }, { "serviceUUID", "1" }, { "characteristicUUID", "2" } }, 6 },
        { "writeValueForCharacteristic", gatt("2A37"), 4 },
        { "writeValueForDescriptor",
            { { "peripheralUUID", bandId }, { "serviceUUID", "180D" }, { "characteristicUUID", "2A37" },
                { "descriptorUUID", "2902" } },
            5 },
    };
    for (const auto& each : codes)
        expectReply(run(m_a, each.operation, each.param), { { "status", false } },
            base::Value { { "code", each.code } }, true);

    // A tag found but never connected has no service to find.
    run(m_a, "connect", { { "peripheralUUID", tagId } }, 0);
    run(m_a, "disconnect", { { "peripheralUUID", tagId } }, 3);
    // The unfiltered scan found the tag, so this is not the 4 of an unknown peripheral. No
    // discoverService ran for it, so FFE0 is not known and the service lookup fails with 3.
    expectReply(
        run(m_a, "discoverCharacteristics", { { "peripheralUUID", tagId }, { "serviceUUID", "FFE0" } }),
        { { "status", false } }, base::Value { { "code", 3 } }, true);
}

// Characteristic values are hex text and descriptor values are Base64. The write type comes from
// writeType when it names one, otherwise from the characteristic's properties.
TEST_F(VLBleTest, WritesDecodeHexAndChooseTheirType)
{
    connectBand(m_a, false);
    auto write = [&](const char* characteristic, const char* value, std::optional<const char*> type) {
        base::Value param = gatt(characteristic);
        param["value"] = value;
        // std::nullopt leaves the key out altogether, which is a different case from the empty
        // text tried below.
        if (type)
            param["writeType"] = *type;
        return run(m_a, "writeValueForCharacteristic", param);
    };
    // Spaces between the digits and mixed letter case are both accepted, so "0a 0B" becomes the
    // two bytes 0A and 0B.
    auto answered = write("2A37", "0a 0B", std::nullopt);
    ASSERT_EQ(world().writes().size(), 1u);
    EXPECT_EQ(world().writes()[0].bytes, (std::vector<uint8_t> { 0x0A, 0x0B }));
    EXPECT_EQ(world().writes()[0].type, device::WriteType::WithResponse)
        << "write and notify together are written with response";
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].ret->at("status"), true);
    EXPECT_EQ(answered[0].ret->at("characteristic").at("uuid"), "2A37");
    EXPECT_FALSE(answered[0].final);

    struct TypeCase {
        const char* characteristic;
        std::optional<const char*> writeType;
        device::WriteType expected;
    };
    // Without a type, 2A39 is written without response because that is its one property. A named
    // type wins even where the properties do not list it, as "response" on 2A39 shows, and an
    // empty one counts as left out.
    const TypeCase types[] = {
        { "2A39", std::nullopt, device::WriteType::WithoutResponse },
        { "2A39", "response", device::WriteType::WithResponse },
        { "2A37", "noResponse", device::WriteType::WithoutResponse },
        { "2A37", "", device::WriteType::WithResponse },
    };
    for (const auto& each : types) {
        write(each.characteristic, "ff", each.writeType);
        EXPECT_EQ(world().writes().back().type, each.expected)
            << each.characteristic << " " << each.writeType.value_or("-");
    }

    // Values that are not hex text write nothing, answer nothing and say so in the log.
    XQEngine::engine()->configuration()->setEnableLog(true);
    std::vector<std::string> log;
    {
        // The sink replaces the log's output for this block alone and is put back at its end. It
        // writes into `log` by reference, so `log` is declared outside the block.
        xqtest::SwapScope sink(base::Log::setSink, [&](std::string_view line) { log.emplace_back(line); });
        size_t before = world().writes().size();
        // In order: an odd number of digits, a 0x prefix, letters that are not hex, a dash, a tab
        // (a space is the one separator accepted), and spaces with no digits at all.
        for (const char* bad : { "0a0", "0x0a", "zz", "0a-0b", "0a\t0b", "  " }) {
            log.clear();
            EXPECT_TRUE(write("2A37", bad, std::nullopt).empty()) << bad;
            EXPECT_EQ(world().writes().size(), before) << bad;
            bool said = false;
            for (const auto& line : log)
                said = said || line.find("nothing written") != std::string::npos;
            EXPECT_TRUE(said) << bad;
        }
        base::Value descriptor = gatt("2A37");
        descriptor["descriptorUUID"] = "2902";
        descriptor["value"] = "not base64!";
        log.clear();
        EXPECT_TRUE(run(m_a, "writeValueForDescriptor", descriptor).empty());
        EXPECT_EQ(world().writes().size(), before);
        EXPECT_FALSE(log.empty());
        // "AQA=" is Base64 for the bytes 01 00. The count of before + 1 shows that this write
        // alone reached the world and that the refused ones left nothing behind.
        descriptor["value"] = "AQA=";
        run(m_a, "writeValueForDescriptor", descriptor);
        ASSERT_EQ(world().writes().size(), before + 1);
        EXPECT_EQ(world().writes().back().bytes, (std::vector<uint8_t> { 1, 0 }));
        EXPECT_EQ(world().writes().back().descriptor, "2902");
    }
    // The engine's configuration is shared, so logging is turned off again for the tests that
    // follow.
    XQEngine::engine()->configuration()->setEnableLog(false);
}

// A pushed value goes two ways: to the setNotify callback while there is one, and into a cache per
// peripheral that getAllSimpleNotifyData returns.
TEST_F(VLBleTest, NotificationsAnswerKeptAndFillABoundedCache)
{
    connectBand(m_a, false);
    EXPECT_TRUE(run(m_a, "setNotify", gatt("2A37"), 4).empty()) << "switching on is not answered";
    world().pushValue(bandId, "180D", "2A37", { 0x0A, 0x0B });
    world().pushValue(bandId, "180D", "2A37", { 0xFF });
    auto values = pending(m_a);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].ret->at("characteristic").at("value"), "0a0b");
    EXPECT_EQ(values[1].ret->at("characteristic").at("value"), "ff");
    for (const auto& value : values) {
        EXPECT_EQ(value.cbId, 4);
        EXPECT_FALSE(value.final);
    }
    // Values delivered through setNotify are cached as well, oldest first, as lower-case hex under
    // the peripheral's id. The key for the characteristic is characterUUID here, not
    // characteristicUUID.
    expectReply(run(m_a, "getAllSimpleNotifyData"),
        { { bandId,
            { { "serviceUUID", "180D" }, { "characterUUID", "2A37" }, { "data", { "0a0b", "ff" } } } } },
        std::nullopt, true);

    // 2A39 is found, so none of the lookup codes apply. The platform's refusal arrives as code -1
    // with its own errorCode, domain and description beside it, and the callback is kept.
    expectReply(run(m_a, "setNotify", gatt("2A39"), 4), { { "status", false } },
        base::Value { { "code", -1 }, { "errorCode", 4 }, { "domain", "device.bluetooth" },
            { "description", "the characteristic does not notify" } },
        false, 4);

    run(m_a, "stopNotify", base::Value::object(), 0);
    const size_t cap = BLECentralCore::simpleNotifyCap;
    // Together with 0a0b and ff this makes cap + 5 values. The five dropped are those two and the
    // new 00, 01 and 02, which leaves 03 at the front.
    for (size_t i = 0; i < cap + 3; ++i)
        world().pushValue(bandId, "180D", "2A37", { static_cast<uint8_t>(i) });
    EXPECT_TRUE(pending(m_a).empty()) << "after stopNotify the values only reach the cache";
    auto cache = run(m_a, "getAllSimpleNotifyData");
    ASSERT_EQ(cache.size(), 1u);
    const auto& data = cache[0].ret->at(bandId).at("data");
    ASSERT_EQ(data.size(), cap) << "bounded per peripheral";
    // Two earlier values and cap + 3 new ones: the five oldest were dropped.
    EXPECT_EQ(data.front(), "03");
    // The last value pushed is cap + 2 cut to one byte. It reads 02 because the cap is a multiple
    // of 256; another cap would need another expectation here.
    EXPECT_EQ(data.back(), "02");

    run(m_a, "clearAllSimpleNotifyData", base::Value::object(), 0);
    // An emptied cache is answered with an empty object, not with silence.
    expectReply(run(m_a, "getAllSimpleNotifyData"), base::Value::object(), std::nullopt, true);
}

// On its own central a page has one waiting disconnect request, not one for each peripheral, so
// whichever disconnection comes first uses it up.
TEST_F(VLBleTest, TheFirstDisconnectionAfterARequestAnswersIt)
{
    connectBand(m_a, false);
    run(m_a, "connect", { { "peripheralUUID", tagId } }, 2);
    ASSERT_EQ(world().connectionCount(tagId), 1u);
    pending(m_a);

    // A request for a peripheral nobody found is refused at once and is no request for the others.
    const char* nobody = "00000000-0000-0000-0000-000000000000";
    expectReply(run(m_a, "disconnect", { { "peripheralUUID", nobody } }, 3),
        { { "status", false }, { "peripheralUUID", nobody } }, base::Value { { "code", 2 } }, true, 3);
    // Without a peripheralUUID there is no answer, not even an error.
    EXPECT_TRUE(run(m_a, "disconnect", base::Value::object(), 3).empty());

    // The band's disconnection is asked for; the tag drops meanwhile. The request is the
    // central's: the first disconnection of either answers it, naming its peripheral, and the
    // other is answered as one nobody asked for.
    moduletest::call(*m_a.ble, "disconnect:", { { "peripheralUUID", bandId }, { "cbId", 3 } });
    // The clock has not been drained since the disconnect call, so both disconnections are pending
    // together. The test accepts either order and works out its expectations from the first
    // answer.
    world().dropConnections(tagId);
    auto replies = pending(m_a);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].cbId, 3);
    ASSERT_TRUE(replies[0].ret && replies[0].ret->contains("peripheralUUID"));
    std::string first = replies[0].ret->at("peripheralUUID").get<std::string>();
    EXPECT_TRUE(first == bandId || first == tagId) << first;
    // The tag's drop carries the platform's error, the band's requested end none.
    EXPECT_EQ(replies[0].ret->at("status"), first == bandId);
    EXPECT_TRUE(replies[0].final);
    // The second disconnection comes back on the same callback id 3, but with code -1, no
    // peripheral named and the callback kept, which is the form of a disconnection that was not
    // asked for.
    EXPECT_EQ(replies[1].cbId, 3);
    EXPECT_EQ(*replies[1].ret, (base::Value { { "status", false } }));
    EXPECT_EQ(replies[1].err->at("code"), -1);
    EXPECT_FALSE(replies[1].final);
    // An already disconnected peripheral answers at once.
    expectReply(run(m_a, "disconnect", { { "peripheralUUID", tagId } }, 3),
        { { "status", true }, { "peripheralUUID", tagId } }, std::nullopt, true, 3);
}

// A disconnect that finds no peripheral has to be refused at once with code 2. If it were left
// waiting, a later disconnection of some other peripheral would be taken for its answer.
TEST_F(VLBleTest, ADisconnectOfAPeripheralNeverFoundIsAnsweredAtOnce)
{
    struct Case {
        const char* label;
        // Brings the fresh module into the state the case needs; it runs after the module has been
        // replaced, so it sees the new m_a.
        std::function<void()> setUp;
        std::string uuid;
    };
    std::string lowerBand = bandId;
    std::transform(lowerBand.begin(), lowerBand.end(), lowerBand.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The band exists in the world in the first two cases, but is not found under the given id:
    // nothing was scanned, or the letter case differs. In the last case initManager was not
    // called, and the module then behaves as in shared mode.
    const std::vector<Case> cases = {
        { "own central, nothing scanned", [this] { run(m_a, "initManager", {}, 9); }, bandId },
        { "own central, another letter case",
            [this] {
                run(m_a, "initManager", {}, 9);
                run(m_a, "scan");
            },
            lowerBand },
        { "shared central, not a found one",
            [this] {
                run(m_a, "initManager", { { "single", true } }, 9);
                run(m_a, "scan");
            },
            "not-a-peripheral" },
        { "shared mode before any central", [] {}, tagId },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // Each case gets a new module and no shared central. The drain lets the old module's
        // events finish before the new one is made.
        if (m_a.ble)
            m_a.ble->dispose();
        BLESingle::resetForTesting();
        m_clock.drain();
        m_a = client();
        testCase.setUp();
        pending(m_a);
        expectReply(run(m_a, "disconnect", { { "peripheralUUID", testCase.uuid } }, 4),
            { { "status", false }, { "peripheralUUID", testCase.uuid } }, base::Value { { "code", 2 } }, true,
            4);
        // Nothing stays waiting: later events bring no second answer.
        world().dropConnections(bandId);
        EXPECT_TRUE(pending(m_a).empty());
    }

    // A request refused that way does not take the answer of a later disconnection of the band,
    // once found and connected.
    m_a.ble->dispose();
    m_a = client();
    run(m_a, "initManager", {}, 9);
    // Nothing has been scanned yet, so this is refused with code 2. Its callback id 3 is still the
    // one the later drop is reported on.
    run(m_a, "disconnect", { { "peripheralUUID", bandId } }, 3);
    connectBand(m_a, false);
    pending(m_a);
    world().dropConnections(bandId);
    // A kept answer with code -1 shows that no request was waiting. Had the refused one still been
    // pending, the drop would have been taken as its answer, final and naming the band.
    expectReply(pending(m_a), { { "status", false } },
        base::Value { { "code", -1 }, { "errorCode", 7 }, { "domain", "device.bluetooth" },
            { "description", "the peripheral disconnected" } },
        false, 3);
}

// A scan clears the list of found peripherals, but reads already under way must still reach the
// page. Both kinds of central are checked.
TEST_F(VLBleTest, AScanThatForgetsThePeripheralsLeavesTheirAnswersComing)
{
    for (bool single : { false, true }) {
        SCOPED_TRACE(single ? "shared central" : "own central");
        if (m_a.ble)
            m_a.ble->dispose();
        BLESingle::resetForTesting();
        m_clock.drain();
        m_a = client();
        connectBand(m_a, single);
        pending(m_a);
        // Asked, then a scan (which forgets the found peripherals) before the answers came.
        moduletest::call(*m_a.ble, "readValueForCharacteristic:", [] {
            base::Value param = gatt("2A37");
            param["cbId"] = 5;
            return param;
        }());
        // There is no drain between these calls, so the read and the signal request are still open
        // when the scan clears the list.
        moduletest::call(*m_a.ble, "getPeripheralRssi:", { { "peripheralUUID", bandId }, { "cbId", 6 } });
        moduletest::call(*m_a.ble, "scan:", { { "cbId", 7 } });
        auto replies = pending(m_a);
        // The order of the three answers is left open; what matters is that each id is answered
        // and that every answer reports success.
        std::set<int64_t> answered;
        for (const auto& reply : replies) {
            EXPECT_EQ(reply.ret->at("status"), true) << reply.ret->dump();
            answered.insert(reply.cbId);
        }
        EXPECT_EQ(answered, (std::set<int64_t> { 5, 6, 7 }));
    }
}

TEST_F(VLBleTest, DisposeCancelsTheOwnConnections)
{
    connectBand(m_a, false);
    m_a.ble->dispose();
    // Dropping the pointer also keeps the destructor from disposing the module a second time.
    m_a.ble.reset();
    m_clock.drain();
    // Closing a page has to end its connection and its central, which is the opposite of shared
    // mode, where the connection outlives the page.
    EXPECT_EQ(world().connectionCount(bandId), 0u);
    EXPECT_EQ(world().liveCentralCount(), 0u);
}

// Page A creates the shared central, and page B uses it without calling initManager. Peripherals,
// connections and the notification cache are common to both, while a disconnection is reported to
// just one page.
TEST_F(VLBleTest, TheSharedCentralServesEveryPage)
{
    m_b = client();
    // No shared central before a page asks for it.
    expectReply(run(m_b, "scan"), { { "status", false } }, std::nullopt, true);
    expectReply(run(m_b, "isScanning"), { { "status", false } }, std::nullopt, true);

    connectBand(m_a, true);
    // False although the module is initialised: it reports true for a central of the page's own.
    EXPECT_FALSE(m_a.ble->initedAndNoSingle());
    auto seen = run(m_b, "getPeripheral");
    ASSERT_EQ(seen.size(), 1u);
    // Both the band and the tag, found by page A's unfiltered scan.
    EXPECT_EQ(seen[0].ret->at("peripherals").size(), 2u);
    expectReply(run(m_b, "isConnected", { { "peripheralUUID", bandId } }),
        { { "status", true }, { "peripheralUUID", bandId } }, std::nullopt, true);
    expectReply(run(m_b, "isConnected", { { "peripheralUUID", "x" } }),
        { { "status", false }, { "peripheralUUID", "" } }, std::nullopt, true);
    // Refused because the band is already connected, yet this call makes page B, with id 7, the
    // one that hears about the next disconnection.
    expectReply(run(m_b, "connect", { { "peripheralUUID", bandId } }, 7),
        { { "status", false }, { "peripheralUUID", bandId } }, base::Value { { "code", 3 } }, false, 7);
    pending(m_a);

    // The band drops: the page that called connect last hears it, with code -1 alone.
    world().dropConnections(bandId);
    // Unlike on a page's own central, the answer names the peripheral and leaves out the
    // errorCode, domain and description.
    expectReply(pending(m_b), { { "status", false }, { "peripheralUUID", bandId } },
        base::Value { { "code", -1 } }, false, 7);
    EXPECT_TRUE(pending(m_a).empty());

    // Reconnected through page B; notifications recorded through the shared cache.
    run(m_b, "connect", { { "peripheralUUID", bandId } }, 7);
    // The discoveries are run again after the reconnection, before setSimpleNotify has to find the
    // service and the characteristic.
    run(m_b, "discoverService", { { "peripheralUUID", bandId } });
    run(m_b, "discoverCharacteristics", { { "peripheralUUID", bandId }, { "serviceUUID", "180D" } });
    // As with setNotify, switching on successfully is not answered.
    EXPECT_TRUE(run(m_b, "setSimpleNotify", gatt("2A37")).empty());
    world().pushValue(bandId, "180D", "2A37", { 0xAB, 0x01 });
    m_clock.drain();
    // Read from page A, although page B switched the notifications on: the cache belongs to the
    // shared central and not to a page.
    auto cache = run(m_a, "getAllSimpleNotifyData");
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache[0].ret->at(bandId).at("data"), (base::Value { "ab01" }));

    // Shared-mode answers are final where the page's own central keeps them.
    base::Value descriptor = gatt("2A37");
    descriptor["descriptorUUID"] = "2902";
    // Runs before the read so that descriptor 2902 can be found.
    run(m_b, "discoverDescriptorsForCharacteristic", gatt("2A37"));
    auto read = run(m_b, "readValueForDescriptor", descriptor);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].final);

    // Disposing any shared-mode page empties the shared cache; the connection stays.
    m_b.ble->dispose();
    m_b.ble.reset();
    // Page A loses the cached values although it was page B that closed.
    expectReply(run(m_a, "getAllSimpleNotifyData"), base::Value::object(), std::nullopt, true);
    EXPECT_EQ(world().connectionCount(bandId), 1u);
}

// NotDetermined reports status true just as Authorized does, so a page has to read `details` to
// tell the two apart.
TEST_F(VLBleTest, SysAuthReportsTheAuthorization)
{
    using device::BluetoothAuthorization;
    struct Case {
        BluetoothAuthorization authorization;
        bool status;
        const char* details;
    };
    const Case cases[] = {
        { BluetoothAuthorization::NotDetermined, true, "notDetermined" },
        { BluetoothAuthorization::Restricted, false, "restricted" },
        { BluetoothAuthorization::Denied, false, "denied" },
        { BluetoothAuthorization::Authorized, true, "authorized" },
    };
    for (const auto& each : cases) {
        world().setAuthorization(each.authorization);
        // This operation is called directly with a method context, so it does not go through
        // run(), which calls by name with a colon added.
        auto context = XQModuleMethodContext::initWithModule(m_a.ble, "sysAuth", base::Value::object(), 1);
        m_a.ble->jsmethod_sysAuth(context);
        auto replies = pending(m_a);
        ASSERT_FALSE(replies.empty());
        // The last answer alone is compared, so earlier ones that arrived in the same look do not
        // matter.
        expectReply({ replies.back() }, { { "status", each.status }, { "details", each.details } },
            std::nullopt, true);
    }
}

} // namespace
