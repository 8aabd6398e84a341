/*
 * Turns JSON values to text or bytes and back, keeps a process-wide table of loose values, and
 * passes colour questions on to XQColor. The conversions and colour calls keep no state here;
 * failure comes back as an empty optional or false. The table is the one shared state:
 * setGlobalValue and globalValueForKey both lock its mutex for the whole access.
 */
#include "XQEngine/widget/XQAppUtils.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"

#include <map>
#include <mutex>

namespace {

struct GlobalValues {
    std::mutex mutex;
    // The transparent comparator lets find take a string_view without building a std::string
    // first.
    std::map<std::string, XQValue, std::less<>> values;
};

// Made on first use and kept for the process. The lock costs nothing on the main thread and keeps
// a page engine thread that reaches the table from corrupting it.
GlobalValues& globalValues()
{
    // Never deleted, so code that still runs during process exit finds a live table.
    static GlobalValues* table = new GlobalValues;
    return *table;
}

} // namespace

std::optional<std::string> XQAppUtils::JSONToString(const base::Value& object)
{
    return xq_JSONString(object);
}

std::optional<std::string> XQAppUtils::JSONToEscapedString(const base::Value& object)
{
    auto text = JSONToString(object);
    if (!text)
        return std::nullopt;
    return escapedJsonString(*text);
}

std::optional<std::vector<uint8_t>> XQAppUtils::JSONToData(const base::Value& object)
{
    return xq_JSONData(object);
}

std::optional<base::Value> XQAppUtils::stringToJSON(const base::Value& object)
{
    if (!object.is_string())
        return std::nullopt;
    return xq_JSONObject(object.get_ref<const std::string&>());
}

std::optional<base::Value> XQAppUtils::dataToJSON(std::span<const uint8_t> bytes)
{
    return parseJSONContainer(bytes);
}

void XQAppUtils::setGlobalValue(XQValue value, std::string_view key)
{
    if (value.isNone())
        return;
    auto& table = globalValues();
    std::lock_guard lock(table.mutex);
    table.values.insert_or_assign(std::string(key), std::move(value));
}

XQValue XQAppUtils::globalValueForKey(std::string_view key)
{
    auto& table = globalValues();
    std::lock_guard lock(table.mutex);
    auto entry = table.values.find(key);
    // Copied out while the lock is held; an object entry is shared with the caller, not cloned.
    return entry == table.values.end() ? XQValue() : entry->second;
}

bool XQAppUtils::isValidColor(std::string_view text)
{
    return XQColor::isValidColor(text);
}

bool XQAppUtils::isValidColor(std::string_view text, bool& isCustomColor)
{
    return XQColor::isValidColor(text, isCustomColor);
}

std::optional<ui::Color> XQAppUtils::colorFromNSString(std::string_view text)
{
    return XQColor::colorFromNSString(text);
}
