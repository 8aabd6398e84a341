/*
 * Drives one Bluetooth LE central for a page: each operation reads its parameters from a
 * dictionary, checks them, and then either answers at once or stores a completion and hands the
 * work to the platform. The answer then comes back through a delegate method, which turns the
 * platform object into a record and calls the stored completion. Completions stay stored after
 * they are called, so later events of the same kind reach them again until another call replaces
 * them. The order of use is initManager, scan, connect, discoverService, and then the operations
 * on characteristics and descriptors, because each step looks up what the one before it found.
 * Found peripherals are kept in two maps keyed by identifier, which are filled and cleared
 * together.
 */
#include "modules/device/bluetooth/BLECentralCore.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "modules/device/bluetooth/BLERecords.h"
#include "platform/base/Log.h"
#include "platform/device/SimulatedDevice.h"

#include <algorithm>
#include <utility>

using device::BluetoothCharacteristic;
using device::BluetoothDescriptor;
using device::BluetoothPeripheral;
using device::BluetoothService;
using device::OptionalError;
using device::PeripheralState;

namespace {

// The central of the platform: the simulated device's radio. A back end on the system's
// Bluetooth daemon would be made here instead.
std::shared_ptr<device::BluetoothCentral> makePlatformCentral()
{
    return device::SimulatedDevice::shared().bluetooth().makeCentral();
}

// A text parameter that is present and not empty.
std::optional<std::string> given(const base::Value& param, const char* key)
{
    // An empty text counts as absent, so a page that passes "" gets the same "missing" code as one
    // that leaves the key out.
    auto text = stringValueForKey(param, key);
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

// Every element that is a non-empty text and a UUID text, in canonical form. A text that is no
// UUID is skipped (the platform's UUID type refuses it) and logged.
std::vector<std::string> uuidList(const base::Value& list)
{
    // A value that is not a list gives an empty result rather than an error. The result can also
    // be shorter than the input, so positions in the two lists need not match.
    std::vector<std::string> uuids;
    if (!list.is_array())
        return uuids;
    for (const auto& element : list) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty())
            continue;
        if (auto canonical = device::canonicalBluetoothUUID(element.get<std::string>()))
            uuids.push_back(*canonical);
        else
            base::Log::line("VLBle: \"" + element.get<std::string>() + "\" is not a UUID text; skipped");
    }
    return uuids;
}

// The texts are compared exactly, with no folding of case or of short and long UUID forms. The
// page has to pass a UUID as the records gave it.
template <class Item>
std::shared_ptr<Item> firstWithUUID(const std::vector<std::shared_ptr<Item>>& items, const std::string& uuid)
{
    for (const auto& item : items) {
        if (item->uuid() == uuid)
            return item;
    }
    return nullptr;
}

// Any state other than Connected, such as a connection still being made, counts as not linked.
bool linked(const BluetoothPeripheral& peripheral)
{
    return peripheral.state() == PeripheralState::Connected;
}

} // namespace

// What lookUp gathers for one operation. It is filled from the peripheral inwards and stops where
// the operation's table of codes stops, so the deeper pointers stay null and may be used only by
// an operation whose table asks for them.
struct BLECentralCore::Lookup {
    std::shared_ptr<BluetoothPeripheral> peripheral;
    std::shared_ptr<BluetoothService> service;
    std::shared_ptr<BluetoothCharacteristic> characteristic;
    std::shared_ptr<BluetoothDescriptor> descriptor;
    std::string value;
};

// No central is made here: it needs this object as its delegate, and shared_from_this works only
// once a shared_ptr owns the object. initManager does that step, so the object must be created
// through a shared_ptr.
BLECentralCore::BLECentralCore(Kind kind)
    : m_kind(kind)
{
}

// After shutDown the central is already released and nothing is left to detach.
BLECentralCore::~BLECentralCore()
{
    if (m_central)
        m_central->setDelegate({});
}

// Handed out as a weak pointer so that a peripheral does not keep this object alive.
std::weak_ptr<device::BluetoothPeripheralDelegate> BLECentralCore::asPeripheralDelegate()
{
    return std::static_pointer_cast<device::BluetoothPeripheralDelegate>(shared_from_this());
}

OptionalError BLECentralCore::passed(const OptionalError& error) const
{
    // The shared central reports every platform failure as code -1 alone.
    return m_kind == Kind::Own ? error : std::nullopt;
}

// Uses find rather than operator[], which would insert a null peripheral for every unknown UUID
// and break the loops that dereference the map's entries.
std::shared_ptr<BluetoothPeripheral> BLECentralCore::found(const std::string& uuid) const
{
    auto entry = m_allPeripheral.find(uuid);
    return entry == m_allPeripheral.end() ? nullptr : entry->second;
}

// Central, scanning, connections --------------------------------------------------------------------

void BLECentralCore::initManager(const base::Value&, StateCallback callback)
{
    // The completion is replaced even when the central exists, so the latest caller receives the
    // state from then on. A repeated call is answered at once with the current state; the first
    // one waits for centralDidUpdateState.
    m_initCallback = std::move(callback);
    if (m_central) {
        reportState();
        return;
    }
    // The central is stored before its delegate is set, because reportState stays silent while
    // m_central is null and a state reported during setDelegate would be lost.
    m_central = makePlatformCentral();
    m_central->setDelegate(std::static_pointer_cast<device::BluetoothCentralDelegate>(shared_from_this()));
}

// Runs for every state change, not just the first, so the page's completion can be called many
// times.
void BLECentralCore::reportState()
{
    if (m_initCallback && m_central)
        m_initCallback(ble::managerStateText(m_central->state()));
}

void BLECentralCore::centralDidUpdateState(device::BluetoothCentral&)
{
    reportState();
}

void BLECentralCore::scan(const base::Value& param, FlagCallback callback)
{
    // The old peripherals are cleared before the new scan starts, so that what it discovers is not
    // wiped. With "clean" false the earlier records stay and are updated. The clearing also
    // happens without a central, in which case the completion receives false.
    auto services = uuidList(arrayValueForKey(param, "serviceUUIDs", base::Value::array()));
    if (boolValueForKey(param, "clean", true))
        cleanStoredPeripheral();
    if (m_central) {
        device::ScanOptions options;
        // The same list serves twice in Own mode: as the services a peripheral advertises and as
        // those it solicits.
        if (m_kind == Kind::Own)
            options.solicitedServiceUUIDs = services;
        m_central->scanForPeripherals(services, options);
    }
    if (callback)
        callback(m_central != nullptr);
}

// Both maps go together, since didDiscoverPeripheral treats a peripheral as known only when both
// hold it. Until it is discovered again, operations naming a forgotten peripheral answer as for an
// unknown one.
void BLECentralCore::cleanStoredPeripheral()
{
    // The peripherals stay this central's delegates: a read, write, discovery or signal reading
    // asked before a scan forgot them is still answered.
    m_allPeripheral.clear();
    m_allPeripheralInfo.clear();
}

void BLECentralCore::clean()
{
    cleanStoredPeripheral();
}

void BLECentralCore::stopScan()
{
    if (m_central)
        m_central->stopScan();
}

void BLECentralCore::isScanning(const base::Value&, FlagCallback callback)
{
    // Without a central the answer is false rather than no answer.
    if (callback)
        callback(m_central && m_central->isScanning());
}

void BLECentralCore::didDiscoverPeripheral(device::BluetoothCentral&,
    const std::shared_ptr<BluetoothPeripheral>& peripheral, const device::Advertisement& advertisement,
    std::optional<int> rssi)
{
    // The identifier is the key of both maps, so a peripheral without one could not be addressed
    // by the page and is ignored.
    const std::string& uuid = peripheral->identifier();
    if (uuid.empty())
        return;
    std::string localName = advertisement.localName.value_or("");
    // A peripheral seen again only has its signal and advertised name refreshed; the rest of the
    // record, the manufacturer data included, stays as first seen. An advertisement without a
    // signal reading keeps the last one, while one without a name sets the name to "".
    if (auto known = m_allPeripheralInfo.find(uuid);
        known != m_allPeripheralInfo.end() && m_allPeripheral.count(uuid)) {
        if (rssi)
            known->second["rssi"] = *rssi;
        known->second["advertisingName"] = localName;
        return;
    }
    // Holding the shared pointer keeps the peripheral alive and lets later operations find it by
    // UUID.
    m_allPeripheral[uuid] = peripheral;
    base::Value record = ble::peripheralRecord(*peripheral);
    const auto& data = advertisement.manufacturerData;
    // The key is present even without data, as an empty text, whereas "rssi" is left out when
    // there is no reading.
    record["manufacturerData"] = data ? ble::hexStringFromData(*data) : "";
    record["advertisingName"] = localName;
    if (rssi)
        record["rssi"] = *rssi;
    m_allPeripheralInfo[uuid] = std::move(record);
}

void BLECentralCore::getPeripheral(const base::Value&, ValueCallback callback)
{
    if (!callback)
        return;
    // With nothing found the completion receives no value at all, not a dictionary with an empty
    // list.
    if (m_allPeripheralInfo.empty())
        return callback(std::nullopt);
    // The list follows the map's order, sorted by UUID text, not the order of discovery.
    base::Value list = base::Value::array();
    for (const auto& [uuid, record] : m_allPeripheralInfo)
        list.push_back(record);
    callback(base::Value { { "peripherals", std::move(list) } });
}

void BLECentralCore::getPeripheralRssi(const base::Value& param, RssiCallback callback)
{
    // Codes: 1 for a missing UUID, 2 for a peripheral not found, 3 (from didReadRSSI) for a
    // reading that failed. The completion is stored only after the first two checks, so a refused
    // request leaves an earlier pending one in place.
    auto uuid = given(param, "peripheralUUID");
    if (!uuid)
        return callback(false, 1, std::nullopt);
    auto peripheral = found(*uuid);
    if (!peripheral)
        return callback(false, 2, std::nullopt);
    // Own mode keeps one completion per peripheral, so readings of two peripherals can be pending
    // together. In Shared mode a second request takes over the answer of the first.
    if (m_kind == Kind::Own)
        m_rssiCallbacks[*uuid] = std::move(callback);
    else
        m_getRssiCallback = std::move(callback);
    // The delegate is attached before the reading is asked for, so that the answer has somewhere
    // to arrive.
    peripheral->setDelegate(asPeripheralDelegate());
    peripheral->readRSSI();
}

void BLECentralCore::didReadRSSI(
    BluetoothPeripheral& peripheral, std::optional<int> rssi, const OptionalError&)
{
    // Works on a copy, since the page may ask for the next reading from inside its answer and so
    // replace the stored function while it runs.
    RssiCallback callback = m_getRssiCallback;
    if (m_kind == Kind::Own) {
        auto attached = m_rssiCallbacks.find(peripheral.identifier());
        callback = attached == m_rssiCallbacks.end() ? nullptr : attached->second;
    }
    if (!callback)
        return;
    // Whether a reading is present decides the outcome; the platform's error is not passed on in
    // either mode.
    if (rssi)
        callback(true, 0, rssi);
    else
        callback(false, 3, std::nullopt);
}

void BLECentralCore::connect(const base::Value& param, ConnectCallback callback)
{
    // Stored before the checks, so even a refused call replaces the completion of a connection
    // still pending. The refusals differ in the UUID they carry: none for code 1, an empty text
    // for code 2, the peripheral's own for code 3 (already connected).
    m_connectCallback = std::move(callback);
    auto uuid = given(param, "peripheralUUID");
    if (!uuid)
        return m_connectCallback(false, 1, std::nullopt, std::nullopt);
    auto peripheral = found(*uuid);
    if (!peripheral)
        return m_connectCallback(false, 2, std::string(), std::nullopt);
    if (linked(*peripheral))
        return m_connectCallback(false, 3, *uuid, std::nullopt);
    if (m_central)
        m_central->connect(peripheral, true);
}

void BLECentralCore::connectPeripherals(const base::Value& param, ConnectPeripheralsCallback callback)
{
    // The completion is called once per peripheral as each connection succeeds or fails, not once
    // for the whole list. Only an empty list is refused, with code 1; elements that are no text,
    // unknown or already connected are skipped without an answer.
    m_connectPeripheralsCallback = std::move(callback);
    auto list = arrayValueForKey(param, "peripheralUUIDs", base::Value::array());
    if (list.empty())
        return m_connectPeripheralsCallback(false, std::nullopt, 1);
    for (const auto& element : list) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty())
            continue;
        auto peripheral = found(element.get<std::string>());
        if (peripheral && !linked(*peripheral) && m_central)
            m_central->connect(peripheral, true);
    }
}

void BLECentralCore::didConnect(
    device::BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& peripheral)
{
    // The platform does not say which operation asked for the connection, so both completions are
    // told. After connect and connectPeripherals have both been used, each hears of the other's
    // peripherals and must go by the UUID.
    const std::string& uuid = peripheral->identifier();
    if (m_connectCallback)
        m_connectCallback(true, 0, uuid, std::nullopt);
    if (m_connectPeripheralsCallback)
        m_connectPeripheralsCallback(true, uuid, 0);
}

void BLECentralCore::didFailToConnect(device::BluetoothCentral&,
    const std::shared_ptr<BluetoothPeripheral>& peripheral, const OptionalError& error)
{
    // Both completions are told here as well, with code -1; only the connect one can carry the
    // platform's error.
    const std::string& uuid = peripheral->identifier();
    if (m_connectCallback)
        m_connectCallback(false, -1, uuid, passed(error));
    if (m_connectPeripheralsCallback)
        m_connectPeripheralsCallback(false, uuid, -1);
}

void BLECentralCore::disconnect(const base::Value& param, DisconnectCallback callback)
{
    // Without a UUID the call ends silently, and the completion of an earlier disconnect stays in
    // force.
    auto uuid = given(param, "peripheralUUID");
    if (!uuid)
        return;
    m_disconnectCallback = std::move(callback);
    auto peripheral = found(*uuid);
    // A peripheral this central never found has no connection whose end could answer the
    // request: it is refused at once rather than left waiting (unanswered until some other
    // peripheral's disconnection, which might never come, and would then be taken for its own).
    if (!peripheral || !m_central)
        return m_disconnectCallback(true, false, *uuid, 2, std::nullopt);
    // No disconnection event would follow for a peripheral already disconnected, so success is
    // given at once. The pending mark is cleared too, or the next unrequested disconnection would
    // be taken for an answer.
    if (peripheral->state() == PeripheralState::Disconnected) {
        m_disconnectRequested = false;
        return m_disconnectCallback(true, true, *uuid, 0, std::nullopt);
    }
    // The request is the central's, not the peripheral's: the first disconnection after it, of
    // whichever peripheral, answers it (with that peripheral's UUID, so the page can tell).
    m_disconnectRequested = true;
    // The mark must be set before this call, so that didDisconnect sees a requested disconnection
    // however soon the event arrives.
    m_central->cancelConnection(peripheral);
}

void BLECentralCore::didDisconnect(device::BluetoothCentral&,
    const std::shared_ptr<BluetoothPeripheral>& peripheral, const OptionalError& error)
{
    const std::string& uuid = peripheral->identifier();
    // The mark is read and cleared before the completion runs. Were it cleared afterwards, a
    // disconnect started from inside the completion would lose its own mark.
    if (std::exchange(m_disconnectRequested, false)) {
        if (m_disconnectCallback)
            m_disconnectCallback(true, !error, uuid, 0, passed(error));
        return;
    }
    // In Shared mode a lost connection reaches the connect completion with code -1, the same code
    // as a failed attempt.
    if (m_kind == Kind::Shared) {
        if (m_connectCallback)
            m_connectCallback(false, -1, uuid, std::nullopt);
        return;
    }
    // Only Own mode gets here, so the error is given directly, without passed().
    if (m_disconnectCallback)
        m_disconnectCallback(false, false, uuid, -1, error);
}

void BLECentralCore::getPeripheralState(
    const base::Value& param, std::function<void(const std::string&)> callback)
{
    auto uuid = given(param, "peripheralUUID");
    if (!uuid || !callback)
        return;
    // An unknown peripheral is reported as disconnected, not as an error.
    auto peripheral = found(*uuid);
    callback(ble::peripheralStateText(peripheral ? peripheral->state() : PeripheralState::Disconnected));
}

void BLECentralCore::isConnected(
    const base::Value& param, std::function<void(bool, const std::optional<std::string>&)> callback)
{
    auto uuid = given(param, "peripheralUUID");
    if (!uuid || !callback)
        return;
    // Both negative answers are false, but only a known peripheral's carries its UUID; the missing
    // UUID tells the page that the peripheral was not found.
    auto peripheral = found(*uuid);
    if (!peripheral)
        return callback(false, std::nullopt);
    callback(linked(*peripheral), *uuid);
}

void BLECentralCore::retrievePeripheral(const base::Value& param, ValueCallback callback)
{
    // A text naming a found peripheral is used as it is. Any other must pass isIdentifierUUID
    // first, which is what allows the canonical form to be dereferenced unchecked. If no
    // identifier remains, the completion is not called.
    std::vector<std::string> identifiers;
    for (const auto& element : arrayValueForKey(param, "peripheralUUIDs", base::Value::array())) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty())
            continue;
        const std::string& text = element.get_ref<const std::string&>();
        if (auto peripheral = found(text))
            identifiers.push_back(peripheral->identifier());
        else if (device::isIdentifierUUID(text))
            identifiers.push_back(*device::canonicalBluetoothUUID(text));
    }
    if (identifiers.empty() || !callback)
        return;
    // The retrieved peripherals are given to the page as records but are not added to the found
    // ones, so connect and the other operations that go by UUID still do not know them unless a
    // scan found them.
    auto peripherals = m_central ? m_central->retrievePeripherals(identifiers)
                                 : std::vector<std::shared_ptr<BluetoothPeripheral>> {};
    callback(base::Value { { "peripherals", ble::peripheralRecords(peripherals) } });
}

void BLECentralCore::retrieveConnectedPeripheral(const base::Value& param, ValueCallback callback)
{
    // The key here ends in a capital "S", unlike the "serviceUUIDs" that scan reads. Keys are
    // matched exactly, so the two cannot be exchanged.
    auto services = uuidList(arrayValueForKey(param, "serviceUUIDS", base::Value::array()));
    if (services.empty() || !callback)
        return;
    auto peripherals = m_central ? m_central->retrieveConnectedPeripherals(services)
                                 : std::vector<std::shared_ptr<BluetoothPeripheral>> {};
    callback(base::Value { { "peripherals", ble::peripheralRecords(peripherals) } });
}

// Services, characteristics, descriptors ---------------------------------------------------------------

int BLECentralCore::lookUp(const base::Value& param, const Codes& codes, Lookup& out) const
{
    // A code of 0 switches its check off. All texts are checked before any lookup: setNotify
    // without a characteristic UUID gives 3 even if the peripheral is unknown, and only with all
    // three texts present does an unknown peripheral give 6.
    auto peripheralUUID = given(param, "peripheralUUID");
    if (!peripheralUUID)
        return codes.peripheralMissing;
    // The lookups below dereference these texts unchecked. A table that sets a "not found" code
    // must therefore also set the matching "missing" code.
    auto serviceUUID = given(param, "serviceUUID");
    if (codes.serviceMissing && !serviceUUID)
        return codes.serviceMissing;
    auto characteristicUUID = given(param, "characteristicUUID");
    if (codes.characteristicMissing && !characteristicUUID)
        return codes.characteristicMissing;
    auto descriptorUUID = given(param, "descriptorUUID");
    if (codes.descriptorMissing && !descriptorUUID)
        return codes.descriptorMissing;
    auto value = given(param, "value");
    if (codes.valueMissing && !value)
        return codes.valueMissing;
    out.value = value.value_or("");

    out.peripheral = found(*peripheralUUID);
    if (!out.peripheral)
        return codes.peripheralNotFound;
    // Operations on the peripheral alone end here, without a test of the connection;
    // discoverService is one.
    if (!codes.serviceNotFound)
        return 0;
    // A peripheral that is not connected has no service to find.
    if (linked(*out.peripheral))
        out.service = firstWithUUID(out.peripheral->services(), *serviceUUID);
    if (!out.service)
        return codes.serviceNotFound;
    // From here on each level is searched only within the one found before it, so a characteristic
    // of another service of the same peripheral is not found.
    if (!codes.characteristicNotFound)
        return 0;
    out.characteristic = firstWithUUID(out.service->characteristics(), *characteristicUUID);
    if (!out.characteristic)
        return codes.characteristicNotFound;
    if (!codes.descriptorNotFound)
        return 0;
    out.descriptor = firstWithUUID(out.characteristic->descriptors(), *descriptorUUID);
    if (!out.descriptor)
        return codes.descriptorNotFound;
    return 0;
}

namespace {

// The codes of each operation's checks (the table of the module's failure codes).
using Codes = BLECentralCore::Codes;
// Fields not named in these tables are 0, which turns their checks off. The numbers are what pages
// receive, so renumbering changes the module's interface.
constexpr Codes serviceCodes { .peripheralMissing = 1, .peripheralNotFound = 2 };
// The "not found" codes count from the innermost object outwards, while lookUp searches from the
// outside in. With both service and peripheral unknown the answer is therefore 4, not 3.
constexpr Codes characteristicsCodes {
    .peripheralMissing = 1, .serviceMissing = 2, .serviceNotFound = 3, .peripheralNotFound = 4
};
// discoverDescriptorsForCharacteristic, setNotify, setSimpleNotify, readValueForCharacteristic.
constexpr Codes characteristicCodes { .peripheralMissing = 1,
    .serviceMissing = 2,
    .characteristicMissing = 3,
    .characteristicNotFound = 4,
    .serviceNotFound = 5,
    .peripheralNotFound = 6 };
// Reading a descriptor adds its two checks and moves the later codes: an unknown peripheral is 8
// here but 6 for a characteristic.
constexpr Codes readDescriptorCodes { .peripheralMissing = 1,
    .serviceMissing = 2,
    .characteristicMissing = 3,
    .descriptorMissing = 4,
    .descriptorNotFound = 5,
    .characteristicNotFound = 6,
    .serviceNotFound = 7,
    .peripheralNotFound = 8 };
// "valueMissing" also covers an empty value, so an empty write is refused with 4 before the
// peripheral is looked up.
constexpr Codes writeCharacteristicCodes { .peripheralMissing = 1,
    .serviceMissing = 2,
    .characteristicMissing = 3,
    .valueMissing = 4,
    .characteristicNotFound = 5,
    .serviceNotFound = 6,
    .peripheralNotFound = 7 };
// The one table that uses all nine checks.
constexpr Codes writeDescriptorCodes { .peripheralMissing = 1,
    .serviceMissing = 2,
    .characteristicMissing = 3,
    .descriptorMissing = 4,
    .valueMissing = 5,
    .descriptorNotFound = 6,
    .characteristicNotFound = 7,
    .serviceNotFound = 8,
    .peripheralNotFound = 9 };

} // namespace

void BLECentralCore::discoverService(const base::Value& param, ListCallback callback)
{
    m_discoverServiceCallback = std::move(callback);
    // This local hides the member function found() for the rest of the method, as it does in the
    // operations below.
    Lookup found;
    if (int code = lookUp(param, serviceCodes, found))
        return m_discoverServiceCallback(false, base::Value::array(), code, std::nullopt);
    // Only this method and getPeripheralRssi attach this object as the peripheral's delegate. The
    // operations on characteristics and descriptors rely on that having been done, or their
    // answers would not arrive here.
    found.peripheral->setDelegate(asPeripheralDelegate());
    found.peripheral->discoverServices(
        uuidList(arrayValueForKey(param, "serviceUUIDS", base::Value::array())));
}

void BLECentralCore::didDiscoverServices(BluetoothPeripheral& peripheral, const OptionalError& error)
{
    // Without a completion there is no one to tell. A failure still carries an empty list, so the
    // page can read the list in every case.
    if (peripheral.identifier().empty() || !m_discoverServiceCallback)
        return;
    if (error)
        return m_discoverServiceCallback(false, base::Value::array(), -1, passed(error));
    m_discoverServiceCallback(true, ble::serviceList(peripheral), 0, std::nullopt);
}

void BLECentralCore::discoverCharacteristics(const base::Value& param, ListCallback callback)
{
    // The completion is stored before the checks and also receives their refusals, so a refused
    // call still displaces an earlier one that is waiting.
    m_discoverCharacteristicsCallback = std::move(callback);
    Lookup found;
    if (int code = lookUp(param, characteristicsCodes, found))
        return m_discoverCharacteristicsCallback(false, base::Value::array(), code, std::nullopt);
    found.peripheral->discoverCharacteristics(*found.service);
}

void BLECentralCore::didDiscoverCharacteristics(
    BluetoothPeripheral&, BluetoothService& service, const OptionalError& error)
{
    if (!m_discoverCharacteristicsCallback)
        return;
    // A service without a UUID counts as a failure even when the platform gave no error, so code
    // -1 may come with no error attached.
    if (service.uuid().empty() || error)
        return m_discoverCharacteristicsCallback(false, base::Value::array(), -1, passed(error));
    m_discoverCharacteristicsCallback(true, ble::characteristicList(service), 0, std::nullopt);
}

void BLECentralCore::discoverDescriptorsForCharacteristic(const base::Value& param, ListCallback callback)
{
    m_disDesForChaCallback = std::move(callback);
    Lookup found;
    if (int code = lookUp(param, characteristicCodes, found))
        return m_disDesForChaCallback(false, base::Value::array(), code, std::nullopt);
    found.peripheral->discoverDescriptors(*found.characteristic);
}

void BLECentralCore::didDiscoverDescriptors(
    BluetoothPeripheral&, BluetoothCharacteristic& characteristic, const OptionalError& error)
{
    if (!m_disDesForChaCallback)
        return;
    // The owning service may be gone by now, hence the null test; without it the answer is a
    // failure.
    auto service = characteristic.service();
    if (!service || service->uuid().empty() || characteristic.uuid().empty() || error)
        return m_disDesForChaCallback(false, base::Value::array(), -1, passed(error));
    m_disDesForChaCallback(true, ble::descriptorList(characteristic), 0, std::nullopt);
}

void BLECentralCore::setNotify(const base::Value& param, RecordCallback callback)
{
    // A subscription that succeeds is not answered by itself. The completion hears of refusals
    // here, of failures in didUpdateNotificationState, and otherwise of each value as it arrives
    // in didUpdateValue.
    m_setNotifyCallback = std::move(callback);
    Lookup found;
    if (int code = lookUp(param, characteristicCodes, found))
        return m_setNotifyCallback(false, std::nullopt, code, std::nullopt);
    found.peripheral->setNotifyValue(true, *found.characteristic);
}

void BLECentralCore::stopNotify()
{
    // Only the page's completion is dropped. The peripheral is not told to stop, and values that
    // still arrive go on being added to the simple-notify cache.
    m_setNotifyCallback = nullptr;
}

void BLECentralCore::setSimpleNotify(const base::Value& param, CodeCallback callback)
{
    // The completion is called only for a refusal. Once subscribed, the values collect in the
    // cache, and the page fetches them through simpleNotifyData instead of being called.
    Lookup found;
    if (int code = lookUp(param, characteristicCodes, found)) {
        if (callback)
            callback(false, code);
        return;
    }
    found.peripheral->setNotifyValue(true, *found.characteristic);
}

void BLECentralCore::didUpdateNotificationState(
    BluetoothPeripheral&, BluetoothCharacteristic& characteristic, const OptionalError& error)
{
    // Reports failures only, including those of a setSimpleNotify subscription, as the event does
    // not tell the two apart.
    if ((characteristic.uuid().empty() || error) && m_setNotifyCallback)
        m_setNotifyCallback(false, std::nullopt, -1, passed(error));
}

void BLECentralCore::readValueForCharacteristic(const base::Value& param, RecordCallback callback)
{
    // The answer comes through didUpdateValue, which notifications share.
    m_readForCharCallback = std::move(callback);
    Lookup found;
    if (int code = lookUp(param, characteristicCodes, found))
        return m_readForCharCallback(false, std::nullopt, code, std::nullopt);
    found.peripheral->readValue(*found.characteristic);
}

void BLECentralCore::didUpdateValue(
    BluetoothPeripheral& peripheral, BluetoothCharacteristic& characteristic, const OptionalError& error)
{
    // A value that arrives once the connection has gone is dropped, without answering a waiting
    // read.
    if (!linked(peripheral))
        return;
    // Copies: an answer may start another operation of the same kind.
    auto read = m_readForCharCallback;
    // The event does not say whether a read or a notification caused it, so both completions
    // receive it. A page using both sees each value twice.
    auto notify = m_setNotifyCallback;
    if (error) {
        if (read)
            read(false, std::nullopt, -1, passed(error));
        if (notify)
            notify(false, std::nullopt, -1, passed(error));
        return;
    }
    base::Value record = ble::characteristicRecord(characteristic);
    if (read)
        read(true, record, 0, std::nullopt);
    if (notify)
        notify(true, record, 0, std::nullopt);
    // Reads fill the cache as well as notifications; updates with an error returned above and do
    // not.
    recordNotifyData(peripheral, characteristic);
}

void BLECentralCore::recordNotifyData(
    BluetoothPeripheral& peripheral, const BluetoothCharacteristic& characteristic)
{
    // The cache holds one entry per peripheral: the UUIDs of the service and characteristic that
    // updated first, and a list of values as hex text. Values of the peripheral's other
    // characteristics join the same list without changing those UUIDs.
    const std::string& uuid = peripheral.identifier();
    if (uuid.empty())
        return;
    const auto& value = characteristic.value();
    auto entry = m_notifyPeripheralInfo.find(uuid);
    if (entry != m_notifyPeripheralInfo.end() && entry->is_object() && !entry->empty()) {
        // An entry whose first update carried no value starts its list with the next value.
        if (value) {
            // operator[] adds a null value when the key is absent, and the test below then turns
            // it into a list.
            auto& data = (*entry)["data"];
            if (!data.is_array())
                data = base::Value::array();
            data.push_back(ble::hexStringFromData(*value));
            // Bounded: a peripheral that notifies for hours must not grow the cache without end.
            if (data.size() > simpleNotifyCap)
                data.erase(
                    data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() - simpleNotifyCap));
        }
        return;
    }
    base::Value fresh = base::Value::object();
    if (auto service = characteristic.service(); service && !service->uuid().empty())
        fresh["serviceUUID"] = service->uuid();
    fresh["characterUUID"] = characteristic.uuid();
    // Without a value the entry is still made, but has no "data" key until a later update brings
    // one.
    if (value)
        fresh["data"] = base::Value::array({ ble::hexStringFromData(*value) });
    m_notifyPeripheralInfo[uuid] = std::move(fresh);
}

void BLECentralCore::clearAllSimpleNotifyData()
{
    // Reset to an empty dictionary rather than null, so simpleNotifyData always gives a
    // dictionary.
    m_notifyPeripheralInfo = base::Value::object();
}

void BLECentralCore::readValueForDescriptor(const base::Value& param, RecordCallback callback)
{
    // Kept apart from the characteristic's completion, so reads of both kinds can be pending at
    // once. The answer comes through the descriptor overload of didUpdateValue.
    m_readForDescCallback = std::move(callback);
    Lookup found;
    if (int code = lookUp(param, readDescriptorCodes, found))
        return m_readForDescCallback(false, std::nullopt, code, std::nullopt);
    found.peripheral->readValue(*found.descriptor);
}

void BLECentralCore::didUpdateValue(
    BluetoothPeripheral&, BluetoothDescriptor& descriptor, const OptionalError& error)
{
    if (!m_readForDescCallback)
        return;
    // Unlike the characteristic overload, this one does not test the connection and answers even
    // after it has ended.
    if (descriptor.uuid().empty() || error)
        return m_readForDescCallback(false, std::nullopt, -1, passed(error));
    m_readForDescCallback(true, ble::descriptorRecord(descriptor), 0, std::nullopt);
}

void BLECentralCore::writeValueForCharacteristic(const base::Value& param, RecordCallback callback)
{
    m_writeForCharCallback = std::move(callback);
    Lookup found;
    if (int code = lookUp(param, writeCharacteristicCodes, found))
        return m_writeForCharCallback(false, std::nullopt, code, std::nullopt);
    // Text that is not hex is only logged: the completion is not called, so the page gets no
    // answer to such a write.
    auto bytes = ble::dataFormHexString(found.value);
    if (!bytes) {
        base::Log::line("VLBle: writeValueForCharacteristic: \"" + found.value
            + "\" is not hex text (pairs of 0-9, A-F); nothing written");
        return;
    }
    // A given type decides alone: "response" asks for a confirmed write, and any other text for
    // one without response. With no type given, the write is unconfirmed only if
    // WriteWithoutResponse is the characteristic's sole property; combined with Read, for example,
    // it stays confirmed.
    std::string writeType = stringValueForKey(param, "writeType", "");
    device::WriteType type = device::WriteType::WithResponse;
    if (!writeType.empty())
        type = writeType == "response" ? device::WriteType::WithResponse : device::WriteType::WithoutResponse;
    else if (found.characteristic->properties() == device::CharacteristicProperty::WriteWithoutResponse)
        type = device::WriteType::WithoutResponse;
    found.peripheral->writeValue(*bytes, *found.characteristic, type);
}

void BLECentralCore::didWriteValue(
    BluetoothPeripheral&, BluetoothCharacteristic& characteristic, const OptionalError& error)
{
    if (!m_writeForCharCallback)
        return;
    // Only the error decides here; a success gives the characteristic's record.
    if (error)
        return m_writeForCharCallback(false, std::nullopt, -1, passed(error));
    m_writeForCharCallback(true, ble::characteristicRecord(characteristic), 0, std::nullopt);
}

void BLECentralCore::writeValueForDescriptor(const base::Value& param, RecordCallback callback)
{
    // In this class the completion is called only for refusals; a write that is sent gets no
    // further answer through it.
    m_writeForDescCallback = std::move(callback);
    Lookup found;
    if (int code = lookUp(param, writeDescriptorCodes, found))
        return m_writeForDescCallback(false, std::nullopt, code, std::nullopt);
    // A descriptor's value is Base64 text, while a characteristic's is hex. Text that does not
    // decode is logged and left unanswered.
    auto bytes = dataFromBase64String(found.value);
    if (!bytes) {
        base::Log::line(
            "VLBle: writeValueForDescriptor: \"" + found.value + "\" is not Base64 text; nothing written");
        return;
    }
    found.peripheral->writeValue(*bytes, *found.descriptor);
}

void BLECentralCore::shutDown()
{
    if (m_central) {
        // Connections end with the module: a page that is gone cannot disconnect them anymore.
        for (const auto& [uuid, peripheral] : m_allPeripheral) {
            // Every state but Disconnected is cancelled, so a connection still being made does not
            // complete after the page is gone.
            if (peripheral->state() != PeripheralState::Disconnected)
                m_central->cancelConnection(peripheral);
        }
        m_central->stopScan();
        // The delegate is detached before the release, because the central may live on elsewhere
        // and would otherwise go on reporting here. With m_central null, a later initManager makes
        // a new one.
        m_central->setDelegate({});
        m_central.reset();
    }
    // Must come before the maps are cleared, as the loop needs the found peripherals to detach
    // this object from them.
    for (const auto& [uuid, peripheral] : m_allPeripheral)
        peripheral->setDelegate({});
    cleanStoredPeripheral();
    clearAllSimpleNotifyData();
}
