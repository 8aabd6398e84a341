#pragma once

#include "platform/base/Value.h"
#include "platform/device/BluetoothCentral.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the Bluetooth LE module tells pages about peripherals, services, characteristics and
// descriptors, and the texts of its states, all as JSON values.
namespace ble {

// Two lower-case hexadecimal digits per byte, no separators; empty for no bytes.
std::string hexStringFromData(std::span<const uint8_t> bytes);
// A page's hex text: every space removed, then pairs of 0-9, A-F or a-f. Nothing for an
// empty or odd-length text or any other character.
std::optional<std::vector<uint8_t>> dataFormHexString(std::string_view text);

// "disconnected", "connecting", "connected", "disconnecting".
const char* peripheralStateText(device::PeripheralState state);
// "unknown", "resetting", "unsupported", "unauthorized", "poweredOff", "poweredOn".
const char* managerStateText(device::BluetoothState state);
// The name of a single property flag ("read", "notify" ...); several flags give their names
// joined by "|" in flag order, none gives the empty text.
std::string propertyName(uint32_t properties);
// "readable", "writeable", "readEncryptionRequired", "writeEncryptionRequired", joined likewise.
std::string permissionName(uint32_t permissions);

// {"uuid", "name" (non-empty only), "rssi" (when known), "services" (discovered, when any)}; an
// empty object for a peripheral without an identifier.
base::Value peripheralRecord(const device::BluetoothPeripheral& peripheral);
// The records of the list, empty ones left out.
base::Value peripheralRecords(const std::vector<std::shared_ptr<device::BluetoothPeripheral>>& peripherals);
// {"properties", "permissions" (local characteristics), "serviceUUID", "uuid", "value" (hex),
// "descriptors" (records, when any)}.
base::Value characteristicRecord(const device::BluetoothCharacteristic& characteristic);
// {"uuid", "characteristicUUID", "serviceUUID", "value", "decode"}: a number as its text, a text
// as it is (decode false), bytes as Base64 (decode true).
base::Value descriptorRecord(const device::BluetoothDescriptor& descriptor);
// The UUID texts of the discovered services; the records of a service's characteristics and of
// a characteristic's descriptors.
base::Value serviceList(const device::BluetoothPeripheral& peripheral);
base::Value characteristicList(const device::BluetoothService& service);
base::Value descriptorList(const device::BluetoothCharacteristic& characteristic);

// {"code": code}, with "errorCode", "domain", "description", "userInfo" of a platform error
// (each only when it has a value).
base::Value errorDictionary(int64_t code, const device::OptionalError& error);

} // namespace ble
