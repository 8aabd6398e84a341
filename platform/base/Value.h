#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The one value type of the engine: parameter dictionaries, results, errors, preferences and
// everything that crosses the script bridge. Null, booleans, integers, doubles, texts, arrays
// and objects (keys sorted). Read dictionaries through the engine's typed getters, not directly.
using Value = nlohmann::json;
using ValueType = nlohmann::json::value_t;

// The deepest nesting of arrays and objects that JSON text may have: writing, copying and
// destroying a value walk it recursively, so anything deeper built from outside input could
// exhaust the stack.
inline constexpr size_t maxJSONDepth = 512;

// Whether the brackets of the text ("[" and "{", those inside strings not counted) nest deeper
// than `limit`. Stops at the first bracket over the limit.
bool isJSONNestedDeeperThan(std::string_view text, size_t limit = maxJSONDepth);

// JSON text whose "\\uXXXX" escapes of lone UTF-16 surrogates (a high one not followed by a low
// one, or a low one alone) read "\\uFFFD", as WebKit's decoders turn them into U+FFFD; nothing
// when the text has none. What JavaScript's JSON.stringify writes of a string cut inside a pair.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text);

// Parses JSON text without throwing; a discarded value (`is_discarded()`) on malformed input and
// on text nested deeper than maxJSONDepth. Lone surrogates become U+FFFD; NUL ("\\u0000") is kept.
Value parseJSON(std::string_view text);

// Compact JSON text; invalid UTF-8 in texts is replaced rather than thrown on.
inline std::string toJSON(const Value& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace base
