#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// A Bluetooth LE central as the platform offers it to applications: a radio state, a scan with
// a service filter, connections, and per peripheral the discovery of its GATT tree (services,
// characteristics, descriptors), reads, writes and notifications. Everything is asynchronous:
// requests return at once and their outcome arrives later on the main run loop, through the
// central's delegate (state, discovery, connections) and the peripheral's delegate (GATT work).
// Delegates are held weakly. The simulated central (SimulatedBluetooth.h) stands behind this
// interface; a back end on the system's Bluetooth daemon would stand behind the same one.
// Main thread.

// The radio state, numbered as applications know it.
enum class BluetoothState {
    Unknown = 0,
    Resetting = 1,
    Unsupported = 2,
    Unauthorized = 3,
    PoweredOff = 4,
    PoweredOn = 5
};
// A peripheral's connection state with one central.
enum class PeripheralState { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };
// The application's permission to use Bluetooth.
enum class BluetoothAuthorization { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
enum class WriteType { WithResponse, WithoutResponse };

// Characteristic property flags.
namespace CharacteristicProperty {
    inline constexpr uint32_t Broadcast = 1;
    inline constexpr uint32_t Read = 2;
    inline constexpr uint32_t WriteWithoutResponse = 4;
    inline constexpr uint32_t Write = 8;
    inline constexpr uint32_t Notify = 16;
    inline constexpr uint32_t Indicate = 32;
}

// A failed request: a numeric code, a domain, a description and extra information.
struct BluetoothError {
    int64_t code = 0;
    std::string domain;
    std::string description;
    base::Value userInfo = base::Value::object();
};
using OptionalError = std::optional<BluetoothError>;

// The canonical text of a UUID as the platform writes it: upper-case hexadecimal, 4 digits for a
// 16-bit UUID, 8 for a 32-bit one, 8-4-4-4-12 for a 128-bit one (one on the Bluetooth base UUID
// shortened to its 16- or 32-bit form). Nothing for a text that is none of these.
std::optional<std::string> canonicalBluetoothUUID(std::string_view text);
// Whether the text is a 128-bit identifier in 8-4-4-4-12 form (any letter case).
bool isIdentifierUUID(std::string_view text);

// What a peripheral advertised.
struct Advertisement {
    std::optional<std::string> localName;
    std::optional<std::vector<uint8_t>> manufacturerData;
    std::vector<std::string> serviceUUIDs;
};

class BluetoothService;
class BluetoothCharacteristic;
class BluetoothPeripheral;

// A descriptor's value: none, a number, a text, or bytes.
struct DescriptorValue {
    enum class Kind { None, Number, Text, Data };
    Kind kind = Kind::None;
    double number = 0;
    std::string text;
    std::vector<uint8_t> data;
};

class BluetoothDescriptor {
public:
    BluetoothDescriptor(std::string uuid, std::weak_ptr<BluetoothCharacteristic> characteristic)
        : m_uuid(std::move(uuid))
        , m_characteristic(std::move(characteristic))
    {
    }
    const std::string& uuid() const { return m_uuid; }
    std::shared_ptr<BluetoothCharacteristic> characteristic() const { return m_characteristic.lock(); }
    const DescriptorValue& value() const { return m_value; }
    void setValue(DescriptorValue value) { m_value = std::move(value); }

private:
    std::string m_uuid;
    std::weak_ptr<BluetoothCharacteristic> m_characteristic;
    DescriptorValue m_value;
};

class BluetoothCharacteristic {
public:
    BluetoothCharacteristic(std::string uuid, uint32_t properties, std::weak_ptr<BluetoothService> service)
        : m_uuid(std::move(uuid))
        , m_properties(properties)
        , m_service(std::move(service))
    {
    }
    const std::string& uuid() const { return m_uuid; }
    uint32_t properties() const { return m_properties; }
    // Only a characteristic defined by this application (a local GATT server) has permissions.
    std::optional<uint32_t> permissions() const { return m_permissions; }
    void setPermissions(std::optional<uint32_t> permissions) { m_permissions = permissions; }
    std::shared_ptr<BluetoothService> service() const { return m_service.lock(); }
    // The last value read or notified; none before the first.
    const std::optional<std::vector<uint8_t>>& value() const { return m_value; }
    void setValue(std::optional<std::vector<uint8_t>> value) { m_value = std::move(value); }
    bool isNotifying() const { return m_notifying; }
    void setNotifying(bool notifying) { m_notifying = notifying; }
    // Discovered so far.
    const std::vector<std::shared_ptr<BluetoothDescriptor>>& descriptors() const { return m_descriptors; }
    void setDescriptors(std::vector<std::shared_ptr<BluetoothDescriptor>> descriptors)
    {
        m_descriptors = std::move(descriptors);
    }

private:
    std::string m_uuid;
    uint32_t m_properties = 0;
    std::optional<uint32_t> m_permissions;
    std::weak_ptr<BluetoothService> m_service;
    std::optional<std::vector<uint8_t>> m_value;
    bool m_notifying = false;
    std::vector<std::shared_ptr<BluetoothDescriptor>> m_descriptors;
};

class BluetoothService {
public:
    BluetoothService(std::string uuid, std::weak_ptr<BluetoothPeripheral> peripheral)
        : m_uuid(std::move(uuid))
        , m_peripheral(std::move(peripheral))
    {
    }
    const std::string& uuid() const { return m_uuid; }
    std::shared_ptr<BluetoothPeripheral> peripheral() const { return m_peripheral.lock(); }
    // Discovered so far.
    const std::vector<std::shared_ptr<BluetoothCharacteristic>>& characteristics() const
    {
        return m_characteristics;
    }
    void setCharacteristics(std::vector<std::shared_ptr<BluetoothCharacteristic>> characteristics)
    {
        m_characteristics = std::move(characteristics);
    }

private:
    std::string m_uuid;
    std::weak_ptr<BluetoothPeripheral> m_peripheral;
    std::vector<std::shared_ptr<BluetoothCharacteristic>> m_characteristics;
};

// The answers of a peripheral's GATT work. All empty by default.
class BluetoothPeripheralDelegate {
public:
    virtual ~BluetoothPeripheralDelegate() = default;
    virtual void didDiscoverServices(BluetoothPeripheral&, const OptionalError&) { }
    virtual void didDiscoverCharacteristics(BluetoothPeripheral&, BluetoothService&, const OptionalError&) { }
    virtual void didDiscoverDescriptors(BluetoothPeripheral&, BluetoothCharacteristic&, const OptionalError&)
    {
    }
    virtual void didUpdateNotificationState(
        BluetoothPeripheral&, BluetoothCharacteristic&, const OptionalError&)
    {
    }
    // A read answered or a notification arrived.
    virtual void didUpdateValue(BluetoothPeripheral&, BluetoothCharacteristic&, const OptionalError&) { }
    virtual void didUpdateValue(BluetoothPeripheral&, BluetoothDescriptor&, const OptionalError&) { }
    virtual void didWriteValue(BluetoothPeripheral&, BluetoothCharacteristic&, const OptionalError&) { }
    virtual void didReadRSSI(BluetoothPeripheral&, std::optional<int>, const OptionalError&) { }
};

// A remote peripheral as one central sees it. The GATT requests answer through the delegate.
class BluetoothPeripheral {
public:
    virtual ~BluetoothPeripheral() = default;

    // The platform's identifier, upper-case 8-4-4-4-12.
    const std::string& identifier() const { return m_identifier; }
    const std::optional<std::string>& name() const { return m_name; }
    std::optional<int> rssi() const { return m_rssi; }
    PeripheralState state() const { return m_state; }
    // Discovered so far.
    const std::vector<std::shared_ptr<BluetoothService>>& services() const { return m_services; }

    std::shared_ptr<BluetoothPeripheralDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BluetoothPeripheralDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // Empty `serviceUUIDs`: every service.
    virtual void discoverServices(const std::vector<std::string>& serviceUUIDs) = 0;
    virtual void discoverCharacteristics(BluetoothService& service) = 0;
    virtual void discoverDescriptors(BluetoothCharacteristic& characteristic) = 0;
    virtual void readValue(BluetoothCharacteristic& characteristic) = 0;
    virtual void readValue(BluetoothDescriptor& descriptor) = 0;
    // A write with response answers didWriteValue; one without answers nothing.
    virtual void writeValue(
        const std::vector<uint8_t>& bytes, BluetoothCharacteristic& characteristic, WriteType type)
        = 0;
    virtual void writeValue(const std::vector<uint8_t>& bytes, BluetoothDescriptor& descriptor) = 0;
    virtual void setNotifyValue(bool enabled, BluetoothCharacteristic& characteristic) = 0;
    virtual void readRSSI() = 0;

protected:
    explicit BluetoothPeripheral(std::string identifier)
        : m_identifier(std::move(identifier))
    {
    }
    std::string m_identifier;
    std::optional<std::string> m_name;
    std::optional<int> m_rssi;
    PeripheralState m_state = PeripheralState::Disconnected;
    std::vector<std::shared_ptr<BluetoothService>> m_services;
    std::weak_ptr<BluetoothPeripheralDelegate> m_delegate;
};

class BluetoothCentral;

// The answers of a central. All empty by default.
class BluetoothCentralDelegate {
public:
    virtual ~BluetoothCentralDelegate() = default;
    virtual void centralDidUpdateState(BluetoothCentral&) { }
    virtual void didDiscoverPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&,
        const Advertisement&, std::optional<int>)
    {
    }
    virtual void didConnect(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&) { }
    virtual void didFailToConnect(
        BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&, const OptionalError&)
    {
    }
    // Requested (cancelConnection) or not (the link was lost: with an error).
    virtual void didDisconnect(
        BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&, const OptionalError&)
    {
    }
};

struct ScanOptions {
    // Also report peripherals that solicit these services.
    std::vector<std::string> solicitedServiceUUIDs;
};

class BluetoothCentral {
public:
    virtual ~BluetoothCentral() = default;

    // Unknown until the first state report after creation.
    virtual BluetoothState state() const = 0;
    virtual bool isScanning() const = 0;
    // Empty `serviceUUIDs`: every peripheral.
    virtual void scanForPeripherals(const std::vector<std::string>& serviceUUIDs, const ScanOptions& options)
        = 0;
    virtual void stopScan() = 0;
    // No time limit: a peripheral out of reach stays connecting until cancelled. With
    // `notifyOnDisconnection` the system tells the user of a disconnection while the application
    // is in the background.
    virtual void connect(const std::shared_ptr<BluetoothPeripheral>& peripheral, bool notifyOnDisconnection)
        = 0;
    // Ends a connection or an attempt; answers didDisconnect (without error).
    virtual void cancelConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral) = 0;
    // Peripherals the system knows by identifier, and connected ones offering the services.
    virtual std::vector<std::shared_ptr<BluetoothPeripheral>> retrievePeripherals(
        const std::vector<std::string>& identifiers)
        = 0;
    virtual std::vector<std::shared_ptr<BluetoothPeripheral>> retrieveConnectedPeripherals(
        const std::vector<std::string>& serviceUUIDs)
        = 0;

    std::shared_ptr<BluetoothCentralDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BluetoothCentralDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    std::weak_ptr<BluetoothCentralDelegate> m_delegate;
};

} // namespace device
