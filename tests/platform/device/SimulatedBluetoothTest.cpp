// The simulated Bluetooth world behind the central interface: fixtures, state reports, filtered
// scans, connections, GATT discovery, reads, writes (recorded), notifications, scripted pushes
// and disconnections, all delivered on the run loop's manual clock.

#include "platform/device/SimulatedBluetooth.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace device;

namespace {

// Written in capitals, while the fixture gives the same identifier in small letters. Events and
// lookups compare equal because identifiers are brought to one form.
constexpr const char* bandId = "6B1F0D52-6C3E-4E38-9A55-0F1D2C3B4A59";
constexpr const char* lampId = "0F6C1A2B-3D4E-4F50-8172-93A4B5C6D7E8";

// The band has one service, with 2A37 (properties 24, the GATT bits 16 for notify and 8 for write)
// and 2A38 (properties 2, read alone, and reading fails by "readError"). Its service is written in
// the long form although it advertises the short one. The lamp refuses connections, has no local
// name and advertises another service, so a filter can tell the two apart.
base::Value fixture()
{
    return base::parseJSON(R"({
      "peripherals": [
        { "identifier": "6b1f0d52-6c3e-4e38-9a55-0f1d2c3b4a59", "name": "Band", "rssi": -52,
          "advertisement": { "localName": "Band-1", "manufacturerData": "4C0002", "serviceUUIDs": ["180d"] },
          "services": [ { "uuid": "0000180D-0000-1000-8000-00805F9B34FB", "characteristics": [
            { "uuid": "2A37", "properties": 24, "value": "0001",
              "descriptors": [ { "uuid": "2902", "value": 1 }, { "uuid": "2901", "value": { "data": "ff00" } } ] },
            { "uuid": "2A38", "properties": 2, "value": "07", "readError": true } ] } ],
          "script": [ { "after": 1.0, "notify": { "service": "180D", "characteristic": "2A37", "value": "0c0d" } },
                      { "after": 2.0, "disconnect": true } ] },
        { "identifier": "0F6C1A2B-3D4E-4F50-8172-93A4B5C6D7E8", "name": "Lamp", "connectable": false,
          "advertisement": { "serviceUUIDs": ["FFE0"] } }
      ] })");
}

// Both delegates, writing each event as a line.
class Recorder : public BluetoothCentralDelegate, public BluetoothPeripheralDelegate {
public:
    // Events in the order of delivery. Comparing the whole list checks the order and also that
    // nothing else arrived.
    std::vector<std::string> events;
    // Holding the pointers keeps the peripherals alive for the test. take() does not clear this
    // list, and a peripheral found again is added again.
    std::vector<std::shared_ptr<BluetoothPeripheral>> discovered;

    // Success adds nothing and a failure adds its code, as in " error 7", so one comparison covers
    // both the event and its outcome.
    static std::string with(const OptionalError& error)
    {
        return error ? " error " + std::to_string(error->code) : "";
    }

    void centralDidUpdateState(BluetoothCentral& central) override
    {
        // The state is written as its number: the first report of this world reads "state 5", and
        // a radio switched off reads "state 4".
        events.push_back("state " + std::to_string(static_cast<int>(central.state())));
    }
    void didDiscoverPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& peripheral,
        const Advertisement& advertisement, std::optional<int> rssi) override
    {
        discovered.push_back(peripheral);
        // A missing local name is written as "-" and a missing signal strength as "none", so
        // absent values stay visible. The band gives its identifier followed by "Band-1 -52".
        events.push_back("found " + peripheral->identifier() + " " + advertisement.localName.value_or("-")
            + " " + (rssi ? std::to_string(*rssi) : "none"));
    }
    void didConnect(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& peripheral) override
    {
        events.push_back("connected " + peripheral->identifier());
    }
    void didFailToConnect(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& peripheral,
        const OptionalError& error) override
    {
        events.push_back("failed " + peripheral->identifier() + with(error));
    }
    void didDisconnect(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& peripheral,
        const OptionalError& error) override
    {
        // An ending the central asked for carries no error here, while a link lost to the radio or
        // to a script adds " error 7".
        events.push_back("disconnected " + peripheral->identifier() + with(error));
    }
    void didDiscoverServices(BluetoothPeripheral& peripheral, const OptionalError& error) override
    {
        std::string line = "services";
        // The services are read from the peripheral and not from the call, so the line shows what
        // discovery has stored there by the time the delegate hears of it.
        for (const auto& service : peripheral.services())
            line += " " + service->uuid();
        events.push_back(line + with(error));
    }
    void didDiscoverCharacteristics(
        BluetoothPeripheral&, BluetoothService& service, const OptionalError& error) override
    {
        std::string line = "characteristics";
        for (const auto& characteristic : service.characteristics())
            line += " " + characteristic->uuid();
        events.push_back(line + with(error));
    }
    void didDiscoverDescriptors(
        BluetoothPeripheral&, BluetoothCharacteristic& characteristic, const OptionalError& error) override
    {
        std::string line = "descriptors";
        for (const auto& descriptor : characteristic.descriptors())
            line += " " + descriptor->uuid();
        events.push_back(line + with(error));
    }
    void didUpdateNotificationState(
        BluetoothPeripheral&, BluetoothCharacteristic& characteristic, const OptionalError& error) override
    {
        events.push_back("notifying " + characteristic.uuid()
            + (characteristic.isNotifying() ? " on" : " off") + with(error));
    }
    void didUpdateValue(
        BluetoothPeripheral&, BluetoothCharacteristic& characteristic, const OptionalError& error) override
    {
        std::string hex;
        // Bytes are written in decimal with a dot after each, so 0C 0D becomes "12.13.". Without a
        // value the text is empty, which leaves two spaces before an error, as in "value 2A38
        // error 2".
        for (uint8_t byte : characteristic.value().value_or(std::vector<uint8_t> {}))
            hex += std::to_string(byte) + ".";
        events.push_back("value " + characteristic.uuid() + " " + hex + with(error));
    }
    void didUpdateValue(
        BluetoothPeripheral&, BluetoothDescriptor& descriptor, const OptionalError& error) override
    {
        // A descriptor's value can be a number or bytes, so the kind is recorded and not the
        // content. The fixture's 2902 holds a number and gives kind 1; its 2901 holds data and
        // gives kind 3.
        events.push_back("descriptor " + descriptor.uuid() + " kind "
            + std::to_string(static_cast<int>(descriptor.value().kind)) + with(error));
    }
    void didWriteValue(
        BluetoothPeripheral&, BluetoothCharacteristic& characteristic, const OptionalError& error) override
    {
        events.push_back("written " + characteristic.uuid() + with(error));
    }
    void didReadRSSI(BluetoothPeripheral&, std::optional<int> rssi, const OptionalError& error) override
    {
        events.push_back("rssi " + (rssi ? std::to_string(*rssi) : std::string("none")) + with(error));
    }
    // The events since the last call.
    std::vector<std::string> take()
    {
        // A moved-from vector is valid but its content is unspecified, so it is cleared explicitly
        // before new events are added.
        auto taken = std::move(events);
        events.clear();
        return taken;
    }
};

class SimulatedBluetoothTest : public ::testing::Test {
protected:
    // The loop is not run here, so a test begins before the central's first state report and can
    // observe it.
    SimulatedBluetoothTest()
    {
        std::string error;
        // ASSERT_TRUE returns from the function it stands in and does not compile in a
        // constructor, hence EXPECT_TRUE.
        EXPECT_TRUE(m_world.load(fixture(), &error)) << error;
        m_central = m_world.makeCentral();
        // Setting the delegate after the central was made loses nothing, because the first state
        // report waits for a turn of the loop.
        m_central->setDelegate(m_recorder);
    }
    // Scans, connects the band and discovers its whole tree.
    std::shared_ptr<BluetoothPeripheral> connectedBand()
    {
        // Without a service filter both peripherals are found, so the band has to be picked out of
        // the list.
        m_central->scanForPeripherals({}, {});
        m_clock.drain();
        std::shared_ptr<BluetoothPeripheral> band;
        for (const auto& peripheral : m_recorder->discovered) {
            if (peripheral->identifier() == bandId)
                band = peripheral;
        }
        // Callers assert the result before they use it.
        if (!band)
            return nullptr;
        // The peripheral has a delegate of its own, apart from the central's. It is set before the
        // discoveries so that their answers reach the recorder.
        band->setDelegate(m_recorder);
        m_central->connect(band, true);
        m_clock.drain();
        // Each level exists only after the loop has delivered it: before the drain services()
        // would be empty, and at(0) would throw. The same holds for the two steps below.
        band->discoverServices({});
        m_clock.drain();
        band->discoverCharacteristics(*band->services().at(0));
        m_clock.drain();
        // Descriptors are asked for on the first characteristic, 2A37, and not on 2A38.
        band->discoverDescriptors(*band->services().at(0)->characteristics().at(0));
        m_clock.drain();
        // The events of the preparation are dropped, so a test's first take() returns just what it
        // caused itself.
        m_recorder->take();
        return band;
    }

    // Members are destroyed from the last to the first: the central goes before the world that
    // made it, and the clock that delivers their events goes last.
    xqtest::ManualClock m_clock;
    SimulatedBluetooth m_world;
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    std::shared_ptr<BluetoothCentral> m_central;
};

TEST(BluetoothUUIDTest, CanonicalTexts)
{
    // A null second text means that the input is refused. The long form shortens when it ends in
    // the Bluetooth base UUID: 0000180d gives the four digits 180D, while 1234ABCD has a first
    // half that is not zero and keeps all eight. A UUID on another base stays whole, in capitals.
    // "18D" has three digits, and the long refused text lacks the last digit of its final group.
    const std::pair<const char*, const char*> cases[] = {
        { "180d", "180D" },
        { "0000180d-0000-1000-8000-00805f9b34fb", "180D" },
        { "1234ABCD-0000-1000-8000-00805F9B34FB", "1234ABCD" },
        { "6b1f0d52-6c3e-4e38-9a55-0f1d2c3b4a59", bandId },
        { "abcdef01", "ABCDEF01" },
        { "18D", nullptr },
        { "0x180D", nullptr },
        { "6B1F0D52-6C3E-4E38-9A55-0F1D2C3B4A5", nullptr },
        { "", nullptr },
    };
    for (const auto& [text, expected] : cases) {
        auto canonical = canonicalBluetoothUUID(text);
        if (expected)
            EXPECT_EQ(canonical, std::optional<std::string>(expected)) << text;
        else
            EXPECT_FALSE(canonical) << text;
    }
}

TEST_F(SimulatedBluetoothTest, MalformedFixturesAreRefusedAndLeaveTheWorld)
{
    // Each text breaks one thing at a different depth: the top level is a list, the state is
    // unknown, the identifier is no UUID, the manufacturer data has three hex digits and so half a
    // byte, the service UUID does not read, and a descriptor's value is a list.
    const char* cases[] = {
        R"([])",
        R"({"state": "sleepy"})",
        R"({"peripherals": [ { "identifier": "not-a-uuid" } ]})",
        R"({"peripherals": [ { "identifier": "6B1F0D52-6C3E-4E38-9A55-0F1D2C3B4A59", "advertisement": { "manufacturerData": "abc" } } ]})",
        R"({"peripherals": [ { "identifier": "6B1F0D52-6C3E-4E38-9A55-0F1D2C3B4A59", "services": [ { "uuid": "xyz" } ] } ]})",
        R"({"peripherals": [ { "identifier": "6B1F0D52-6C3E-4E38-9A55-0F1D2C3B4A59", "services": [ { "uuid": "180D",
             "characteristics": [ { "uuid": "2A37", "descriptors": [ { "uuid": "2902", "value": [1] } ] } ] } ] } ]})",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(m_world.load(base::parseJSON(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // The push succeeds because the band and its characteristic still exist, although no central
    // is connected to receive it. Had a refused load replaced the fixture, there would be nothing
    // to find.
    EXPECT_TRUE(m_world.pushValue(bandId, "180D", "2A37", { 1 })) << "the loaded world stays";
}

TEST_F(SimulatedBluetoothTest, StateFirstThenScansByServiceFilter)
{
    EXPECT_EQ(m_central->state(), BluetoothState::Unknown) << "no state before the first report";
    m_clock.drain();
    EXPECT_EQ(m_recorder->take(), (std::vector<std::string> { "state 5" }));

    // The filter uses the long form and the band advertises "180d", yet they match because both
    // are reduced to 180D. The lamp advertises FFE0 and stays out. The second argument solicits a
    // service and is checked in the recorded scan below.
    m_central->scanForPeripherals({ "0000180D-0000-1000-8000-00805F9B34FB" }, { { "180D" } });
    EXPECT_TRUE(m_recorder->events.empty()) << "discoveries come on a later turn";
    m_clock.drain();
    EXPECT_EQ(
        m_recorder->take(), (std::vector<std::string> { std::string("found ") + bandId + " Band-1 -52" }));
    ASSERT_EQ(m_world.scans().size(), 1u);
    EXPECT_EQ(m_world.scans()[0].options.solicitedServiceUUIDs, (std::vector<std::string> { "180D" }));

    // A changed signal strength counts as a new advertisement, so the band is reported again
    // although this scan has already found it. The filter still applies, and the lamp stays
    // silent.
    m_world.setRSSI(bandId, -70);
    m_clock.drain();
    EXPECT_EQ(
        m_recorder->take(), (std::vector<std::string> { std::string("found ") + bandId + " Band-1 -70" }))
        << "a scanning central hears the next advertisement";

    // A new scan starts afresh: the band is reported once more and the lamp for the first time,
    // which makes two.
    m_central->scanForPeripherals({}, {});
    m_clock.drain();
    EXPECT_EQ(m_recorder->take().size(), 2u);
    m_central->stopScan();
    // The same kind of change that was reported during the scan has to pass unheard after
    // stopScan().
    m_world.setRSSI(bandId, -40);
    m_clock.drain();
    EXPECT_TRUE(m_recorder->take().empty());

    m_world.setState(BluetoothState::PoweredOff);
    m_clock.drain();
    EXPECT_EQ(m_recorder->take(), (std::vector<std::string> { "state 4" }));
    // Scanning with the radio off brings no error event either; the list stays empty.
    m_central->scanForPeripherals({}, {});
    m_clock.drain();
    EXPECT_TRUE(m_recorder->take().empty()) << "nothing is found with the radio off";
}

TEST_F(SimulatedBluetoothTest, ConnectionsFailStayPendingAndEnd)
{
    m_central->scanForPeripherals({}, {});
    m_clock.drain();
    ASSERT_EQ(m_recorder->discovered.size(), 2u);
    // The two are told apart by identifier, so the test does not depend on the order in which they
    // are found.
    auto lamp = m_recorder->discovered[0]->identifier() == lampId ? m_recorder->discovered[0]
                                                                  : m_recorder->discovered[1];
    auto band = m_recorder->discovered[0] == lamp ? m_recorder->discovered[1] : m_recorder->discovered[0];
    m_recorder->take();

    // The lamp is marked as not connectable, so the attempt ends with a failure event and does not
    // stay pending.
    m_central->connect(lamp, true);
    m_clock.drain();
    EXPECT_EQ(
        m_recorder->take(), (std::vector<std::string> { std::string("failed ") + lampId + " error 10" }));
    EXPECT_EQ(lamp->state(), PeripheralState::Disconnected);

    // Out of reach is a different case from not connectable: the attempt waits, and ten minutes on
    // the clock neither fail nor complete it.
    m_world.setInReach(bandId, false);
    m_central->connect(band, true);
    m_clock.advance(600);
    EXPECT_TRUE(m_recorder->take().empty()) << "an attempt has no time limit";
    EXPECT_EQ(band->state(), PeripheralState::Connecting);
    // Cancelling a pending attempt is reported as a disconnection without an error, although no
    // link ever stood.
    m_central->cancelConnection(band);
    m_clock.drain();
    EXPECT_EQ(m_recorder->take(), (std::vector<std::string> { std::string("disconnected ") + bandId }));

    m_world.setInReach(bandId, true);
    m_central->connect(band, true);
    m_clock.drain();
    EXPECT_EQ(m_world.connectionCount(bandId), 1u);
    // The second central has made no connection itself, yet it finds the band that the first one
    // holds.
    auto second = m_world.makeCentral();
    EXPECT_EQ(second->retrieveConnectedPeripherals({ "180D" }).size(), 1u)
        << "connected somewhere on the system";
    // The small-letter identifier is matched in its canonical form, and the text that is no UUID
    // is passed over without spoiling the rest.
    EXPECT_EQ(second->retrievePeripherals({ "6b1f0d52-6c3e-4e38-9a55-0f1d2c3b4a59", "nonsense" }).size(), 1u);
    m_world.setState(BluetoothState::PoweredOff);
    m_clock.drain();
    // The "connected" line is still here because nothing was taken since that drain. When the
    // radio goes off, the broken link is reported before the new state.
    EXPECT_EQ(m_recorder->take(),
        (std::vector<std::string> { std::string("connected ") + bandId,
            std::string("disconnected ") + bandId + " error 7", "state 4" }));
    EXPECT_EQ(m_world.connectionCount(bandId), 0u);
}

TEST_F(SimulatedBluetoothTest, GattWorkIsAnsweredAndWritesAreRecorded)
{
    auto band = connectedBand();
    ASSERT_TRUE(band);
    ASSERT_EQ(band->services().size(), 1u);
    auto service = band->services()[0];
    EXPECT_EQ(service->uuid(), "180D");
    // The characteristics keep the order of the fixture: 2A37 first, then 2A38, whose reads fail.
    auto heart = service->characteristics().at(0);
    auto locked = service->characteristics().at(1);
    ASSERT_EQ(heart->descriptors().size(), 2u);

    // Five requests are made before the loop turns, and the answers come back in the order of the
    // requests. The failed read in the middle does not hold up those behind it.
    band->readValue(*heart);
    band->readValue(*locked);
    band->readValue(*heart->descriptors()[0]);
    band->readValue(*heart->descriptors()[1]);
    band->readRSSI();
    m_clock.drain();
    EXPECT_EQ(m_recorder->take(),
        (std::vector<std::string> { "value 2A37 0.1.", "value 2A38  error 2", "descriptor 2902 kind 1",
            "descriptor 2901 kind 3", "rssi -52" }));

    // The three writes differ in what they should leave behind: one answer and three records. The
    // descriptor write brings no line to the recorder, so it is checked through writes() alone.
    band->writeValue({ 0x0A, 0x0B }, *heart, WriteType::WithResponse);
    band->writeValue({ 0x01 }, *heart, WriteType::WithoutResponse);
    band->writeValue({ 0x02, 0x00 }, *heart->descriptors()[0]);
    m_clock.drain();
    EXPECT_EQ(m_recorder->take(), (std::vector<std::string> { "written 2A37" }))
        << "only a write with response answers";
    ASSERT_EQ(m_world.writes().size(), 3u);
    EXPECT_EQ(m_world.writes()[0].bytes, (std::vector<uint8_t> { 0x0A, 0x0B }));
    EXPECT_EQ(m_world.writes()[0].type, WriteType::WithResponse);
    EXPECT_EQ(m_world.writes()[0].characteristic, "2A37");
    EXPECT_EQ(m_world.writes()[1].type, WriteType::WithoutResponse);
    // A record names the descriptor when the write went to one.
    EXPECT_EQ(m_world.writes()[2].descriptor, "2902");

    // This value is lost and not kept for later: after notifications are switched on below, the
    // list holds the two state changes and no value.
    m_world.pushValue(bandId, "180D", "2A37", { 9 });
    m_clock.drain();
    EXPECT_TRUE(m_recorder->take().empty()) << "no notification before notifications are on";
    band->setNotifyValue(true, *heart);
    // The fixture gives 2A38 no notify property, so the request is answered with an error and the
    // characteristic stays off.
    band->setNotifyValue(true, *locked);
    m_clock.drain();
    EXPECT_EQ(
        m_recorder->take(), (std::vector<std::string> { "notifying 2A37 on", "notifying 2A38 off error 4" }));
    // Both pushes come before the loop runs. If the value were looked up at delivery, both lines
    // would read "3.", so each has to carry its own. The small letters show that the UUIDs are
    // brought to canonical form here too.
    m_world.pushValue(bandId, "180d", "2a37", { 1, 2 });
    m_world.pushValue(bandId, "180D", "2A37", { 3 });
    m_clock.drain();
    EXPECT_EQ(m_recorder->take(), (std::vector<std::string> { "value 2A37 1.2.", "value 2A37 3." }))
        << "each push is delivered with its own value";
    // An unknown characteristic is told to the caller by the return value.
    EXPECT_FALSE(m_world.pushValue(bandId, "180D", "FFFF", { 1 }));
}

TEST_F(SimulatedBluetoothTest, ScriptsRunFromEachConnection)
{
    auto band = connectedBand();
    ASSERT_TRUE(band);
    auto heart = band->services().at(0)->characteristics().at(0);
    // The scripted value is delivered like a pushed one, so without this the first step would pass
    // unheard.
    band->setNotifyValue(true, *heart);
    m_clock.drain();
    m_recorder->take();
    // The script's first step is due one second after the connection. Its "0c0d" is the bytes 12
    // and 13.
    m_clock.advance(1.0);
    EXPECT_EQ(m_recorder->take(), (std::vector<std::string> { "value 2A37 12.13." }));
    // The second step says 2.0 and arrives after 1.0 + 1.0 seconds, so the times count from the
    // connection and not from the step before.
    m_clock.advance(1.0);
    EXPECT_EQ(m_recorder->take(),
        (std::vector<std::string> { std::string("disconnected ") + bandId + " error 7" }));
    EXPECT_TRUE(band->services().empty()) << "a link's GATT objects end with it";

    // The same peripheral object can be connected again after its link was lost.
    m_central->connect(band, true);
    m_clock.drain();
    m_central->cancelConnection(band);
    // Five seconds pass both steps of the script. One that was still running would add a second
    // "disconnected" line, with error 7.
    m_clock.advance(5);
    EXPECT_EQ(m_recorder->take(),
        (std::vector<std::string> {
            std::string("connected ") + bandId, std::string("disconnected ") + bandId }))
        << "a cancelled connection's script stops";
}

TEST_F(SimulatedBluetoothTest, AReleasedCentralHearsNothingMore)
{
    auto band = connectedBand();
    ASSERT_TRUE(band);
    EXPECT_EQ(m_world.connectionCount(bandId), 1u);
    // The test held the last reference, as the live count of zero shows. The connection ends with
    // the central at once, before the loop turns.
    m_central.reset();
    EXPECT_EQ(m_world.liveCentralCount(), 0u);
    EXPECT_EQ(m_world.connectionCount(bandId), 0u);
    // The recorder and the band are still alive, so the silence comes from the released central
    // and not from a missing delegate. The time covers both steps of the script.
    m_clock.advance(5);
    EXPECT_TRUE(m_recorder->take().empty());
}

} // namespace
