/*
 * Offers the Bluetooth LE operations to pages: a call's parameters go to a central, and the
 * central's answer goes back as a result event for the page's callback id. The central is the
 * module's own when initManager ran without "single", otherwise the process-wide one. One-shot
 * queries capture their callback id, while operations that may answer late or repeatedly keep it
 * in a field, so a newer call of the same kind takes over the answers. Callbacks hold the module
 * weakly and drop answers that arrive after it is gone.
 */
#include "modules/device/bluetooth/VLBle.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/device/bluetooth/BLECentralCore.h"
#include "modules/device/bluetooth/BLERecords.h"
#include "modules/device/bluetooth/BLESingle.h"
#include "platform/device/SimulatedDevice.h"

namespace {

int64_t callbackId(const base::Value& param)
{
    // A call without "cbId" gets -1; the paths that test for an id of at least 0 then stay silent.
    return integerValueForKey(param, "cbId", -1);
}

bool hasText(const base::Value& param, const char* key)
{
    // A missing key and an empty text count the same.
    auto text = stringValueForKey(param, key);
    return text && !text->empty();
}

base::Value status(bool flag)
{
    return base::Value { { "status", flag } };
}

// {"status": flag, "peripheralUUID": text} when there is a text, else {"status": flag}.
base::Value statusWithUUID(bool flag, const std::optional<std::string>& uuid)
{
    base::Value result = status(flag);
    if (uuid)
        result["peripheralUUID"] = *uuid;
    return result;
}

} // namespace

VLBle::VLBle() = default;
VLBle::~VLBle() = default;

std::weak_ptr<VLBle> VLBle::weakSelf()
{
    // shared_from_this returns the base type, hence the cast. It needs a shared_ptr that already
    // owns the module, so this cannot be called from the constructor.
    return std::static_pointer_cast<VLBle>(shared_from_this());
}

std::shared_ptr<BLECentralCore> VLBle::central() const
{
    // Decided anew on each call, so operations after an initManager without "single" go to the own
    // central even if earlier ones went to the shared one.
    if (m_initedAndNoSingle)
        return m_ownCentral;
    return BLESingle::sharedInstance();
}

void VLBle::send(int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool final)
{
    // A false final keeps the page's callback open for further events; true ends it.
    sendResultEventWithCallbackId(cbId, std::move(ret), std::move(err), final);
}

void VLBle::dispose()
{
    // shutDown comes first because dropping the pointer alone would not end the central while
    // someone else still held it. In the shared mode the central itself is left running, and only
    // its cache is emptied below.
    if (m_ownCentral) {
        m_ownCentral->shutDown();
        m_ownCentral.reset();
    }
    // A module in the shared mode clears the shared cache, for every page.
    if (!m_initedAndNoSingle)
        BLESingle::sharedInstance()->clearAllSimpleNotifyData();
}

// Central, scanning, connections ---------------------------------------------------------------------

void VLBle::initManager(const base::Value& param)
{
    // Kept in a field because state reports can come again and again: each report reads the id
    // current at that moment, so after a second initManager all of them go to the newer callback.
    m_initCbid = callbackId(param);
    auto report = [weak = weakSelf()](const std::string& state) {
        auto self = weak.lock();
        if (self && self->m_initCbid >= 0)
            self->send(self->m_initCbid, base::Value { { "state", state } }, std::nullopt, false);
    };
    // This branch does not touch m_initedAndNoSingle, which is what central() goes by.
    if (boolValueForKey(param, "single", false)) {
        BLESingle::sharedInstance()->initManager(param, report);
        return;
    }
    m_initedAndNoSingle = true;
    // A repeated call reuses the existing central and only runs its initManager again.
    if (!m_ownCentral)
        m_ownCentral = std::make_shared<BLECentralCore>(BLECentralCore::Kind::Own);
    m_ownCentral->initManager(param, report);
}

void VLBle::scan(const base::Value& param)
{
    // The id is captured by value, so overlapping scan calls each get the answer to their own
    // request.
    central()->scan(param, [weak = weakSelf(), cbId = callbackId(param)](bool started) {
        if (auto self = weak.lock())
            self->send(cbId, status(started), std::nullopt, true);
    });
}

void VLBle::clean(const base::Value&)
{
    central()->clean();
}

void VLBle::stopScan(const base::Value&)
{
    central()->stopScan();
}

void VLBle::isScanning(const base::Value& param)
{
    central()->isScanning(param, [weak = weakSelf(), cbId = callbackId(param)](bool scanning) {
        if (auto self = weak.lock())
            self->send(cbId, status(scanning), std::nullopt, true);
    });
}

void VLBle::getPeripheral(const base::Value& param)
{
    central()->getPeripheral(
        param, [weak = weakSelf(), cbId = callbackId(param)](std::optional<base::Value> found) {
            if (auto self = weak.lock())
                self->send(cbId, std::move(found), std::nullopt, true);
        });
}

void VLBle::getPeripheralRssi(const base::Value& param)
{
    central()->getPeripheralRssi(
        param, [weak = weakSelf(), cbId = callbackId(param)](bool ok, int64_t code, std::optional<int> rssi) {
            auto self = weak.lock();
            if (!self)
                return;
            // Success needs both the flag and a reading; a true flag without a reading is answered
            // as a failure with the code.
            if (ok && rssi)
                self->send(cbId, base::Value { { "status", true }, { "rssi", *rssi } }, std::nullopt, true);
            else
                self->send(cbId, status(false), base::Value { { "code", code } }, true);
        });
}

void VLBle::connect(const base::Value& param)
{
    // The answers are not final, so one connect call can report several times, and a later connect
    // call redirects all further reports to its own id.
    m_bleConnCbid = callbackId(param);
    central()->connect(param,
        [weak = weakSelf()](bool flag, int64_t code, const std::optional<std::string>& uuid,
            const device::OptionalError& error) {
            auto self = weak.lock();
            // An error object goes along even with a success, holding at least {"code": code}.
            // "peripheralUUID" is left out when the central gives none.
            if (self && self->m_bleConnCbid >= 0)
                self->send(self->m_bleConnCbid, statusWithUUID(flag, uuid), ble::errorDictionary(code, error),
                    false);
        });
}

void VLBle::connectPeripherals(const base::Value& param)
{
    m_connectPeripheralsCbid = callbackId(param);
    // The mode is captured at call time, so the answers keep the form that belongs to the central
    // that took the request, even if initManager switches the module meanwhile.
    central()->connectPeripherals(param,
        [weak = weakSelf(), shared = shared()](
            bool flag, const std::optional<std::string>& uuid, int64_t code) {
            // With an own central the callback stays open: code 1 gives a bare false status plus
            // {"code": 1}, while any other code gives the status and UUID with no error object.
            auto self = weak.lock();
            if (!self || self->m_connectPeripheralsCbid < 0)
                return;
            // Through the shared central every answer is final and carries a UUID text.
            if (shared)
                self->send(self->m_connectPeripheralsCbid, statusWithUUID(flag, uuid.value_or("")),
                    std::nullopt, true);
            else if (code == 1)
                self->send(
                    self->m_connectPeripheralsCbid, status(false), base::Value { { "code", 1 } }, false);
            else
                self->send(self->m_connectPeripheralsCbid, statusWithUUID(flag, uuid.value_or("")),
                    std::nullopt, false);
        });
}

void VLBle::disconnect(const base::Value& param)
{
    // Checked before the id is stored, so a call without a UUID changes nothing: an earlier
    // disconnect still waiting for its answer keeps its callback.
    if (!hasText(param, "peripheralUUID"))
        return;
    m_disconnectCbid = callbackId(param);
    central()->disconnect(param,
        [weak = weakSelf()](bool requested, bool flag, const std::string& uuid, int64_t code,
            const device::OptionalError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // Three outcomes: a request that was not made reports code -1 and leaves the callback
            // open; a non-zero code reports false with the UUID and that code; code 0 passes the
            // flag on. The last two are final.
            if (!requested)
                self->send(self->m_disconnectCbid, status(false), ble::errorDictionary(-1, error), false);
            else if (code)
                self->send(self->m_disconnectCbid, statusWithUUID(false, uuid),
                    base::Value { { "code", code } }, true);
            else
                self->send(self->m_disconnectCbid, statusWithUUID(flag, uuid), std::nullopt, true);
        });
}

void VLBle::getPeripheralState(const base::Value& param)
{
    central()->getPeripheralState(
        param, [weak = weakSelf(), cbId = callbackId(param)](const std::string& state) {
            if (auto self = weak.lock())
                self->send(cbId, base::Value { { "state", state } }, std::nullopt, true);
        });
}

void VLBle::isConnected(const base::Value& param)
{
    central()->isConnected(param,
        [weak = weakSelf(), cbId = callbackId(param), shared = shared()](
            bool connected, const std::optional<std::string>& uuid) {
            auto self = weak.lock();
            if (!self)
                return;
            // In the shared mode a missing UUID becomes an empty text, so "peripheralUUID" is
            // always present; with an own central the key is left out instead.
            self->send(
                cbId, statusWithUUID(connected, shared ? uuid.value_or("") : uuid), std::nullopt, true);
        });
}

void VLBle::retrievePeripheral(const base::Value& param)
{
    central()->retrievePeripheral(
        param, [weak = weakSelf(), cbId = callbackId(param)](std::optional<base::Value> found) {
            if (auto self = weak.lock())
                self->send(cbId, std::move(found), std::nullopt, true);
        });
}

void VLBle::retrieveConnectedPeripheral(const base::Value& param)
{
    central()->retrieveConnectedPeripheral(
        param, [weak = weakSelf(), cbId = callbackId(param)](std::optional<base::Value> found) {
            if (auto self = weak.lock())
                self->send(cbId, std::move(found), std::nullopt, true);
        });
}

void VLBle::jsmethod_sysAuth(const std::shared_ptr<XQModuleMethodContext>& context)
{
    using device::BluetoothAuthorization;
    // Asked of the device and not of a central, so this works before initManager and creates no
    // central.
    auto authorization = device::SimulatedDevice::shared().bluetooth().authorization();
    // These defaults are the answer for Denied, whose case only breaks, and also for any value not
    // listed.
    const char* details = "denied";
    bool allowed = false;
    switch (authorization) {
    // Not yet asked counts as allowed, so a true "status" does not prove that permission was
    // granted; "details" tells the two apart.
    case BluetoothAuthorization::NotDetermined:
        details = "notDetermined";
        allowed = true;
        break;
    case BluetoothAuthorization::Restricted:
        details = "restricted";
        break;
    case BluetoothAuthorization::Authorized:
        details = "authorized";
        allowed = true;
        break;
    case BluetoothAuthorization::Denied:
        break;
    }
    context->callbackWithRet(
        base::Value { { "status", allowed }, { "details", details } }, std::nullopt, true);
}

// Services, characteristics, descriptors --------------------------------------------------------------

namespace {

// The answer to a discovery on the module's field: {key: list, "status": true}, or the code;
// always final.
BLECentralCore::ListCallback listAnswer(std::weak_ptr<VLBle> weak, int64_t VLBle::*field, const char* key)
{
    // The field is passed as a pointer to member and read only when the answer arrives. If
    // discoverService is called with id 5 and then 8 before the first answer, both answers go to
    // 8. The key is held as a bare pointer, so it must outlive the callback, as string literals
    // do.
    return [weak, field, key](bool ok, base::Value list, int64_t code, const device::OptionalError& error) {
        auto self = weak.lock();
        if (!self)
            return;
        // shared_ptr has no ->* operator, so the module is dereferenced before the member pointer
        // is applied.
        if (ok)
            self->sendResultEventWithCallbackId((*self).*field,
                base::Value { { key, std::move(list) }, { "status", true } }, std::nullopt, true);
        else
            self->sendResultEventWithCallbackId(
                (*self).*field, status(false), ble::errorDictionary(code, error), true);
    };
}

// When each kind of answer keeps the page's callback.
struct Finality {
    // The callers fill these by position: { true, shared(), shared() } closes the callback on
    // parameter codes, and on events only in the shared mode.
    bool codesFinal; // answers to missing or unknown parameters
    bool successFinal;
    bool failureFinal; // code -1 from an event
};

BLECentralCore::RecordCallback recordAnswer(
    std::weak_ptr<VLBle> weak, int64_t VLBle::*field, const char* key, Finality finality)
{
    // Like listAnswer, this reads the id at answer time. It does not test for a negative id;
    // callers that need silence wrap it with their own check.
    return [weak, field, key, finality](
               bool ok, std::optional<base::Value> record, int64_t code, const device::OptionalError& error) {
        auto self = weak.lock();
        if (!self)
            return;
        int64_t cbId = (*self).*field;
        if (ok) {
            // A success without a record still carries the key, with an empty object as its value.
            self->sendResultEventWithCallbackId(cbId,
                base::Value { { key, record.value_or(base::Value::object()) }, { "status", true } },
                std::nullopt, finality.successFinal);
            return;
        }
        // Only code -1 follows failureFinal. With { true, true, false }, code -1 leaves the
        // callback open, while any other failure code closes it.
        self->sendResultEventWithCallbackId(cbId, status(false), ble::errorDictionary(code, error),
            code == -1 ? finality.failureFinal : finality.codesFinal);
    };
}

} // namespace

void VLBle::discoverService(const base::Value& param)
{
    // Stored before the call, since the callback reads this field and would find the old id if the
    // central answered before returning.
    m_discoverServiceCbid = callbackId(param);
    central()->discoverService(param, listAnswer(weakSelf(), &VLBle::m_discoverServiceCbid, "services"));
}

void VLBle::discoverCharacteristics(const base::Value& param)
{
    m_discoverCharacteristicsCbid = callbackId(param);
    central()->discoverCharacteristics(
        param, listAnswer(weakSelf(), &VLBle::m_discoverCharacteristicsCbid, "characteristics"));
}

void VLBle::discoverDescriptorsForCharacteristic(const base::Value& param)
{
    m_discoverDescriptorsForCharacteristicCbid = callbackId(param);
    central()->discoverDescriptorsForCharacteristic(
        param, listAnswer(weakSelf(), &VLBle::m_discoverDescriptorsForCharacteristicCbid, "descriptors"));
}

void VLBle::setNotify(const base::Value& param)
{
    m_setNotifyCbid = callbackId(param);
    // No answer is final, because one subscription keeps delivering values through the same
    // callback.
    auto answer
        = recordAnswer(weakSelf(), &VLBle::m_setNotifyCbid, "characteristic", { false, false, false });
    central()->setNotify(param,
        [weak = weakSelf(), answer](
            bool ok, std::optional<base::Value> record, int64_t code, const device::OptionalError& error) {
            // This check is what makes stopNotify work: it sets the id to -1, and answers still on
            // their way end here.
            auto self = weak.lock();
            if (self && self->m_setNotifyCbid >= 0)
                answer(ok, std::move(record), code, error);
        });
}

void VLBle::stopNotify(const base::Value&)
{
    // Cleared before the central is told, so an answer set off by the stop itself is dropped as
    // well.
    m_setNotifyCbid = -1;
    central()->stopNotify();
}

void VLBle::readValueForCharacteristic(const base::Value& param)
{
    m_readValueForCharacteristicCbid = callbackId(param);
    // Success closes the callback in both modes; a failure event with code -1 closes it only in
    // the shared mode. shared() is evaluated now, not when the answer comes.
    auto answer = recordAnswer(
        weakSelf(), &VLBle::m_readValueForCharacteristicCbid, "characteristic", { true, true, shared() });
    central()->readValueForCharacteristic(param,
        [weak = weakSelf(), answer](
            bool ok, std::optional<base::Value> record, int64_t code, const device::OptionalError& error) {
            // A read without a callback id still reaches the central, but its answers are not
            // sent.
            auto self = weak.lock();
            if (self && self->m_readValueForCharacteristicCbid >= 0)
                answer(ok, std::move(record), code, error);
        });
}

void VLBle::readValueForDescriptor(const base::Value& param)
{
    m_readValueForDescriptorCbid = callbackId(param);
    // With an own central, success and code -1 both leave the callback open; parameter codes close
    // it in either mode.
    central()->readValueForDescriptor(param,
        recordAnswer(
            weakSelf(), &VLBle::m_readValueForDescriptorCbid, "descriptor", { true, shared(), shared() }));
}

void VLBle::writeValueForCharacteristic(const base::Value& param)
{
    // Both write operations use this one field. If a descriptor write with id 4 follows a
    // characteristic write with id 3 that is still unanswered, the characteristic's answer goes to
    // 4; its "characteristic" key still shows what it belongs to.
    m_writeValueCbid = callbackId(param);
    central()->writeValueForCharacteristic(param,
        recordAnswer(weakSelf(), &VLBle::m_writeValueCbid, "characteristic", { true, shared(), shared() }));
}

void VLBle::writeValueForDescriptor(const base::Value& param)
{
    m_writeValueCbid = callbackId(param);
    // Unlike a characteristic write, every answer is final in both modes.
    central()->writeValueForDescriptor(
        param, recordAnswer(weakSelf(), &VLBle::m_writeValueCbid, "descriptor", { true, true, true }));
}

void VLBle::setSimpleNotify(const base::Value& param)
{
    // The flag is not used: whenever this callback runs, the page gets a false status with the
    // code, and its callback closes.
    central()->setSimpleNotify(param, [weak = weakSelf(), cbId = callbackId(param)](bool, int64_t code) {
        if (auto self = weak.lock())
            self->send(cbId, status(false), base::Value { { "code", code } }, true);
    });
}

void VLBle::getAllSimpleNotifyData(const base::Value& param)
{
    // Answered at once from what the central has stored, without a callback. In the shared mode
    // that is the cache common to all pages.
    send(intValueForKey(param, "cbId", -1), central()->simpleNotifyData(), std::nullopt, true);
}

void VLBle::clearAllSimpleNotifyData(const base::Value&)
{
    // In the shared mode this empties the cache for the other pages too.
    central()->clearAllSimpleNotifyData();
}

// Registration -----------------------------------------------------------------------------------------

namespace {

using Operation = void (VLBle::*)(const base::Value&);

// One function pointer type fits all entries, so only methods that take the parameter object and
// return nothing can be listed.
struct OperationEntry {
    const char* selector;
    Operation operation;
};

// The registration below walks this table, so a new operation of this form needs just an entry
// here.
constexpr OperationEntry operations[] = {
    { "initManager:", &VLBle::initManager },
    { "scan:", &VLBle::scan },
    { "clean:", &VLBle::clean },
    { "stopScan:", &VLBle::stopScan },
    { "isScanning:", &VLBle::isScanning },
    { "getPeripheral:", &VLBle::getPeripheral },
    { "getPeripheralRssi:", &VLBle::getPeripheralRssi },
    { "connect:", &VLBle::connect },
    { "connectPeripherals:", &VLBle::connectPeripherals },
    { "disconnect:", &VLBle::disconnect },
    { "getPeripheralState:", &VLBle::getPeripheralState },
    { "isConnected:", &VLBle::isConnected },
    { "retrievePeripheral:", &VLBle::retrievePeripheral },
    { "retrieveConnectedPeripheral:", &VLBle::retrieveConnectedPeripheral },
    { "discoverService:", &VLBle::discoverService },
    { "discoverCharacteristics:", &VLBle::discoverCharacteristics },
    { "discoverDescriptorsForCharacteristic:", &VLBle::discoverDescriptorsForCharacteristic },
    { "setNotify:", &VLBle::setNotify },
    { "stopNotify:", &VLBle::stopNotify },
    { "readValueForCharacteristic:", &VLBle::readValueForCharacteristic },
    { "readValueForDescriptor:", &VLBle::readValueForDescriptor },
    { "writeValueForCharacteristic:", &VLBle::writeValueForCharacteristic },
    { "writeValueForDescriptor:", &VLBle::writeValueForDescriptor },
    { "setSimpleNotify:", &VLBle::setSimpleNotify },
    { "getAllSimpleNotifyData:", &VLBle::getAllSimpleNotifyData },
    { "clearAllSimpleNotifyData:", &VLBle::clearAllSimpleNotifyData },
};

} // namespace

XQ_REGISTER_CLASS(VLBle, XQModule)
{
    for (const auto& entry : operations)
        cls.instanceMethod(entry.selector, entry.operation);
    // Registered separately because it takes a method context and answers through it, which does
    // not fit the table's Operation type.
    cls.instanceMethod("jsmethod_sysAuth:", &VLBle::jsmethod_sysAuth);
}
