#pragma once

#include "XQEngine/runtime/XQValue.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "platform/base/Value.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The engine's grab bag of class-level helpers: JSON conversions that accept any value, the
// process-wide table of loose values, and forwarders to XQColor.
class XQAppUtils : public XQAppUtilsDevice {
public:
    // JSON ---------------------------------------------------------------------------------------
    // The compact JSON text (bytes) of a dictionary or an array; nothing for other values.
    static std::optional<std::string> JSONToString(const base::Value& object);
    // escapedJsonString of JSONToString: a script string literal holding the JSON text.
    static std::optional<std::string> JSONToEscapedString(const base::Value& object);
    static std::optional<std::vector<uint8_t>> JSONToData(const base::Value& object);
    // xq_JSONObject of a text value (with its lenient retry); nothing for other values.
    static std::optional<base::Value> stringToJSON(const base::Value& object);
    // The array or dictionary that the bytes hold as JSON, decoded strictly; nothing otherwise.
    static std::optional<base::Value> dataToJSON(std::span<const uint8_t> bytes);

    // Loose values -------------------------------------------------------------------------------
    // Stores a value (or an object) under the key in the process-wide table; nothing is stored
    // for nothing, so an earlier value stays. The table is never emptied.
    static void setGlobalValue(XQValue value, std::string_view key);
    // The stored value, or nothing.
    static XQValue globalValueForKey(std::string_view key);
    // A new empty dictionary.
    static base::Value getDefaultParams() { return base::Value::object(); }

    // Colours (XQColor) ----------------------------------------------------------------------------
    static bool isValidColor(std::string_view text);
    static bool isValidColor(std::string_view text, bool& isCustomColor);
    static std::optional<ui::Color> colorFromNSString(std::string_view text);
};
