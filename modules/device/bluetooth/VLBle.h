#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class BLECentralCore;
class XQModuleMethodContext;

// The Bluetooth LE module: a page works as a central. It scans, lists what was found, reads
// signal strength, connects and disconnects, discovers services, characteristics and
// descriptors, reads and writes values, switches notifications on and keeps every notified value
// in the simple-notify cache.
//
// Two modes: until initManager runs without "single" every operation goes to the process-wide
// shared central (BLESingle); from then on the module uses a central of its own for the rest of
// its life. Operations take the older call form ("<name>:" with "cbId"), sysAuth the newer one.
// Answers to later events go to the callback id the operation stored in its field (the last
// call of a kind wins): {"status": ..., ...} with {"code": n} (platform failures: -1 and the
// platform error's fields in the own mode, -1 alone through the shared central).
//
// Beyond the platform's habits: a disconnection answers the disconnect request of that
// peripheral only, and a request for a peripheral that was not found is answered at once with
// {"status": false, "peripheralUUID": text} and {"code": 2}, final; a scan or clean that forgets
// the found peripherals still lets the answers already asked of them arrive; the module's own
// connections are cancelled when it is disposed; the simple-notify cache keeps at most
// BLECentralCore::simpleNotifyCap values per peripheral; a value that does not decode writes
// nothing and says so in the log.
class VLBle : public XQModule {
public:
    VLBle();
    ~VLBle() override;
    void dispose() override;

    // Central, scanning, connections
    void initManager(const base::Value& param);
    void scan(const base::Value& param);
    void clean(const base::Value& param);
    void stopScan(const base::Value& param);
    void isScanning(const base::Value& param);
    void getPeripheral(const base::Value& param);
    void getPeripheralRssi(const base::Value& param);
    void connect(const base::Value& param);
    void connectPeripherals(const base::Value& param);
    void disconnect(const base::Value& param);
    void getPeripheralState(const base::Value& param);
    void isConnected(const base::Value& param);
    void retrievePeripheral(const base::Value& param);
    void retrieveConnectedPeripheral(const base::Value& param);
    void jsmethod_sysAuth(const std::shared_ptr<XQModuleMethodContext>& context);

    // Services, characteristics, descriptors
    void discoverService(const base::Value& param);
    void discoverCharacteristics(const base::Value& param);
    void discoverDescriptorsForCharacteristic(const base::Value& param);
    void setNotify(const base::Value& param);
    void stopNotify(const base::Value& param);
    void readValueForCharacteristic(const base::Value& param);
    void readValueForDescriptor(const base::Value& param);
    void writeValueForCharacteristic(const base::Value& param);
    void writeValueForDescriptor(const base::Value& param);
    void setSimpleNotify(const base::Value& param);
    void getAllSimpleNotifyData(const base::Value& param);
    void clearAllSimpleNotifyData(const base::Value& param);

    // Whether the module has switched to a central of its own.
    bool initedAndNoSingle() const { return m_initedAndNoSingle; }

private:
    std::shared_ptr<BLECentralCore> central() const;
    bool shared() const { return !m_initedAndNoSingle; }
    std::weak_ptr<VLBle> weakSelf();
    void send(int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool final);

    std::shared_ptr<BLECentralCore> m_ownCentral;
    bool m_initedAndNoSingle = false;
    int64_t m_initCbid = -1;
    int64_t m_bleConnCbid = -1;
    int64_t m_connectPeripheralsCbid = -1;
    int64_t m_setNotifyCbid = -1;
    int64_t m_readValueForCharacteristicCbid = -1;
    int64_t m_disconnectCbid = 0;
    int64_t m_discoverServiceCbid = 0;
    int64_t m_discoverCharacteristicsCbid = 0;
    int64_t m_discoverDescriptorsForCharacteristicCbid = 0;
    int64_t m_readValueForDescriptorCbid = 0;
    int64_t m_writeValueCbid = 0;
};
