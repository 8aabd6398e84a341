/*
 * Simulates a Bluetooth radio and its peripherals: a JSON fixture is parsed into one shared World,
 * and the centrals and peripherals handed to the program act on that World instead of on hardware.
 * Requests and test-side changes queue their outcome on the main run loop, so delegates hear of it
 * on a later turn and not from inside the call that caused it. The World refers weakly to the
 * centrals, a central owns its peripheral objects, and both share ownership of the World. Because
 * the fixture can be replaced between turns, queued work looks its fixture entry up again when it
 * runs. A peripheral comes from a scan or a retrieval, must then be connected, and needs its
 * services and characteristics discovered before values can be exchanged.
 */
#include "platform/device/SimulatedBluetooth.h"

#include "platform/base/ASCII.h"

#include "platform/base/RunLoop.h"

#include <algorithm>
#include <functional>
#include <map>

namespace device {

namespace {

    constexpr const char* errorDomain = "device.bluetooth";

    // Callers pair a code with a text, for example 6 for a peripheral that is not connected and 7
    // for a link that was lost. The domain is shared by all of them, and the last field starts as
    // an empty object.
    BluetoothError makeError(int64_t code, std::string description)
    {
        return BluetoothError { code, errorDomain, std::move(description), base::Value::object() };
    }

    struct DescriptorEntry {
        std::string uuid;
        DescriptorValue value;
    };

    struct CharacteristicEntry {
        std::string uuid;
        uint32_t properties = 0;
        // No value is different from an empty one: without a "value" key this stays unset, and a
        // read then hands the unset value to the characteristic object.
        std::optional<std::vector<uint8_t>> value;
        // Makes reads of this characteristic fail with error 2; writeError does the same for
        // writes with error 3. Neither stops pushValue from changing the value.
        bool readError = false;
        bool writeError = false;
        std::vector<DescriptorEntry> descriptors;
    };

    struct ServiceEntry {
        std::string uuid;
        std::vector<CharacteristicEntry> characteristics;
    };

    // One device of the fixture. Central and peripheral objects do not keep pointers to it across
    // turns; they find it again by identifier.
    struct PeripheralEntry {
        std::string identifier;
        std::optional<std::string> name;
        std::optional<int> rssi;
        // False makes an attempt fail with didFailToConnect, whereas inReach false leaves the
        // attempt pending without a report.
        bool connectable = true;
        bool inReach = true;
        // What a scan delivers and what scan filters are matched against. It is independent of the
        // services list below, so a peripheral can offer a service that it does not advertise.
        Advertisement advertisement;
        std::vector<ServiceEntry> services;
        // Steps that start anew with each connection; see runScript for their form.
        base::Value script = base::Value::array();
    };

    // A value of another type counts as absent, so a caller that requires the text has to reject
    // the missing result itself.
    std::optional<std::string> textOf(const base::Value& json, const char* key)
    {
        auto found = json.find(key);
        if (found == json.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    }

    // Only a real boolean overrides the fallback: "connectable": "no" is a text and therefore
    // still yields true.
    bool flagOf(const base::Value& json, const char* key, bool fallback)
    {
        auto found = json.find(key);
        return found != json.end() && found->is_boolean() ? found->get<bool>() : fallback;
    }

    // Each parser answers false with a message for a malformed entry.
    struct FixtureReader {
        // Stays empty until the first failure, which ends the whole parse. The nested parsers rely
        // on that to tell whether an inner call has already left a message.
        std::string error;

        bool fail(std::string message)
        {
            error = std::move(message);
            return false;
        }
        // Stores the canonical form, which is what lets every later lookup compare UUIDs as plain
        // strings. Callers that receive a UUID from outside have to canonicalise it before they
        // compare.
        bool uuid(const base::Value& json, std::string& out, const std::string& where)
        {
            auto text = textOf(json, "uuid");
            auto canonical = text ? canonicalBluetoothUUID(*text) : std::nullopt;
            if (!canonical)
                return fail(where + ": \"uuid\" is not a UUID text");
            out = *canonical;
            return true;
        }
        // An absent or null key succeeds and leaves `out` as it was; a value of another type or a
        // malformed hex text fails. The caller can therefore tell "not given" from "given but
        // empty".
        bool hex(const base::Value& json, const char* key, std::optional<std::vector<uint8_t>>& out,
            const std::string& where)
        {
            auto found = json.find(key);
            if (found == json.end() || found->is_null())
                return true;
            auto bytes = found->is_string() ? bytesFromHex(found->get<std::string>()) : std::nullopt;
            if (!bytes)
                return fail(where + ": \"" + key + "\" is not a hex text");
            out = std::move(*bytes);
            return true;
        }
        bool descriptor(const base::Value& json, DescriptorEntry& out, const std::string& where)
        {
            // Two failures meet here. A non-object stops the condition before uuid() runs, so the
            // error is still empty and a message is added; when uuid() itself failed, its more
            // precise message is kept.
            if (!json.is_object() || !uuid(json, out.uuid, where))
                return error.empty() ? fail(where + " is not an object") : false;
            // Without a value the entry keeps the default DescriptorValue. Otherwise the JSON type
            // picks the kind: 2 becomes Number, "abc" becomes Text, and {"data": "01ff"} becomes
            // Data with the bytes 1 and 255.
            auto value = json.find("value");
            if (value == json.end() || value->is_null())
                return true;
            if (value->is_number()) {
                out.value.kind = DescriptorValue::Kind::Number;
                out.value.number = value->get<double>();
            } else if (value->is_string()) {
                out.value.kind = DescriptorValue::Kind::Text;
                out.value.text = value->get<std::string>();
            } else if (value->is_object()) {
                std::optional<std::vector<uint8_t>> data;
                if (!hex(*value, "data", data, where + " value"))
                    return false;
                out.value.kind = DescriptorValue::Kind::Data;
                // An object without "data" is accepted and gives Data with no bytes.
                out.value.data = data.value_or(std::vector<uint8_t> {});
            } else {
                return fail(where + ": \"value\" is neither a number, a text nor {\"data\": hex}");
            }
            return true;
        }
        bool characteristic(const base::Value& json, CharacteristicEntry& out, const std::string& where)
        {
            if (!json.is_object())
                return fail(where + " is not an object");
            if (!uuid(json, out.uuid, where))
                return false;
            auto properties = json.find("properties");
            if (properties != json.end()) {
                // A negative or fractional number is not unsigned and is refused. The value is a
                // bit set that setNotifyValue later tests for the Notify and Indicate flags.
                if (!properties->is_number_unsigned())
                    return fail(where + ": \"properties\" is not a flag number");
                out.properties = properties->get<uint32_t>();
            }
            if (!hex(json, "value", out.value, where))
                return false;
            out.readError = flagOf(json, "readError", false);
            out.writeError = flagOf(json, "writeError", false);
            auto descriptors = json.value("descriptors", base::Value::array());
            for (size_t i = 0; i < descriptors.size(); ++i) {
                DescriptorEntry entry;
                // The index goes into the location text, so a nested failure reads like
                // "peripheral 0 service 1 characteristic 2 descriptor 0: ...".
                if (!descriptor(descriptors[i], entry, where + " descriptor " + std::to_string(i)))
                    return false;
                out.descriptors.push_back(std::move(entry));
            }
            return true;
        }
        bool peripheral(const base::Value& json, PeripheralEntry& out, const std::string& where)
        {
            if (!json.is_object())
                return fail(where + " is not an object");
            auto identifier = textOf(json, "identifier");
            // Stricter than for services: the identifier needs the full 8-4-4-4-12 form. The check
            // also has to come before the canonical form is dereferenced below, which assumes that
            // the conversion succeeds.
            if (!identifier || !isIdentifierUUID(*identifier))
                return fail(where + ": \"identifier\" is not an 8-4-4-4-12 UUID text");
            out.identifier = *canonicalBluetoothUUID(*identifier);
            // The name and the RSSI are optional, and a value of the wrong type is dropped without
            // failing the load.
            out.name = textOf(json, "name");
            if (auto rssi = json.find("rssi"); rssi != json.end() && rssi->is_number_integer())
                out.rssi = rssi->get<int>();
            out.connectable = flagOf(json, "connectable", true);
            out.inReach = flagOf(json, "inReach", true);
            auto advertisement = json.value("advertisement", base::Value::object());
            if (!advertisement.is_object())
                return fail(where + ": \"advertisement\" is not an object");
            out.advertisement.localName = textOf(advertisement, "localName");
            if (!hex(advertisement, "manufacturerData", out.advertisement.manufacturerData,
                    where + " advertisement"))
                return false;
            for (const auto& service : advertisement.value("serviceUUIDs", base::Value::array())) {
                auto canonical
                    = service.is_string() ? canonicalBluetoothUUID(service.get<std::string>()) : std::nullopt;
                if (!canonical)
                    return fail(where + ": an advertised service is not a UUID text");
                out.advertisement.serviceUUIDs.push_back(*canonical);
            }
            auto services = json.value("services", base::Value::array());
            for (size_t s = 0; s < services.size(); ++s) {
                ServiceEntry service;
                std::string at = where + " service " + std::to_string(s);
                // As for descriptors, an empty error means that the entry was not an object and
                // has no message yet.
                if (!services[s].is_object() || !uuid(services[s], service.uuid, at))
                    return error.empty() ? fail(at + " is not an object") : false;
                auto characteristics = services[s].value("characteristics", base::Value::array());
                for (size_t c = 0; c < characteristics.size(); ++c) {
                    CharacteristicEntry characteristic;
                    if (!this->characteristic(
                            characteristics[c], characteristic, at + " characteristic " + std::to_string(c)))
                        return false;
                    service.characteristics.push_back(std::move(characteristic));
                }
                out.services.push_back(std::move(service));
            }
            auto script = json.value("script", base::Value::array());
            // Only the outer shape is checked at load. The single steps are examined when a
            // connection runs them, and unusable ones are skipped there.
            if (!script.is_array())
                return fail(where + ": \"script\" is not an array");
            out.script = std::move(script);
            return true;
        }
    };

    // Declared ahead because World keeps weak pointers to centrals, while the bodies of
    // SimulatedCentral need the complete World.
    class SimulatedCentral;

} // namespace

// The state that the simulator and its centrals and peripherals have in common. Test-side setters
// change it and then tell the live centrals; the objects read it when their queued events run.
struct SimulatedBluetooth::World {
    BluetoothState state = BluetoothState::PoweredOn;
    BluetoothAuthorization authorization = BluetoothAuthorization::Authorized;
    std::vector<PeripheralEntry> peripherals;
    // Weak, so being listed here does not keep a central alive once its user releases it.
    std::vector<std::weak_ptr<SimulatedCentral>> centrals;
    std::vector<Write> writes;
    std::vector<Scan> scans;

    // Compares the exact text, so the identifier must already be in the stored canonical form. If
    // two entries share an identifier the first is used. The pointer leads into the vector and is
    // void once the peripherals are replaced or cleared.
    PeripheralEntry* find(std::string_view identifier)
    {
        for (auto& entry : peripherals) {
            if (entry.identifier == identifier)
                return &entry;
        }
        return nullptr;
    }
    // Drops the expired centrals first, then returns strong pointers. The caller thus works on its
    // own list, and no central in it can disappear during a loop over it.
    std::vector<std::shared_ptr<SimulatedCentral>> liveCentrals()
    {
        std::erase_if(centrals, [](const auto& central) { return central.expired(); });
        std::vector<std::shared_ptr<SimulatedCentral>> live;
        for (const auto& central : centrals)
            live.push_back(central.lock());
        return live;
    }
};

namespace {

    using World = SimulatedBluetooth::World;

    const ServiceEntry* findService(const PeripheralEntry& entry, std::string_view uuid)
    {
        for (const auto& service : entry.services) {
            if (service.uuid == uuid)
                return &service;
        }
        return nullptr;
    }

    // A service with the right UUID but without the characteristic does not end the search, so a
    // second service of the same UUID is searched too.
    CharacteristicEntry* findCharacteristic(
        PeripheralEntry& entry, std::string_view service, std::string_view uuid)
    {
        for (auto& candidate : entry.services) {
            if (candidate.uuid != service)
                continue;
            for (auto& characteristic : candidate.characteristics) {
                if (characteristic.uuid == uuid)
                    return &characteristic;
            }
        }
        return nullptr;
    }

    // A peripheral as one central sees it. Connection state, discovered objects and notification
    // switches belong to this object, while values, descriptors and errors come from the World;
    // two centrals can thus hold different states for the same device.
    class SimulatedPeripheral final : public BluetoothPeripheral,
                                      public std::enable_shared_from_this<SimulatedPeripheral> {
    public:
        SimulatedPeripheral(
            std::string identifier, std::weak_ptr<SimulatedCentral> central, std::shared_ptr<World> world)
            : BluetoothPeripheral(std::move(identifier))
            , m_central(std::move(central))
            , m_world(std::move(world))
        {
        }
        // The queued calls are registered with this object as their owner and are withdrawn
        // together with it.
        ~SimulatedPeripheral() override { base::RunLoop::main().cancelDelayedCalls(this); }

        void setState(PeripheralState state) { m_state = state; }
        // Copies name and RSSI as of now. Later changes in the World do not show here until the
        // next discovery or, for the RSSI, a successful readRSSI.
        void refresh(const PeripheralEntry& entry)
        {
            m_name = entry.name;
            m_rssi = entry.rssi;
        }
        // A link ended: the GATT objects are no longer valid and the connection's script stops.
        void linkEnded()
        {
            // Emptying the service list is what invalidates the objects a user still holds: own()
            // and ownService() no longer find them, so requests made with them come to nothing.
            m_state = PeripheralState::Disconnected;
            m_services.clear();
            // Cancels just the calls with the "script" key. Delegate events are queued without
            // that key by default and stay due, so a report already under way is not lost with the
            // script.
            base::RunLoop::main().cancelDelayedCalls(this, "script");
        }
        void runScript(const PeripheralEntry& entry);
        // A notification of the world's new value, when notifications of it are on here.
        void notify(
            std::string_view service, std::string_view characteristic, const std::vector<uint8_t>& bytes);

        void discoverServices(const std::vector<std::string>& serviceUUIDs) override;
        void discoverCharacteristics(BluetoothService& service) override;
        void discoverDescriptors(BluetoothCharacteristic& characteristic) override;
        void readValue(BluetoothCharacteristic& characteristic) override;
        void readValue(BluetoothDescriptor& descriptor) override;
        void writeValue(const std::vector<uint8_t>& bytes, BluetoothCharacteristic& characteristic,
            WriteType type) override;
        void writeValue(const std::vector<uint8_t>& bytes, BluetoothDescriptor& descriptor) override;
        void setNotifyValue(bool enabled, BluetoothCharacteristic& characteristic) override;
        void readRSSI() override;

    private:
        // Looked up anew at each use, and null once the fixture has no such peripheral. The queued
        // events call it when they run instead of capturing its result.
        PeripheralEntry* entry() { return m_world->find(m_identifier); }
        // Runs `event` on a later turn with the delegate of that moment, while this object lives.
        void later(std::function<void(SimulatedPeripheral&, BluetoothPeripheralDelegate&)> event,
            double delay = 0, std::string key = {})
        {
            // The event holds a weak pointer, so a queued call does not prolong this object's
            // life. While the event runs, the locked pointer keeps the object alive even if the
            // delegate releases its own reference. Without a delegate at that moment the whole
            // event is skipped, including any change it would make to the object.
            base::RunLoop::main().performAfter(
                delay,
                [weak = weak_from_this(), event = std::move(event)] {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    if (auto delegate = self->delegate())
                        event(*self, *delegate);
                },
                this, base::RunLoopMode::Default, std::move(key));
        }
        OptionalError notConnected() const
        {
            if (m_state == PeripheralState::Connected)
                return std::nullopt;
            return makeError(6, "the peripheral is not connected");
        }
        // The characteristic object when it belongs to this peripheral's discovered tree.
        std::shared_ptr<BluetoothCharacteristic> own(const BluetoothCharacteristic& characteristic) const
        {
            // Both levels are matched by address and not by UUID, so an object left from an ended
            // connection is refused even when a new one with the same UUID exists. The shared
            // pointer returned lets a queued event keep the object.
            auto service = characteristic.service();
            if (!service || !ownService(*service))
                return nullptr;
            for (const auto& candidate : service->characteristics()) {
                if (candidate.get() == &characteristic)
                    return candidate;
            }
            return nullptr;
        }
        // The world's side of the characteristic, none once the fixture no longer has it.
        CharacteristicEntry* entryOf(const BluetoothCharacteristic& characteristic)
        {
            auto service = characteristic.service();
            return service && entry() ? findCharacteristic(*entry(), service->uuid(), characteristic.uuid())
                                      : nullptr;
        }
        std::shared_ptr<BluetoothService> ownService(const BluetoothService& service) const
        {
            for (const auto& candidate : m_services) {
                if (candidate.get() == &service)
                    return candidate;
            }
            return nullptr;
        }

        std::weak_ptr<SimulatedCentral> m_central;
        std::shared_ptr<World> m_world;
    };

    // One user of the radio. It keeps a single peripheral object per identifier, and its
    // connection methods set the transitional state at once and finish on a later turn, where they
    // check that this state still holds.
    class SimulatedCentral final : public BluetoothCentral,
                                   public std::enable_shared_from_this<SimulatedCentral> {
    public:
        explicit SimulatedCentral(std::shared_ptr<World> world)
            : m_world(std::move(world))
        {
        }
        ~SimulatedCentral() override
        {
            base::RunLoop::main().cancelDelayedCalls(this);
            // Releasing a central ends its links (objects handed out may outlive it).
            for (const auto& [identifier, peripheral] : m_peripherals)
                peripheral->linkEnded();
        }

        // The first state report, as a new central makes it.
        void start()
        {
            // m_state is copied inside the event, so state() answers Unknown until the delegate is
            // being told. This must not move into the constructor, because weak_from_this() works
            // only once a shared pointer owns the central.
            later([](SimulatedCentral& self, BluetoothCentralDelegate& delegate) {
                self.m_state = self.m_world->state;
                delegate.centralDidUpdateState(self);
            });
        }

        BluetoothState state() const override { return m_state; }
        bool isScanning() const override { return m_scanning; }

        void scanForPeripherals(
            const std::vector<std::string>& serviceUUIDs, const ScanOptions& options) override
        {
            // The request is logged as given, before any conversion, and the options go no further
            // than this log. A new scan replaces the filter of the one before.
            m_world->scans.push_back({ serviceUUIDs, options });
            m_scanning = true;
            m_filter.clear();
            for (const auto& uuid : serviceUUIDs) {
                if (auto canonical = canonicalBluetoothUUID(uuid))
                    m_filter.push_back(*canonical);
            }
            for (const auto& entry : m_world->peripherals)
                advertise(entry.identifier);
        }
        void stopScan() override { m_scanning = false; }

        // A discovery of the peripheral, when this central scans for it and the radio is on.
        void advertise(const std::string& identifier)
        {
            // These conditions are tested when the discovery is queued, and the scan and the entry
            // again when it runs. A stopScan() in between therefore suppresses it, and so does
            // switching the radio off, because stateChanged() clears m_scanning.
            const PeripheralEntry* entry = m_world->find(identifier);
            if (!m_scanning || !entry || m_world->state != BluetoothState::PoweredOn
                || !matchesFilter(*entry))
                return;
            // Captures the identifier and not the entry, since a load or a reset may replace the
            // entries before this runs.
            later([identifier](SimulatedCentral& self, BluetoothCentralDelegate& delegate) {
                const PeripheralEntry* current = self.m_world->find(identifier);
                if (!self.m_scanning || !current)
                    return;
                auto peripheral = self.peripheralFor(*current);
                peripheral->refresh(*current);
                delegate.didDiscoverPeripheral(self, peripheral, current->advertisement, current->rssi);
            });
        }

        void connect(const std::shared_ptr<BluetoothPeripheral>& peripheral, bool) override
        {
            // A second call while the first is pending queues a second event, but that one finds
            // the state no longer Connecting once the first has succeeded or failed, so didConnect
            // is not reported twice.
            auto own = ownPeripheral(peripheral);
            if (!own || own->state() == PeripheralState::Connected)
                return;
            own->setState(PeripheralState::Connecting);
            later([own](SimulatedCentral& self, BluetoothCentralDelegate& delegate) {
                PeripheralEntry* entry = self.m_world->find(own->identifier());
                // Anything else than Connecting means that a cancel or a lost link came first, and
                // that path makes its own report.
                if (own->state() != PeripheralState::Connecting)
                    return;
                if (!entry || !entry->connectable || self.m_world->state != BluetoothState::PoweredOn) {
                    own->setState(PeripheralState::Disconnected);
                    delegate.didFailToConnect(self, own, makeError(10, "the connection failed"));
                    return;
                }
                if (!entry->inReach)
                    return; // stays connecting: an attempt has no time limit
                // The state has to be Connected before the delegate is called, since a delegate
                // that starts discovery from didConnect would otherwise get error 6. The script's
                // steps are merely queued here and run after didConnect.
                own->setState(PeripheralState::Connected);
                own->runScript(*entry);
                delegate.didConnect(self, own);
            });
        }
        void cancelConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral) override
        {
            auto own = ownPeripheral(peripheral);
            if (!own || own->state() == PeripheralState::Disconnected)
                return;
            own->setState(PeripheralState::Disconnecting);
            later([own](SimulatedCentral& self, BluetoothCentralDelegate& delegate) {
                // If the link was lost in the meantime, linkLost has already ended and reported
                // it. Whichever event runs first makes the one didDisconnect, with no error for a
                // requested end and error 7 for a lost link.
                if (own->state() != PeripheralState::Disconnecting)
                    return;
                own->linkEnded();
                delegate.didDisconnect(self, own, std::nullopt);
            });
        }
        // The link to the peripheral is lost (it went out of reach, the radio went off).
        void linkLost(const std::string& identifier)
        {
            // Covers attempts that are still connecting as well as finished connections. A central
            // that never met this peripheral, or has no link to it, ignores the call.
            auto found = m_peripherals.find(identifier);
            if (found == m_peripherals.end() || found->second->state() == PeripheralState::Disconnected)
                return;
            auto own = found->second;
            later([own](SimulatedCentral& self, BluetoothCentralDelegate& delegate) {
                // Checked again because several causes can be queued together, for example a
                // scripted disconnect and the radio going off. The first event ends the link and
                // the others find it Disconnected.
                if (own->state() == PeripheralState::Disconnected)
                    return;
                own->linkEnded();
                delegate.didDisconnect(self, own, makeError(7, "the peripheral disconnected"));
            });
        }
        void stateChanged()
        {
            if (m_world->state != BluetoothState::PoweredOn) {
                m_scanning = false;
                // linkLost only queues work, so the map does not change during this loop. The link
                // ends are queued ahead of the state report below.
                for (const auto& [identifier, peripheral] : m_peripherals)
                    linkLost(identifier);
            }
            later([](SimulatedCentral& self, BluetoothCentralDelegate& delegate) {
                self.m_state = self.m_world->state;
                delegate.centralDidUpdateState(self);
            });
        }

        // Identifiers that are malformed or not in the fixture are left out, so the result can be
        // shorter than the request. Asking twice for one identifier returns the same object twice.
        std::vector<std::shared_ptr<BluetoothPeripheral>> retrievePeripherals(
            const std::vector<std::string>& identifiers) override
        {
            std::vector<std::shared_ptr<BluetoothPeripheral>> found;
            for (const auto& identifier : identifiers) {
                auto canonical
                    = isIdentifierUUID(identifier) ? canonicalBluetoothUUID(identifier) : std::nullopt;
                if (const PeripheralEntry* entry = canonical ? m_world->find(*canonical) : nullptr)
                    found.push_back(peripheralFor(*entry));
            }
            return found;
        }
        std::vector<std::shared_ptr<BluetoothPeripheral>> retrieveConnectedPeripherals(
            const std::vector<std::string>& serviceUUIDs) override;

        // Null while the peripheral is still connecting or already disconnecting. Both the
        // connection count and pushValue go by this.
        std::shared_ptr<SimulatedPeripheral> connected(const std::string& identifier) const
        {
            auto found = m_peripherals.find(identifier);
            if (found == m_peripherals.end() || found->second->state() != PeripheralState::Connected)
                return nullptr;
            return found->second;
        }

    private:
        bool matchesFilter(const PeripheralEntry& entry) const
        {
            if (m_filter.empty())
                return true;
            const auto& offered = entry.advertisement.serviceUUIDs;
            // One common UUID is enough: a filter of A and B accepts a peripheral that advertises
            // B and C. An empty filter accepts all.
            return std::any_of(m_filter.begin(), m_filter.end(), [&](const auto& uuid) {
                return std::find(offered.begin(), offered.end(), uuid) != offered.end();
            });
        }
        std::shared_ptr<SimulatedPeripheral> peripheralFor(const PeripheralEntry& entry)
        {
            // The subscript adds an empty slot for a new identifier and the lines below fill it.
            // Returning the same object for the same identifier is essential, because
            // ownPeripheral compares addresses and the connection state lives in the object.
            auto& slot = m_peripherals[entry.identifier];
            if (!slot) {
                slot = std::make_shared<SimulatedPeripheral>(entry.identifier, weak_from_this(), m_world);
                slot->refresh(entry);
            }
            return slot;
        }
        std::shared_ptr<SimulatedPeripheral> ownPeripheral(
            const std::shared_ptr<BluetoothPeripheral>& peripheral) const
        {
            if (!peripheral)
                return nullptr;
            auto found = m_peripherals.find(peripheral->identifier());
            // An object from another central is refused even when the identifiers match, as each
            // central creates its own.
            return found != m_peripherals.end() && found->second == peripheral ? found->second : nullptr;
        }
        void later(std::function<void(SimulatedCentral&, BluetoothCentralDelegate&)> event)
        {
            base::RunLoop::main().performAfter(
                0,
                [weak = weak_from_this(), event = std::move(event)] {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    if (auto delegate = self->delegate())
                        event(*self, *delegate);
                },
                this);
        }

        friend class SimulatedPeripheral;
        std::shared_ptr<World> m_world;
        BluetoothState m_state = BluetoothState::Unknown;
        bool m_scanning = false;
        std::vector<std::string> m_filter;
        std::map<std::string, std::shared_ptr<SimulatedPeripheral>> m_peripherals;
    };

    // Counts centrals, not requests: each central adds at most one, and only for a finished
    // connection.
    size_t connectionsTo(World& world, const std::string& identifier)
    {
        size_t count = 0;
        for (const auto& central : world.liveCentrals())
            count += central->connected(identifier) ? 1 : 0;
        return count;
    }

    // Defined down here because it needs connectionsTo, which in turn needs the complete class. A
    // connection by any live central counts, so an object returned here may itself be Disconnected
    // until this central connects it.
    std::vector<std::shared_ptr<BluetoothPeripheral>> SimulatedCentral::retrieveConnectedPeripherals(
        const std::vector<std::string>& serviceUUIDs)
    {
        std::vector<std::shared_ptr<BluetoothPeripheral>> found;
        for (const auto& entry : m_world->peripherals) {
            if (connectionsTo(*m_world, entry.identifier) == 0)
                continue;
            // An empty list matches nothing here, unlike an empty scan filter. The test uses the
            // services the peripheral has and not those it advertises.
            bool offers = std::any_of(serviceUUIDs.begin(), serviceUUIDs.end(), [&](const std::string& uuid) {
                auto canonical = canonicalBluetoothUUID(uuid);
                return canonical && findService(entry, *canonical);
            });
            if (offers)
                found.push_back(peripheralFor(entry));
        }
        return found;
    }

    // Queues all steps at once, each with its delay counted from the connection and not from the
    // step before: "after" values of 1 and 3 fire 2 apart. A step with a true "disconnect" flag
    // has its "notify" ignored, and a step that cannot be used is skipped.
    void SimulatedPeripheral::runScript(const PeripheralEntry& entry)
    {
        for (const auto& step : entry.script) {
            if (!step.is_object())
                continue;
            double after = step.value("after", 0.0);
            if (flagOf(step, "disconnect", false)) {
                // Breaks the link for all centrals connected to this peripheral, not just for the
                // one whose connection runs the script. It captures the World and not this object,
                // so cancelling the "script" calls is what stops it after the link has ended.
                base::RunLoop::main().performAfter(
                    after,
                    [world = m_world, identifier = m_identifier] {
                        for (const auto& central : world->liveCentrals())
                            central->linkLost(identifier);
                    },
                    this, base::RunLoopMode::Default, "script");
            } else if (auto notify = step.find("notify"); notify != step.end() && notify->is_object()) {
                auto service = canonicalBluetoothUUID(notify->value("service", ""));
                auto characteristic = canonicalBluetoothUUID(notify->value("characteristic", ""));
                auto bytes = bytesFromHex(notify->value("value", ""));
                if (!service || !characteristic || !bytes)
                    continue;
                // Reaches just this object and leaves the World's stored value as it is, whereas
                // pushValue changes that value and informs every connected central.
                base::RunLoop::main().performAfter(
                    after,
                    [weak = weak_from_this(), service = *service, characteristic = *characteristic,
                        bytes = *bytes] {
                        if (auto self = weak.lock())
                            self->notify(service, characteristic, bytes);
                    },
                    this, base::RunLoopMode::Default, "script");
            }
        }
    }

    // Nothing is queued for a characteristic that has not been discovered on this connection or
    // whose notifications are off; the value is not kept for a later subscription.
    void SimulatedPeripheral::notify(
        std::string_view service, std::string_view characteristic, const std::vector<uint8_t>& bytes)
    {
        if (m_state != PeripheralState::Connected)
            return;
        for (const auto& candidate : m_services) {
            if (candidate->uuid() != service)
                continue;
            for (const auto& object : candidate->characteristics()) {
                if (object->uuid() != characteristic || !object->isNotifying())
                    continue;
                // Each event carries its own copy of the bytes. When 01 and 02 are pushed in a
                // row, each delegate call sees the object set to its own value, although the World
                // already holds 02.
                later([object, bytes](SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
                    object->setValue(bytes);
                    delegate.didUpdateValue(self, *object, std::nullopt);
                });
            }
        }
    }

    void SimulatedPeripheral::discoverServices(const std::vector<std::string>& serviceUUIDs)
    {
        if (auto error = notConnected()) {
            // Even an immediate refusal goes through the queue, so that a delegate is not called
            // back from inside its own request.
            later([error](SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
                delegate.didDiscoverServices(self, error);
            });
            return;
        }
        std::vector<std::string> wanted;
        for (const auto& uuid : serviceUUIDs) {
            if (auto canonical = canonicalBluetoothUUID(uuid))
                wanted.push_back(*canonical);
        }
        later([wanted](SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            const PeripheralEntry* entry = self.entry();
            // The link may have ended or the fixture changed since the request, so both are tested
            // again.
            if (!entry || self.m_state != PeripheralState::Connected)
                return delegate.didDiscoverServices(self, makeError(6, "the peripheral is not connected"));
            // Services found before stay (with what was discovered of them); new ones join in the
            // peripheral's order.
            std::vector<std::shared_ptr<BluetoothService>> services;
            for (const auto& service : entry->services) {
                auto existing = std::find_if(self.m_services.begin(), self.m_services.end(),
                    [&](const auto& object) { return object->uuid() == service.uuid; });
                bool asked
                    = wanted.empty() || std::find(wanted.begin(), wanted.end(), service.uuid) != wanted.end();
                // Reuse comes before the question whether the service was asked for. With B
                // already found, a fixture of A, B, C and a request for A, the result is A, B: A
                // is created, B is the old object and C stays undiscovered.
                if (existing != self.m_services.end())
                    services.push_back(*existing);
                else if (asked)
                    services.push_back(
                        std::make_shared<BluetoothService>(service.uuid, self.weak_from_this()));
            }
            self.m_services = std::move(services);
            delegate.didDiscoverServices(self, std::nullopt);
        });
    }

    void SimulatedPeripheral::discoverCharacteristics(BluetoothService& service)
    {
        auto object = ownService(service);
        later([object,
                  error = object ? notConnected() : makeError(1, "the service is not of this peripheral")](
                  SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            if (!object)
                return;
            // Finds the service in the fixture as it is now, so one removed by a new load gives
            // error 1 and not an outdated list.
            const ServiceEntry* entry = self.entry() ? findService(*self.entry(), object->uuid()) : nullptr;
            if (error || !entry)
                return delegate.didDiscoverCharacteristics(
                    self, *object, error ? error : makeError(1, "no such service"));
            std::vector<std::shared_ptr<BluetoothCharacteristic>> characteristics;
            for (const auto& characteristic : entry->characteristics) {
                auto existing
                    = std::find_if(object->characteristics().begin(), object->characteristics().end(),
                        [&](const auto& candidate) { return candidate->uuid() == characteristic.uuid; });
                // Known characteristics are reused, which keeps their notification switch, value
                // and descriptors, and keeps the pointers valid that own() compares.
                characteristics.push_back(existing != object->characteristics().end()
                        ? *existing
                        : std::make_shared<BluetoothCharacteristic>(
                            characteristic.uuid, characteristic.properties, object));
            }
            object->setCharacteristics(std::move(characteristics));
            delegate.didDiscoverCharacteristics(self, *object, std::nullopt);
        });
    }

    void SimulatedPeripheral::discoverDescriptors(BluetoothCharacteristic& characteristic)
    {
        auto object = own(characteristic);
        if (!object)
            return;
        later([object, error = notConnected()](
                  SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            CharacteristicEntry* entry = self.entryOf(*object);
            if (error || !entry)
                return delegate.didDiscoverDescriptors(
                    self, *object, error ? error : makeError(1, "no such characteristic"));
            // Unlike services and characteristics, descriptors are created afresh each time.
            // Objects from an earlier discovery are then no longer in the list, and reading
            // through them is ignored.
            std::vector<std::shared_ptr<BluetoothDescriptor>> descriptors;
            for (const auto& descriptor : entry->descriptors)
                descriptors.push_back(std::make_shared<BluetoothDescriptor>(descriptor.uuid, object));
            object->setDescriptors(std::move(descriptors));
            delegate.didDiscoverDescriptors(self, *object, std::nullopt);
        });
    }

    void SimulatedPeripheral::readValue(BluetoothCharacteristic& characteristic)
    {
        auto object = own(characteristic);
        if (!object)
            return;
        later([object, error = notConnected()](
                  SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            CharacteristicEntry* entry = self.entryOf(*object);
            // The order decides which error is reported: a missing connection at the time of the
            // call comes first, and a missing entry shares error 2 with a characteristic marked
            // readError.
            if (error || !entry || entry->readError)
                return delegate.didUpdateValue(
                    self, *object, error ? error : makeError(2, "reading is not permitted"));
            object->setValue(entry->value);
            delegate.didUpdateValue(self, *object, std::nullopt);
        });
    }

    void SimulatedPeripheral::readValue(BluetoothDescriptor& descriptor)
    {
        auto characteristic = descriptor.characteristic();
        auto object = characteristic ? own(*characteristic) : nullptr;
        if (!object)
            return;
        std::shared_ptr<BluetoothDescriptor> target;
        // Matched by address like the other objects; the shared pointer found here keeps the
        // descriptor alive until the event has run.
        for (const auto& candidate : object->descriptors()) {
            if (candidate.get() == &descriptor)
                target = candidate;
        }
        if (!target)
            return;
        later([object, target, error = notConnected()](
                  SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            CharacteristicEntry* entry = self.entryOf(*object);
            if (error || !entry)
                return delegate.didUpdateValue(
                    self, *target, error ? error : makeError(1, "no such descriptor"));
            // Values are matched by UUID, so with duplicate descriptors the last one's value
            // remains.
            for (const auto& candidate : entry->descriptors) {
                if (candidate.uuid == target->uuid())
                    target->setValue(candidate.value);
            }
            delegate.didUpdateValue(self, *target, std::nullopt);
        });
    }

    void SimulatedPeripheral::writeValue(
        const std::vector<uint8_t>& bytes, BluetoothCharacteristic& characteristic, WriteType type)
    {
        auto object = own(characteristic);
        if (!object || m_state != PeripheralState::Connected)
            return;
        // The write is logged at once and in call order, before its outcome is known, so a write
        // that later fails with error 3 is in the log too. The empty field is the descriptor's
        // place, and the World's value does not change.
        m_world->writes.push_back(
            { m_identifier, object->service()->uuid(), object->uuid(), {}, bytes, type });
        // This type ends with the log entry: the delegate hears neither of success nor of an
        // error.
        if (type == WriteType::WithoutResponse)
            return;
        later([object](SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            CharacteristicEntry* entry = self.entryOf(*object);
            OptionalError error;
            if (!entry || entry->writeError)
                error = makeError(3, "writing is not permitted");
            delegate.didWriteValue(self, *object, error);
        });
    }

    void SimulatedPeripheral::writeValue(const std::vector<uint8_t>& bytes, BluetoothDescriptor& descriptor)
    {
        auto characteristic = descriptor.characteristic();
        auto object = characteristic ? own(*characteristic) : nullptr;
        if (!object || m_state != PeripheralState::Connected)
            return;
        // The log entry names the descriptor, which sets it apart from a write to the
        // characteristic itself. The World's descriptor keeps its value.
        m_world->writes.push_back({ m_identifier, object->service()->uuid(), object->uuid(),
            descriptor.uuid(), bytes, WriteType::WithResponse });
    }

    void SimulatedPeripheral::setNotifyValue(bool enabled, BluetoothCharacteristic& characteristic)
    {
        auto object = own(characteristic);
        if (!object)
            return;
        later([object, enabled, error = notConnected()](
                  SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            // Either flag is enough. The test applies to switching off as well, so a
            // characteristic without both answers error 4 in either direction.
            bool canNotify
                = (object->properties() & (CharacteristicProperty::Notify | CharacteristicProperty::Indicate))
                != 0;
            if (error || !canNotify)
                return delegate.didUpdateNotificationState(
                    self, *object, error ? error : makeError(4, "the characteristic does not notify"));
            // Takes effect on the turn of the report, so a value pushed between the request and
            // this event does not reach a new subscriber.
            object->setNotifying(enabled);
            delegate.didUpdateNotificationState(self, *object, std::nullopt);
        });
    }

    void SimulatedPeripheral::readRSSI()
    {
        later([error = notConnected()](SimulatedPeripheral& self, BluetoothPeripheralDelegate& delegate) {
            const PeripheralEntry* entry = self.entry();
            // Without a known reading the delegate gets none, and the object keeps the last RSSI
            // it had.
            std::optional<int> rssi = entry && !error ? entry->rssi : std::nullopt;
            if (rssi)
                self.m_rssi = rssi;
            delegate.didReadRSSI(self, rssi, error);
        });
    }

} // namespace

// Takes two digits per byte without separators: "1f" gives 1 * 16 + 15 = 31. An odd length or a
// non-hex character voids the whole text, while an empty text gives an empty list and not a
// failure.
std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    // The cast keeps characters above 127 from arriving as negative numbers where char is signed.
    auto digit = [](char c) { return base::hexDigitValue(static_cast<unsigned char>(c)); };
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]);
        int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

namespace {

    // The array is taken by reference so that its length N is deduced from the table. Names must
    // match exactly, including upper and lower case.
    template <class Enum, size_t N>
    std::optional<Enum> valueNamed(std::string_view name, const std::pair<const char*, Enum> (&names)[N])
    {
        for (const auto& [text, value] : names) {
            if (name == text)
                return value;
        }
        return std::nullopt;
    }

} // namespace

// These are the spellings a fixture's "state" may use; load() rejects the fixture for any other
// text.
std::optional<BluetoothState> bluetoothStateNamed(std::string_view name)
{
    static const std::pair<const char*, BluetoothState> names[] = {
        { "unknown", BluetoothState::Unknown },
        { "resetting", BluetoothState::Resetting },
        { "unsupported", BluetoothState::Unsupported },
        { "unauthorized", BluetoothState::Unauthorized },
        { "poweredOff", BluetoothState::PoweredOff },
        { "poweredOn", BluetoothState::PoweredOn },
    };
    return valueNamed(name, names);
}

std::optional<BluetoothAuthorization> bluetoothAuthorizationNamed(std::string_view name)
{
    static const std::pair<const char*, BluetoothAuthorization> names[] = {
        { "notDetermined", BluetoothAuthorization::NotDetermined },
        { "restricted", BluetoothAuthorization::Restricted },
        { "denied", BluetoothAuthorization::Denied },
        { "authorized", BluetoothAuthorization::Authorized },
    };
    return valueNamed(name, names);
}

// The centrals and their peripherals share this World, so it outlives the simulator for as long as
// one of them exists.
SimulatedBluetooth::SimulatedBluetooth()
    : m_world(std::make_shared<World>())
{
}

SimulatedBluetooth::~SimulatedBluetooth() = default;

// Parses everything into locals first and touches the World only after the last check, so a
// refused fixture leaves the earlier one in force. The write and scan logs are kept in either
// case.
bool SimulatedBluetooth::load(const base::Value& fixture, std::string* error)
{
    // The caller may pass null for the error text if the result alone is enough.
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (!fixture.is_object())
        return fail("the Bluetooth fixture is not an object");
    // An absent state or authorization means the default and not the current value, so loading a
    // fixture without "state" switches a radio that was off back on.
    BluetoothState state = BluetoothState::PoweredOn;
    if (auto name = textOf(fixture, "state")) {
        auto named = bluetoothStateNamed(*name);
        if (!named)
            return fail("unknown Bluetooth state \"" + *name + "\"");
        state = *named;
    }
    BluetoothAuthorization authorization = BluetoothAuthorization::Authorized;
    if (auto name = textOf(fixture, "authorization")) {
        auto named = bluetoothAuthorizationNamed(*name);
        if (!named)
            return fail("unknown Bluetooth authorization \"" + *name + "\"");
        authorization = *named;
    }
    FixtureReader reader;
    std::vector<PeripheralEntry> peripherals;
    auto list = fixture.value("peripherals", base::Value::array());
    if (!list.is_array())
        return fail("\"peripherals\" is not an array");
    for (size_t i = 0; i < list.size(); ++i) {
        PeripheralEntry entry;
        if (!reader.peripheral(list[i], entry, "peripheral " + std::to_string(i)))
            return fail(reader.error);
        peripherals.push_back(std::move(entry));
    }
    // Links that exist already are not ended. Their objects go on by identifier, and find their
    // data in the new list or get errors if it is no longer there.
    m_world->peripherals = std::move(peripherals);
    m_world->authorization = authorization;
    // setState reports to every live central even when nothing changes, hence the comparison.
    if (state != m_world->state)
        setState(state);
    return true;
}

void SimulatedBluetooth::reset()
{
    // Must come before the list is cleared, since dropConnections refuses identifiers it cannot
    // find. The queued disconnects hold the peripheral objects themselves and still run
    // afterwards.
    for (const auto& entry : m_world->peripherals)
        dropConnections(entry.identifier);
    m_world->peripherals.clear();
    m_world->writes.clear();
    m_world->scans.clear();
    m_world->authorization = BluetoothAuthorization::Authorized;
    if (m_world->state != BluetoothState::PoweredOn)
        setState(BluetoothState::PoweredOn);
}

std::shared_ptr<BluetoothCentral> SimulatedBluetooth::makeCentral()
{
    auto central = std::make_shared<SimulatedCentral>(m_world);
    m_world->centrals.push_back(central);
    // The first report is queued, not made here, which leaves the caller the rest of this turn to
    // set a delegate.
    central->start();
    return central;
}

size_t SimulatedBluetooth::liveCentralCount() const
{
    // Counting also removes expired centrals. That is possible in a const method because constness
    // covers the pointer and not the World behind it.
    return m_world->liveCentrals().size();
}

BluetoothState SimulatedBluetooth::state() const
{
    return m_world->state;
}

void SimulatedBluetooth::setState(BluetoothState state)
{
    // Stored before the centrals are told, because stateChanged reads it from the World to decide
    // whether to end scans and links.
    m_world->state = state;
    for (const auto& central : m_world->liveCentrals())
        central->stateChanged();
}

BluetoothAuthorization SimulatedBluetooth::authorization() const
{
    return m_world->authorization;
}

void SimulatedBluetooth::setAuthorization(BluetoothAuthorization authorization)
{
    // Just stored; unlike a state change it is not announced to the centrals.
    m_world->authorization = authorization;
}

bool SimulatedBluetooth::pushValue(const std::string& peripheral, const std::string& service,
    const std::string& characteristic, std::vector<uint8_t> bytes)
{
    auto serviceUUID = canonicalBluetoothUUID(service);
    auto characteristicUUID = canonicalBluetoothUUID(characteristic);
    // The service and characteristic are canonicalised, but the peripheral identifier is compared
    // as given and must match the stored form.
    PeripheralEntry* entry = m_world->find(peripheral);
    CharacteristicEntry* target = entry && serviceUUID && characteristicUUID
        ? findCharacteristic(*entry, *serviceUUID, *characteristicUUID)
        : nullptr;
    if (!target)
        return false;
    // Stored even when nobody is connected, so that a later read returns it; true means that the
    // characteristic exists, not that someone was notified.
    target->value = bytes;
    for (const auto& central : m_world->liveCentrals()) {
        if (auto connected = central->connected(peripheral))
            connected->notify(*serviceUUID, *characteristicUUID, bytes);
    }
    return true;
}

bool SimulatedBluetooth::dropConnections(const std::string& peripheral)
{
    // The result says whether the peripheral exists and not whether a link was there to drop. The
    // links themselves end on a later turn.
    if (!m_world->find(peripheral))
        return false;
    for (const auto& central : m_world->liveCentrals())
        central->linkLost(peripheral);
    return true;
}

bool SimulatedBluetooth::setRSSI(const std::string& peripheral, std::optional<int> rssi)
{
    PeripheralEntry* entry = m_world->find(peripheral);
    if (!entry)
        return false;
    entry->rssi = rssi;
    // Acts like a fresh advertisement: centrals that scan for this peripheral discover it again
    // with the new RSSI.
    for (const auto& central : m_world->liveCentrals())
        central->advertise(peripheral);
    return true;
}

bool SimulatedBluetooth::setInReach(const std::string& peripheral, bool inReach)
{
    PeripheralEntry* entry = m_world->find(peripheral);
    if (!entry)
        return false;
    entry->inReach = inReach;
    // Going out of reach also ends attempts that are still connecting, since linkLost treats them
    // like links.
    if (!inReach)
        dropConnections(peripheral);
    return true;
}

// A reference to the running log: later writes appear in it, and reset() empties it.
const std::vector<SimulatedBluetooth::Write>& SimulatedBluetooth::writes() const
{
    return m_world->writes;
}

const std::vector<SimulatedBluetooth::Scan>& SimulatedBluetooth::scans() const
{
    return m_world->scans;
}

size_t SimulatedBluetooth::connectionCount(const std::string& peripheral) const
{
    return connectionsTo(*m_world, peripheral);
}

} // namespace device
