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
// A text-key entry that holds an element (a child named as the text key) is no text: its element
// keeps its dictionary, and text after such a child joins it in a list.
//
// Documents stream through expat as the engine's other XML readers do: nothing is ever loaded
// from outside the document, and a document that declares entities stops being read at the
// declaration. A document that breaks off keeps what was built before the fault.
//
// Documents are bounded, so that none can exhaust the stack of the code that walks the result
// or the memory of the engine: data longer than maxDocumentBytes, elements nested deeper than
// maxDepth, and a result that would grow past maxContentCost (every name, attribute and text
// counted with its length plus contentEntryCost, so that attribute defaults declared once and
// repeated on every element are counted too) are refused as a whole.
namespace XQTransXMLReader {

inline constexpr size_t maxDepth = 512;
inline constexpr size_t maxDocumentBytes = 32 * 1024 * 1024;
inline constexpr size_t contentEntryCost = 64;
inline constexpr size_t maxContentCost = 128 * 1024 * 1024;

// The messages of the refusals.
inline constexpr const char* nestedTooDeeplyMessage = "xml nested too deeply";
inline constexpr const char* tooLargeMessage = "xml too large";

// The dictionary of the document, or nothing when no element started or the document was
// refused; `refusal` (when given) then receives nestedTooDeeplyMessage or tooLargeMessage, and is
// left alone otherwise.
std::optional<base::Value> dictionaryFromXML(
    std::span<const uint8_t> data, const std::string& textKey, std::string* refusal = nullptr);

// Data whose head (its first 100 bytes; for shorter data all but the last byte) names "GB2312"
// or "GBK" in double quotes, decoded as GB18030 and given back as UTF-8 with those names in the
// first 100 characters replaced by "utf-8"; other data unchanged. Nothing when the data declares
// such an encoding but does not decode as GB18030.
std::optional<std::vector<uint8_t>> redecodedChineseData(std::vector<uint8_t> data);

} // namespace XQTransXMLReader
