// The Bluetooth LE module on a real WebKit page: the page finds it by its listed name, starts its
// own central, scans, connects the simulated band, discovers its tree, writes a value and hears
// two notifications, kept in the simple-notify cache.

#include "modules/device/bluetooth/BLESingle.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/modules/device/bluetooth/BleTestSupport.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Runs the ble module from scripts evaluated in a page and checks it from both ends: the answers
// its callbacks get, and the writes the simulated Bluetooth world records. The scripts put their
// answers in a page-side object, got, whose fields appear as the callbacks run; the C++ side waits
// for the last field it needs and then compares values. The fixture resets BLESingle and the
// shared simulated device before and after a test, because both outlive a single page.
class BlePageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        ModulePageFixture::SetUp();
        device::SimulatedDevice::shared().reset();
        BLESingle::resetForTesting();
        // A fatal failure here skips the test body, so no test runs without its simulated
        // peripherals; TearDown still runs.
        ASSERT_TRUE(world().load(bletest::worldFixture()));
    }
    void TearDown() override
    {
        // The page fixture comes down first, while the module and the device it talks to are still
        // as the test left them.
        ModulePageFixture::TearDown();
        BLESingle::resetForTesting();
        device::SimulatedDevice::shared().reset();
    }
    static device::SimulatedBluetooth& world() { return device::SimulatedDevice::shared().bluetooth(); }
};

TEST_F(BlePageTest, APageConnectsWritesAndHearsNotifications)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('ble') !== null"), true);
    // The variables are globals of the page, so later scripts go on using ble, got and band.
    // find() asks again after 20 ms until an answer carries peripherals; an empty list is truthy
    // in JavaScript and would end the polling too.
    evaluate(*page,
        "var ble = kiv.require('ble'); var got = { notes: [] };"
        "var band = { peripheralUUID: '"
            + std::string(bletest::bandId)
            + "', serviceUUID: '180D',"
              "  characteristicUUID: '2A37' };"
              "ble.initManager({}, function (ret) { got.state = ret; });"
              "function find() { ble.getPeripheral({}, function (ret) {"
              "  if (ret && ret.peripherals) got.found = ret.peripherals; else setTimeout(find, 20); }); }"
              "ble.scan({}, function (ret) { got.scan = ret; find(); }); 0");
    // The two answers come from separate calls with no order between them, so the wait names both.
    ASSERT_TRUE(waitForScript(*page, "got.state && got.found !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.state)"), R"({"state":"poweredOn"})");
    // Filtering by UUID keeps other peripherals in the list from mattering; with no match the join
    // gives an empty string and the comparison fails.
    EXPECT_EQ(evaluate(*page,
                  "got.found.filter(function (p) { return p.uuid === band.peripheralUUID; })"
                  "  .map(function (p) { return p.manufacturerData; }).join()"),
        "4c00a1");

    // Each step starts in the answer of the one before, as discovery needs the connection.
    // Object.assign copies band into the object holding the value, so band itself stays without
    // one. The value '0a 0B' mixes case and has a space, yet must arrive as the two bytes 0A and
    // 0B.
    evaluate(*page,
        "ble.connect({ peripheralUUID: band.peripheralUUID }, function (ret, err) {"
        "  got.connect = [ret, err];"
        "  ble.discoverService({ peripheralUUID: band.peripheralUUID }, function (services) {"
        "    got.services = services;"
        "    ble.discoverCharacteristics(band, function (chars) {"
        "      got.chars = chars;"
        "      ble.setNotify(band, function (ret) { got.notes.push(ret.characteristic.value); });"
        "      var write = Object.assign({ value: '0a 0B' }, band);"
        "      ble.writeValueForCharacteristic(write, function (ret) { got.write = ret; });"
        "    });"
        "  });"
        "}); 0");
    // The write is the innermost call, so connect, services and chars are filled in by the time it
    // answers.
    ASSERT_TRUE(waitForScript(*page, "got.write !== undefined"));
    // Success also passes a second argument, with code 0, so a page cannot take its mere presence
    // for a failure.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.connect)"),
        "[{\"peripheralUUID\":\"" + std::string(bletest::bandId) + "\",\"status\":true},{\"code\":0}]");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.services)"), R"({"services":["180D"],"status":true})");
    EXPECT_EQ(evaluate(*page, "got.chars.characteristics.length"), 2);
    // The && yields the UUID only if the status is true; otherwise the falsy status itself is
    // compared and fails.
    EXPECT_EQ(evaluate(*page, "got.write.status && got.write.characteristic.uuid"), "2A37");
    // back() on an empty vector is undefined behaviour, so the test stops here if nothing was
    // written.
    ASSERT_FALSE(world().writes().empty());
    EXPECT_EQ(world().writes().back().bytes, (std::vector<uint8_t> { 0x0A, 0x0B }));
    EXPECT_EQ(world().writes().back().type, device::WriteType::WithResponse);

    // Notifications were switched on before the write, so they are on once it is answered.
    world().pushValue(bletest::bandId, "180D", "2A37", { 0x01, 0x02 });
    world().pushValue(bletest::bandId, "180D", "2A37", { 0xEE });
    // Waiting for at least two lets a surplus notification through to the exact comparison below,
    // which then fails on it.
    ASSERT_TRUE(waitForScript(*page, "got.notes.length >= 2"));
    EXPECT_EQ(evaluate(*page, "got.notes.join()"), "0102,ee");
    evaluate(*page, "ble.getAllSimpleNotifyData({}, function (ret) { got.cache = ret; }); 0");
    ASSERT_TRUE(waitForScript(*page, "got.cache !== undefined"));
    // The cache is keyed by peripheral UUID and holds the values in order of arrival, as the same
    // lower-case hex the callback got.
    EXPECT_EQ(evaluate(*page, "got.cache['" + std::string(bletest::bandId) + "'].data.join()"), "0102,ee");
}

// No scan runs here, so the UUID is unknown to the module. The call must still answer, with the
// UUID echoed, a false status and code 2; silence would fail the wait.
TEST_F(BlePageTest, ADisconnectOfAPeripheralNeverFoundIsAnswered)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('ble') !== null"), true);
    evaluate(*page,
        "var ble = kiv.require('ble'); var got = {};"
        "ble.initManager({}, function () {"
        "  ble.disconnect({ peripheralUUID: 'ABCDEF00-0000-0000-0000-000000000000' },"
        "    function (ret, err) { got.disconnect = [ret, err]; });"
        "}); 0");
    ASSERT_TRUE(waitForScript(*page, "got.disconnect !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.disconnect)"),
        R"([{"peripheralUUID":"ABCDEF00-0000-0000-0000-000000000000","status":false},{"code":2}])");
}

} // namespace
