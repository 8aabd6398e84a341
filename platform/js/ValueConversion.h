#pragma once

#include "platform/base/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace js {

class Context;

// Conversion between script values and the engine's value type, following JSON's view of values:
// - undefined, functions and symbols give nothing (an empty optional), null gives Value null;
// - object members whose value gives nothing are skipped; array elements that give nothing, and
//   holes, become null;
// - an object with a toJSON function (dates) is converted as the function's result;
// - numbers stay integers when integral and within 2^53, non-finite numbers become null;
// - a value cyclic through its own members, or nested deeper than maxConversionDepth, has the
//   offending member replaced by null and the failure reported to the context's exception
//   handler (once per conversion);
// - a typed array or an ArrayBuffer is its bytes (a binary Value), read in place at once, never an
//   object of numbered members.
constexpr unsigned maxConversionDepth = 256;

std::optional<base::Value> toValue(Context& context, JSValueRef value);
// The same for a value that must arrive whole (a bridge call's message): a cycle or nesting past
// maxConversionDepth gives nothing, with what went wrong in `failure` ("refers to itself",
// "nests deeper than 256 levels"), and is reported to no one. `failure` is left empty otherwise.
std::optional<base::Value> toValue(Context& context, JSValueRef value, std::string& failure);

// Objects, arrays, texts (malformed UTF-8 replaced), numbers (64-bit integers beyond 2^53 become
// the nearest double), booleans and null; a discarded value gives undefined.
JSValueRef fromValue(Context& context, const base::Value& value);

// The bytes a typed array views (`viewBytes`) or an ArrayBuffer holds (`bufferBytes`), in place in
// the script's memory: valid only until script runs again or the value may be collected. Nothing
// for any other value (an ArrayBuffer is no typed array, nor a typed array an ArrayBuffer).
std::optional<std::span<const uint8_t>> viewBytes(JSContextRef ctx, JSValueRef value);
std::optional<std::span<const uint8_t>> bufferBytes(JSContextRef ctx, JSValueRef value);

} // namespace js
