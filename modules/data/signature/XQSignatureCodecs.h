#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The hexadecimal and Base64 text forms in which the signature module hands cipher bytes to pages
// and reads them back. Each cipher operation uses one particular codec, and the codecs differ on
// purpose in letter case, padding, what they skip and when they refuse input: pages and servers
// that exchange cipher text with the module rely on these exact forms, so none of them is to be
// "tidied" into another. Stateless; any thread.
namespace signature {

// A text's bytes, as the cipher functions take them.
inline std::span<const uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

// Encoders -------------------------------------------------------------------------------------

// Two lower-case digits per byte; empty bytes give the empty text.
std::string hexStringFromData(std::span<const uint8_t> bytes);
// Standard Base64 (RFC 4648, "+" and "/") with "=" padding and no line breaks.
std::string base64Encoding(std::span<const uint8_t> bytes);
// The same text as base64Encoding; the length given does not change it.
std::string base64StringFromData(std::span<const uint8_t> bytes, size_t length);
// Standard Base64 without "=" padding.
std::string newStringInBase64FromData(std::span<const uint8_t> bytes);

// Decoders -------------------------------------------------------------------------------------

// Strict: the text must be ASCII; white space and "=" are skipped wherever they stand; any other
// character outside the alphabet, or a final group of a single character, gives nothing. The
// empty text gives empty bytes.
std::optional<std::vector<uint8_t>> dataWithBase64EncodedString(std::string_view text);
// Lenient: characters outside the alphabet (other than "=") are skipped; the first "=" ends the
// decoding, adding what its group holds; without "=" a final group of fewer than four characters
// adds nothing. Never fails.
std::vector<uint8_t> base64DataFromString(std::string_view text);
// Nothing for the empty text. An odd count of characters: the first character alone is the first
// byte, the rest is read in pairs. Digits in either case.
std::optional<std::vector<uint8_t>> hexStringFromStr(std::string_view text);
// Whole pairs from the start; an odd last character is ignored. Digits in either case.
std::vector<uint8_t> hexPairsToData(std::string_view text);

// The value of one piece of one or two hexadecimal characters: its leading hexadecimal digits
// (so "a?" is 0x0A), 0 when it starts with none.
uint8_t hexPieceValue(std::string_view piece);

} // namespace signature

// The codecs of the module's shared cipher object and of its AES-128 family.
class XQConvertUtil {
public:
    // Two lower-case digits for each of the first `count` bytes; no buffer gives the empty text.
    static std::string parseByteArray2HexString(const uint8_t* bytes, size_t count);
    // Upper-cases the text and reads it in pairs, high digit first. A text of an odd number of
    // characters gives nothing: its last digit has no partner, and reading one would go past
    // the end of the text.
    static std::optional<std::vector<uint8_t>> parseHexToByteArray(std::string_view text);
};
