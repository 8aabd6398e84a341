/*
 * Turns live Bluetooth objects, states and errors into the JSON values and texts handed to pages.
 * A peripheral's record carries only the UUID texts of its services, while a characteristic's
 * record embeds the full records of its descriptors; a descriptor refers back to its parents by
 * UUID text, so the nesting ends there. An object without an identifier yields an empty object,
 * which the peripheral list drops and the characteristic and descriptor lists keep. The functions
 * hold no state between calls.
 */
#include "modules/device/bluetooth/BLERecords.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/device/SimulatedBluetooth.h"

#include <cmath>
#include <cstdio>

namespace ble {

std::string hexStringFromData(std::span<const uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        // The high half of the byte goes first: 0x0a, 0xff becomes "0aff".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xf]);
    }
    return text;
}

std::optional<std::vector<uint8_t>> dataFormHexString(std::string_view text)
{
    // Spaces go; every other character must be a digit pair (letters of either case).
    std::string compact;
    for (char c : text) {
        // Only the space character is dropped; a tab or line break stays in the text passed to
        // bytesFromHex. Spaces need not fall between pairs: "0 aff" and "0a ff" both become
        // "0aff".
        if (c != ' ')
            compact.push_back(c);
    }
    // Text made of spaces alone ends here too, so blank input gives no value instead of an empty
    // byte vector.
    if (compact.empty())
        return std::nullopt;
    return device::bytesFromHex(compact);
}

const char* peripheralStateText(device::PeripheralState state)
{
    switch (state) {
    case device::PeripheralState::Disconnected:
        return "disconnected";
    case device::PeripheralState::Connecting:
        return "connecting";
    case device::PeripheralState::Connected:
        return "connected";
    case device::PeripheralState::Disconnecting:
        return "disconnecting";
    }
    // Reached only by a value outside the four cases above, as each of them returns.
    return "unknow";
}

const char* managerStateText(device::BluetoothState state)
{
    switch (state) {
    case device::BluetoothState::Resetting:
        return "resetting";
    case device::BluetoothState::Unsupported:
        return "unsupported";
    case device::BluetoothState::Unauthorized:
        return "unauthorized";
    case device::BluetoothState::PoweredOff:
        return "poweredOff";
    case device::BluetoothState::PoweredOn:
        return "poweredOn";
    // Leaves the switch so that this state and any value not listed share the one text below.
    case device::BluetoothState::Unknown:
        break;
    }
    return "unknown";
}

namespace {

    // names[i] labels bit i, and N comes from the array's length, so set bits from N upwards are
    // ignored. With the property names, flags 0x0a has bits 1 and 3 set and gives "read|write". N
    // must not exceed the width of unsigned int, because of the shift.
    template <size_t N> std::string flagNames(uint32_t flags, const char* const (&names)[N])
    {
        std::string text;
        for (size_t bit = 0; bit < N; ++bit) {
            if ((flags & (1u << bit)) == 0)
                continue;
            if (!text.empty())
                text += "|";
            text += names[bit];
        }
        return text;
    }

    // A number as the platform's number description writes it: integers without a fraction.
    std::string numberText(double number)
    {
        // The bound keeps the cast within long long and below 2^53, where a double holds integers
        // exactly. 3.0 gives "3", while 2.5, NaN and the infinities go on to snprintf.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        // 17 significant digits are enough to read the same double back, at the price of texts
        // like "0.10000000000000001" for 0.1. Sign, digits, point and exponent fit into 32
        // characters.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", number);
        return buffer;
    }

} // namespace

std::string propertyName(uint32_t properties)
{
    // The position is the bit number, so a name inserted in the middle would relabel every flag
    // after it.
    static const char* const names[] = { "broadcast", "read", "writeWithoutResponse", "write", "notify",
        "indicate", "authenticatedSignedWrites", "extendedProperties", "notifyEncryptionRequired",
        "indicateEncryptionRequired" };
    return flagNames(properties, names);
}

std::string permissionName(uint32_t permissions)
{
    static const char* const names[]
        = { "readable", "writeable", "readEncryptionRequired", "writeEncryptionRequired" };
    return flagNames(permissions, names);
}

base::Value peripheralRecord(const device::BluetoothPeripheral& peripheral)
{
    base::Value record = base::Value::object();
    // The empty object means "no record"; peripheralRecords relies on it to skip the entry.
    if (peripheral.identifier().empty())
        return record;
    record["uuid"] = peripheral.identifier();
    if (peripheral.name() && !peripheral.name()->empty())
        record["name"] = *peripheral.name();
    if (peripheral.rssi())
        record["rssi"] = *peripheral.rssi();
    if (auto services = serviceList(peripheral); !services.empty())
        record["services"] = std::move(services);
    return record;
}

base::Value peripheralRecords(const std::vector<std::shared_ptr<device::BluetoothPeripheral>>& peripherals)
{
    base::Value list = base::Value::array();
    for (const auto& peripheral : peripherals) {
        if (!peripheral)
            continue;
        if (auto record = peripheralRecord(*peripheral); !record.empty())
            list.push_back(std::move(record));
    }
    return list;
}

base::Value characteristicRecord(const device::BluetoothCharacteristic& characteristic)
{
    base::Value record = base::Value::object();
    if (characteristic.uuid().empty())
        return record;
    record["properties"] = propertyName(characteristic.properties());
    // Known permissions without any flag set still write the key, with an empty text.
    if (auto permissions = characteristic.permissions())
        record["permissions"] = permissionName(*permissions);
    if (auto service = characteristic.service(); service && !service->uuid().empty())
        record["serviceUUID"] = service->uuid();
    record["uuid"] = characteristic.uuid();
    // A value of zero bytes gives an empty text, whereas no value at all leaves the key out.
    if (const auto& value = characteristic.value())
        record["value"] = hexStringFromData(*value);
    if (auto descriptors = descriptorList(characteristic); !descriptors.empty())
        record["descriptors"] = std::move(descriptors);
    return record;
}

base::Value descriptorRecord(const device::BluetoothDescriptor& descriptor)
{
    base::Value record = base::Value::object();
    if (descriptor.uuid().empty())
        return record;
    record["uuid"] = descriptor.uuid();
    auto characteristic = descriptor.characteristic();
    // The parents may be gone, so each step is checked. Unlike in characteristicRecord, a missing
    // parent gives an empty text and the key stays.
    auto service = characteristic ? characteristic->service() : nullptr;
    record["characteristicUUID"] = characteristic ? characteristic->uuid() : "";
    record["serviceUUID"] = service ? service->uuid() : "";
    const auto& value = descriptor.value();
    switch (value.kind) {
    case device::DescriptorValue::Kind::Number:
        record["value"] = numberText(value.number);
        record["decode"] = false;
        break;
    case device::DescriptorValue::Kind::Text:
        record["value"] = value.text;
        record["decode"] = false;
        break;
    case device::DescriptorValue::Kind::Data:
        // Bytes are Base64 here but hexadecimal in characteristicRecord; "decode" tells the page
        // which descriptor values need decoding.
        record["value"] = base64EncodedString(std::span<const uint8_t>(value.data));
        record["decode"] = true;
        break;
    // Without a value, both "value" and "decode" are absent.
    case device::DescriptorValue::Kind::None:
        break;
    }
    return record;
}

base::Value serviceList(const device::BluetoothPeripheral& peripheral)
{
    base::Value list = base::Value::array();
    for (const auto& service : peripheral.services()) {
        if (!service->uuid().empty())
            list.push_back(service->uuid());
    }
    return list;
}

base::Value characteristicList(const device::BluetoothService& service)
{
    base::Value list = base::Value::array();
    // Nothing is filtered: a characteristic without a UUID stays as an empty object, so positions
    // match the service's own list.
    for (const auto& characteristic : service.characteristics())
        list.push_back(characteristicRecord(*characteristic));
    return list;
}

base::Value descriptorList(const device::BluetoothCharacteristic& characteristic)
{
    base::Value list = base::Value::array();
    for (const auto& descriptor : characteristic.descriptors())
        list.push_back(descriptorRecord(*descriptor));
    return list;
}

base::Value errorDictionary(int64_t code, const device::OptionalError& error)
{
    base::Value dict { { "code", code } };
    if (!error)
        return dict;
    // "code" is the number passed by the caller, "errorCode" the platform's own; both can appear
    // together.
    dict["errorCode"] = error->code;
    if (!error->domain.empty())
        dict["domain"] = error->domain;
    if (!error->description.empty())
        dict["description"] = error->description;
    if (error->userInfo.is_object() && !error->userInfo.empty())
        dict["userInfo"] = error->userInfo;
    return dict;
}

} // namespace ble
