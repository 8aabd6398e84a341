#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// JSON text of the engine's traffic with page scripts: compact writing and lenient reading. Only
// arrays and dictionaries are written or read at the top level. None of these throws.

// Writing ---------------------------------------------------------------------------------------

// The compact JSON text of an array or a dictionary; nothing for any other value. Texts that are
// not valid UTF-8 are written with U+FFFD in place of the broken bytes.
std::optional<std::string> xq_JSONString(const base::Value& value);
inline std::optional<std::string> JSONRepresentation(const base::Value& value)
{
    return xq_JSONString(value);
}
inline std::optional<std::string> toJSONString(const base::Value& value)
{
    return xq_JSONString(value);
}

// The same text as bytes.
std::optional<std::vector<uint8_t>> xq_JSONData(const base::Value& value);
inline std::optional<std::vector<uint8_t>> toJSONData(const base::Value& value)
{
    return xq_JSONData(value);
}

// Reading ---------------------------------------------------------------------------------------

// Decodes an array or a dictionary. On failure it retries once with the line breaks removed and
// the text cut to its outer JSON value (compatibilityJSONString), so that a raw line break inside
// a string or garbage around the value is forgiven. A failure is logged as "JSON parse error : %@"
// when logging is on.
std::optional<base::Value> xq_JSONObject(std::string_view text);
inline std::optional<base::Value> JSONValue(std::string_view text)
{
    return xq_JSONObject(text);
}
inline std::optional<base::Value> toJSONObject(std::string_view text)
{
    return xq_JSONObject(text);
}

// The text trimmed, then cut after the last "}" (or "]") when it begins with "{" (or "["), then
// cut before the first "{" (or "[") when it ends with "}" (or "]").
std::string compatibilityJSONString(std::string_view text);

// Decodes an array or a dictionary strictly, without the retry; `error` (when given) receives
// the reason of a failure. Nesting deeper than maxJSONDepth is refused, so that nothing built
// from page input can exhaust the stack of the code that later walks it.
using base::maxJSONDepth;
std::optional<base::Value> parseJSONContainer(std::string_view text, std::string* error = nullptr);
inline std::optional<base::Value> parseJSONContainer(
    std::span<const uint8_t> bytes, std::string* error = nullptr)
{
    return parseJSONContainer(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}
