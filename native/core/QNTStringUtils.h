#pragma once

#include <string>
#include <string_view>
#include <vector>

// The string helpers of the component engine, for CSS text, attribute values and template text.
namespace QNTString {

// Without white space and line breaks at both ends.
std::string trim(std::string_view text);
// The text between one pair of matching double or single quotes around a text longer than one
// character; otherwise the text itself.
std::string unwrap(std::string_view text);
// Split at a one-character separator met outside parentheses, so that "rgba(0, 0, 0, .5)" stays
// one piece; pieces are trimmed and empty ones left out. The last piece keeps a separator that
// ends the text. A longer separator never matches: the whole text is one trimmed piece.
std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator);
std::vector<std::string> componentsSeparatedByWhitespaceString(std::string_view text);
// The attribute boolean: false only for "false" and "0" (case-sensitive).
bool htmlBoolValue(std::string_view text);

} // namespace QNTString
