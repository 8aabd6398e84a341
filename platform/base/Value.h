#pragma once

#include <nlohmann/json.hpp>

namespace base {

// The one value type of the engine: parameter dictionaries, results, errors, preferences and
// everything that crosses the script bridge. Null, booleans, integers, doubles, texts, arrays
// and objects (keys sorted). Read dictionaries through the engine's typed getters, not directly.
using Value = nlohmann::json;
using ValueType = nlohmann::json::value_t;

// Parses JSON text without throwing; a discarded value (`is_discarded()`) on malformed input.
inline Value parseJSON(std::string_view text)
{
    return Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

// Compact JSON text; invalid UTF-8 in texts is replaced rather than thrown on.
inline std::string toJSON(const Value& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace base
