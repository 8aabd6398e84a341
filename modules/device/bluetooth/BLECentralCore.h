#pragma once

#include "platform/base/Value.h"
#include "platform/device/BluetoothCentral.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One Bluetooth LE central as the module works it: the central itself (made on the first
// initManager), the found peripherals and their records, pending disconnection requests and the
// simple-notify cache. Operations take the page's parameter dictionary and a completion; those
// answered by a later event store their completion (one per kind, the last one wins), the others
// call it at once. A module in its own mode owns one; the shared central (BLESingle) is another,
// used by every module in the shared mode. Main thread.
class BLECentralCore : public device::BluetoothCentralDelegate,
                       public device::BluetoothPeripheralDelegate,
                       public std::enable_shared_from_this<BLECentralCore> {
public:
    // Own: a page's own central (solicited-service scans, platform errors passed on, RSSI answers
    // per peripheral, unrequested disconnections reported as disconnections). Shared: the
    // process-wide one (plain service scans, platform failures as code -1 alone, one RSSI
    // answer, unrequested disconnections reported to the last connect).
    enum class Kind { Own, Shared };

    // The most values the simple-notify cache keeps per peripheral; older ones are dropped.
    static constexpr size_t simpleNotifyCap = 256;

    using StateCallback = std::function<void(const std::string& state)>;
    using FlagCallback = std::function<void(bool flag)>;
    using ValueCallback = std::function<void(std::optional<base::Value> value)>;
    using RssiCallback = std::function<void(bool ok, int64_t code, std::optional<int> rssi)>;
    // The status, the code and the peripheral's UUID text (none where the code gives none).
    using ConnectCallback = std::function<void(bool status, int64_t code,
        const std::optional<std::string>& uuid, const device::OptionalError& error)>;
    // `requested` tells an answer to disconnect from a disconnection nobody asked for; `code` is
    // 0 but for a request refused at once (2: the peripheral is not among the found ones).
    using DisconnectCallback = std::function<void(bool requested, bool status, const std::string& uuid,
        int64_t code, const device::OptionalError& error)>;
    using ConnectPeripheralsCallback
        = std::function<void(bool status, const std::optional<std::string>& uuid, int64_t code)>;
    // Discovery: a list of service UUID texts, characteristic or descriptor records.
    using ListCallback
        = std::function<void(bool ok, base::Value list, int64_t code, const device::OptionalError& error)>;
    // Reads, writes, notifications: a characteristic or descriptor record.
    using RecordCallback = std::function<void(
        bool ok, std::optional<base::Value> record, int64_t code, const device::OptionalError& error)>;
    using CodeCallback = std::function<void(bool ok, int64_t code)>;

    explicit BLECentralCore(Kind kind);
    ~BLECentralCore() override;
    Kind kind() const { return m_kind; }
    bool hasCentral() const { return m_central != nullptr; }

    // Central, scanning, connections ---------------------------------------------------------------
    void initManager(const base::Value& param, StateCallback callback);
    void scan(const base::Value& param, FlagCallback callback);
    void clean();
    void stopScan();
    void isScanning(const base::Value& param, FlagCallback callback);
    void getPeripheral(const base::Value& param, ValueCallback callback);
    void getPeripheralRssi(const base::Value& param, RssiCallback callback);
    void connect(const base::Value& param, ConnectCallback callback);
    void connectPeripherals(const base::Value& param, ConnectPeripheralsCallback callback);
    void disconnect(const base::Value& param, DisconnectCallback callback);
    void getPeripheralState(const base::Value& param, std::function<void(const std::string&)> callback);
    void isConnected(
        const base::Value& param, std::function<void(bool, const std::optional<std::string>&)> callback);
    void retrievePeripheral(const base::Value& param, ValueCallback callback);
    void retrieveConnectedPeripheral(const base::Value& param, ValueCallback callback);

    // Services, characteristics, descriptors ------------------------------------------------------
    void discoverService(const base::Value& param, ListCallback callback);
    void discoverCharacteristics(const base::Value& param, ListCallback callback);
    void discoverDescriptorsForCharacteristic(const base::Value& param, ListCallback callback);
    void setNotify(const base::Value& param, RecordCallback callback);
    void stopNotify();
    void readValueForCharacteristic(const base::Value& param, RecordCallback callback);
    void readValueForDescriptor(const base::Value& param, RecordCallback callback);
    void writeValueForCharacteristic(const base::Value& param, RecordCallback callback);
    void writeValueForDescriptor(const base::Value& param, RecordCallback callback);
    void setSimpleNotify(const base::Value& param, CodeCallback callback);
    const base::Value& simpleNotifyData() const { return m_notifyPeripheralInfo; }
    void clearAllSimpleNotifyData();

    // The module's disposal: the central's connections are cancelled, the central released and
    // the found peripherals forgotten.
    void shutDown();

    // BluetoothCentralDelegate
    void centralDidUpdateState(device::BluetoothCentral&) override;
    void didDiscoverPeripheral(device::BluetoothCentral&, const std::shared_ptr<device::BluetoothPeripheral>&,
        const device::Advertisement&, std::optional<int> rssi) override;
    void didConnect(device::BluetoothCentral&, const std::shared_ptr<device::BluetoothPeripheral>&) override;
    void didFailToConnect(device::BluetoothCentral&, const std::shared_ptr<device::BluetoothPeripheral>&,
        const device::OptionalError&) override;
    void didDisconnect(device::BluetoothCentral&, const std::shared_ptr<device::BluetoothPeripheral>&,
        const device::OptionalError&) override;

    // BluetoothPeripheralDelegate
    void didDiscoverServices(device::BluetoothPeripheral&, const device::OptionalError&) override;
    void didDiscoverCharacteristics(
        device::BluetoothPeripheral&, device::BluetoothService&, const device::OptionalError&) override;
    void didDiscoverDescriptors(device::BluetoothPeripheral&, device::BluetoothCharacteristic&,
        const device::OptionalError&) override;
    void didUpdateNotificationState(device::BluetoothPeripheral&, device::BluetoothCharacteristic&,
        const device::OptionalError&) override;
    void didUpdateValue(device::BluetoothPeripheral&, device::BluetoothCharacteristic&,
        const device::OptionalError&) override;
    void didUpdateValue(
        device::BluetoothPeripheral&, device::BluetoothDescriptor&, const device::OptionalError&) override;
    void didWriteValue(device::BluetoothPeripheral&, device::BluetoothCharacteristic&,
        const device::OptionalError&) override;
    void didReadRSSI(
        device::BluetoothPeripheral&, std::optional<int> rssi, const device::OptionalError&) override;

    // The failure codes of one operation's checks; 0 for a check the operation does not make.
    struct Codes {
        int peripheralMissing, serviceMissing, characteristicMissing, descriptorMissing, valueMissing;
        int descriptorNotFound, characteristicNotFound, serviceNotFound, peripheralNotFound;
    };

private:
    struct Lookup;
    // The peripheral, service, characteristic and descriptor the parameters name, checked in
    // order (the texts first, then the lookups); the code of the first failure, or 0.
    int lookUp(const base::Value& param, const Codes& codes, Lookup& found) const;
    std::shared_ptr<device::BluetoothPeripheral> found(const std::string& uuid) const;
    device::OptionalError passed(const device::OptionalError& error) const;
    void cleanStoredPeripheral();
    void reportState();
    void recordNotifyData(
        device::BluetoothPeripheral& peripheral, const device::BluetoothCharacteristic& characteristic);
    std::weak_ptr<device::BluetoothPeripheralDelegate> asPeripheralDelegate();

    const Kind m_kind;
    std::shared_ptr<device::BluetoothCentral> m_central;
    std::map<std::string, std::shared_ptr<device::BluetoothPeripheral>> m_allPeripheral;
    std::map<std::string, base::Value> m_allPeripheralInfo;
    base::Value m_notifyPeripheralInfo = base::Value::object();
    bool m_disconnectRequested = false; // a disconnection the page asked for is pending

    StateCallback m_initCallback;
    RssiCallback m_getRssiCallback;
    std::map<std::string, RssiCallback> m_rssiCallbacks;
    ConnectCallback m_connectCallback;
    DisconnectCallback m_disconnectCallback;
    ConnectPeripheralsCallback m_connectPeripheralsCallback;
    ListCallback m_discoverServiceCallback;
    ListCallback m_discoverCharacteristicsCallback;
    ListCallback m_disDesForChaCallback;
    RecordCallback m_setNotifyCallback;
    RecordCallback m_readForCharCallback;
    RecordCallback m_readForDescCallback;
    RecordCallback m_writeForCharCallback;
    RecordCallback m_writeForDescCallback;
};
