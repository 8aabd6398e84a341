#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// XML text turned into the dictionary pages read: {root name: root value}, where an element's
// value is a dictionary of its attributes, its text under the text key (a list when text pieces
// lie between child elements) and its children under their names (a list once a name repeats).
// An element holding only text becomes that text (pieces joined with "\n"); one holding nothing
// disappears from its parent. Names keep their namespace prefixes; every value is a text.
//
// Documents stream through expat as the engine's other XML readers do: nothing is ever loaded
// from outside the document, and a document that declares entities stops being read at the
// declaration. A document that breaks off keeps what was built before the fault.
namespace XQTransXMLReader {

// The dictionary of the document, or nothing when no element started.
std::optional<base::Value> dictionaryFromXML(std::span<const uint8_t> data, const std::string& textKey);

// Data whose head (its first 100 bytes; for shorter data all but the last byte) names "GB2312"
// or "GBK" in double quotes, decoded as GB18030 and given back as UTF-8 with those names in the
// first 100 characters replaced by "utf-8"; other data unchanged. Nothing when the data declares
// such an encoding but does not decode as GB18030.
std::optional<std::vector<uint8_t>> redecodedChineseData(std::vector<uint8_t> data);

} // namespace XQTransXMLReader
