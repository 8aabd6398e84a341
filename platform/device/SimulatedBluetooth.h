#pragma once

#include "platform/base/Value.h"
#include "platform/device/BluetoothCentral.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The simulated Bluetooth world: the radio, the application's authorization and a set of
// peripherals in reach, read from a fixture; every central made here (makeCentral) sees the same
// world, each with its own peripheral objects and connections. Events arrive on later turns of
// the main run loop (on the manual clock in tests), never inside a request. The fixture:
//   { "state": "poweredOn", "authorization": "authorized",
//     "peripherals": [ {
//         "identifier": "6B1F0D52-...", "name": "Band", "rssi": -52, "connectable": true,
//         "advertisement": { "localName": "Band", "manufacturerData": "4c0002", "serviceUUIDs": ["180D"] },
//         "services": [ { "uuid": "180D", "characteristics": [ {
//             "uuid": "2A37", "properties": 24, "value": "00ff", "readError": false, "writeError": false,
//             "descriptors": [ { "uuid": "2902", "value": 1 } ] } ] } ],
//         "script": [ { "after": 1.5, "notify": { "service": "180D", "characteristic": "2A37",
//                                                "value": "0a0b" } },
//                     { "after": 3, "disconnect": true } ] } ] }
// Hex texts are bytes; a descriptor "value" is a number, a text, or {"data": hex}. A script runs
// on every connection of the peripheral, timed from the connection. Main thread.
class SimulatedBluetooth {
public:
    // What a central wrote, in order.
    struct Write {
        std::string peripheral;
        std::string service;
        std::string characteristic;
        std::string descriptor; // empty for a characteristic write
        std::vector<uint8_t> bytes;
        WriteType type = WriteType::WithResponse;
    };
    struct Scan {
        std::vector<std::string> serviceUUIDs;
        ScanOptions options;
    };

    SimulatedBluetooth();
    ~SimulatedBluetooth();
    SimulatedBluetooth(const SimulatedBluetooth&) = delete;
    SimulatedBluetooth& operator=(const SimulatedBluetooth&) = delete;

    // Replaces the world by the fixture; false with a message when it is malformed (the world is
    // then left as it was). Centrals already made keep their objects but see the new world.
    bool load(const base::Value& fixture, std::string* error = nullptr);
    // No peripherals, the radio on, the application authorized, nothing recorded.
    void reset();

    std::shared_ptr<BluetoothCentral> makeCentral();
    size_t liveCentralCount() const;

    BluetoothState state() const;
    // Reported to every central; turning the radio off ends every connection.
    void setState(BluetoothState state);
    BluetoothAuthorization authorization() const;
    void setAuthorization(BluetoothAuthorization authorization);

    // A new value of a characteristic: notified to every central that is connected and has
    // notifications of it on. False for an unknown peripheral or characteristic.
    bool pushValue(const std::string& peripheral, const std::string& service,
        const std::string& characteristic, std::vector<uint8_t> bytes);
    // The peripheral drops every link (went out of reach); each central learns it with an error.
    bool dropConnections(const std::string& peripheral);
    // The signal strength the next advertisement and RSSI read carry (none: no value).
    bool setRSSI(const std::string& peripheral, std::optional<int> rssi);
    // Whether a connection attempt reaches the peripheral; one out of reach stays connecting.
    bool setInReach(const std::string& peripheral, bool inReach);

    const std::vector<Write>& writes() const;
    const std::vector<Scan>& scans() const;
    // Connections to the peripheral over all centrals.
    size_t connectionCount(const std::string& peripheral) const;

    struct World;

private:
    std::shared_ptr<World> m_world;
};

// Bytes of a hex text (pairs of digits, any letter case); nothing for odd length or another
// character.
std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text);
std::optional<BluetoothState> bluetoothStateNamed(std::string_view name);
std::optional<BluetoothAuthorization> bluetoothAuthorizationNamed(std::string_view name);

} // namespace device
