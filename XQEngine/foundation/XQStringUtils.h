#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Helpers on the engine's texts (UTF-8 std::string) and bytes: the escaping that turns text into
// script source, Base64, quote trimming, the letter-rotation scrambler and the lookup of the
// engine's localised messages. None throws; text that is not valid UTF-8 is handled, never
// trusted.

// UTF-8 -----------------------------------------------------------------------------------------

bool isValidUTF8(std::string_view text);
// Appends the code point's UTF-8 bytes (the caller passes a valid scalar value).
void appendUTF8(std::string& out, char32_t c);
// The length in UTF-16 code units, the length that page scripts see (an invalid byte counts one).
size_t utf16Length(std::string_view text);
// The text as UTF-16 code units; invalid bytes become U+FFFD.
std::u16string toUTF16(std::string_view text);
// The byte offset reached after `units` UTF-16 code units from `offset` (the end at most).
size_t advanceUTF16(std::string_view text, size_t offset, size_t units);
// Lower-cased letter by letter over the whole of Unicode; invalid bytes are kept as they are.
std::string lowercaseString(std::string_view text);
// Equal when lower-cased.
bool caseInsensitiveEquals(std::string_view a, std::string_view b);

// The text without white space and line breaks (Unicode spaces included) at either end.
std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text);
// The text with every line-break character (LF, VT, FF, CR, NEL, U+2028, U+2029) removed and the
// lines joined with nothing between them; other white space stays.
std::string stringByReplacingNewLineAndWhitespaceCharacters(std::string_view text);

// Script source --------------------------------------------------------------------------------

// A double-quoted script string literal. U+00A0, U+2028, U+2029 and U+FEFF are first replaced by
// the six characters "\u00A0", "\u2028", "\u2029" and "\uFEFF", whose backslash the literal then
// escapes: JSON.parse of the literal's value restores the characters, while a plain string value
// keeps them escaped. Control characters become \b \t \n \v \f \r or \u%04x; bytes that are not
// UTF-8 become U+FFFD.
std::string escapedJsonString(std::string_view text);

// The bytes as UTF-8 text with a backslash before every line feed, carriage return, double
// quote, ampersand, apostrophe and backslash. The text ends at the first zero byte; nothing for
// empty bytes or bytes that are not UTF-8.
std::optional<std::string> escapedString(std::span<const uint8_t> bytes);

// The text between one pair of enclosing double quotes or apostrophes; the text unchanged when it
// is not enclosed by a matching pair.
std::string trimQuotationMarks(std::string_view text);

// Base64 ---------------------------------------------------------------------------------------

// Standard Base64 (RFC 4648 alphabet, "=" padding); nothing when the text holds any character
// outside the alphabet (line breaks and spaces included) or is not padded.
std::optional<std::vector<uint8_t>> dataFromBase64String(std::string_view text);
// Standard Base64 with padding and without line breaks.
std::string base64EncodedString(std::span<const uint8_t> bytes);
std::string base64EncodedString(std::string_view text);

// Letter rotation ------------------------------------------------------------------------------

// ROT13 of the ASCII letters; every other byte stays.
std::string rot13(std::string_view text);
// rot13 of the Base64 of the text's bytes.
std::string encryptString(std::string_view text);
// The inverse of encryptString; nothing when the text is not the Base64 of UTF-8 text.
std::optional<std::string> decryptString(std::string_view text);
