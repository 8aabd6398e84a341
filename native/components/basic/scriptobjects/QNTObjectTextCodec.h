#pragma once

#include "native/core/QNTBaseComponent.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The script object "$textcodec": "encode" {text, encoding} answers an ArrayBuffer of the text's
// bytes in the encoding (no byte-order mark; empty when the text cannot be written in it);
// "decode" {data: ArrayBuffer, encoding} answers the text, or nothing when the bytes are not
// valid in the encoding. The encoding is an IANA character-set name (default "utf-8"); a name
// the converter does not know means UTF-8. Main thread.
class QNTObjectTextCodec : public QNTBaseComponent {
public:
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;

    // The converter's name for an IANA character-set name: "utf-8" for a name it does not know.
    static std::string encodingForName(std::string_view name);
    // The text's bytes in the encoding; nothing when a character has no form there.
    static std::optional<std::vector<uint8_t>> encode(const std::string& text, const std::string& encoding);
    // The bytes as text; nothing when they are not valid in the encoding.
    static std::optional<std::string> decode(std::span<const uint8_t> bytes, const std::string& encoding);
};
