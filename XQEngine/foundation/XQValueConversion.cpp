/*
 * Reads numbers and truth values from text, converts JSON numbers to fixed widths, and writes
 * values as text. The 32-bit and 64-bit integer variants share one helper that works from the
 * bounds of the result, and the float variants narrow the double result through toFloat.
 * Descriptions are written recursively into a DescriptionText, which keeps bytes up to a limit but
 * counts them all; the limited description and prefix both rely on it for a cut that does not
 * split a character. sentText picks JSON for containers and the description for the rest.
 */
#include "XQEngine/foundation/XQValueConversion.h"

#include "platform/base/Numbers.h"

#include "XQEngine/foundation/XQJSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t skipSpace(std::string_view text, size_t i = 0)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

// Reads sign and digits, clamping to [minimum, maximum] instead of overflowing.
int64_t clampedInteger(std::string_view text, int64_t minimum, int64_t maximum)
{
    size_t i = skipSpace(text);
    bool negative = false;
    // Just one sign is read, and no space may follow it: "+-5" and "- 5" both give 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulate toward the sign's bound so that the minimum itself is reachable.
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        int digit = text[i] - '0';
        if (negative) {
            // The bound is tested before multiplying, so value * 10 cannot overflow. For 32 bits
            // and digit 8, (-2147483648 + 8) / 10 is -214748364, and that value goes on to reach
            // exactly -2147483648; digit 9 moves the bound to -214748363, so the same value
            // returns the minimum.
            if (value < (minimum + digit) / 10)
                return minimum;
            value = value * 10 - digit;
            if (value < minimum)
                return minimum;
        } else {
            // The same test upward: for 2147483647 and digit 7 the bound is 214748364, which
            // yields the maximum itself, while digit 8 lowers it to 214748363 and saturates. The
            // digits after that need no reading, as they could only move the value further out.
            if (value > (maximum - digit) / 10)
                return maximum;
            value = value * 10 + digit;
            if (value > maximum)
                return maximum;
        }
    }
    return value;
}

// A double beyond float's range becomes infinite rather than undefined.
float toFloat(double value)
{
    // Infinity and NaN skip this branch because the cast keeps them. 1e39 is finite as a double
    // but above float's maximum of about 3.4e38, so it becomes infinite here.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

template <class Integer> Integer clampedFromReal(double value)
{
    // NaN compares false with every bound, so no range check can place it; it is given 0
    // beforehand.
    return std::isnan(value) ? 0 : base::boundedInteger<Integer>(value);
}

template <class Integer> Integer integerOfNumber(const base::Value& number)
{
    using Limits = std::numeric_limits<Integer>;
    switch (number.type()) {
    case base::ValueType::boolean:
        return number.get<bool>() ? 1 : 0;
    case base::ValueType::number_integer: {
        int64_t value = number.get<int64_t>();
        if (value < Limits::min())
            return Limits::min();
        if (value > Limits::max())
            return Limits::max();
        return static_cast<Integer>(value);
    }
    case base::ValueType::number_unsigned: {
        uint64_t value = number.get<uint64_t>();
        // The maximum is cast to unsigned so that both sides of the comparison have the same
        // signedness. For 32 bits, 3000000000 gives 2147483647.
        return value > static_cast<uint64_t>(Limits::max()) ? Limits::max() : static_cast<Integer>(value);
    }
    case base::ValueType::number_float:
        return clampedFromReal<Integer>(number.get<double>());
    default:
        return 0;
    }
}

// Strings that need no quotes in a property-list description.
bool isPlainWord(std::string_view text)
{
    // An empty string has to be quoted, or nothing would be visible where it stands in a
    // description.
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(static_cast<char>(c))
            || c == '_' || c == '.' || c == '$';
        if (!plain)
            return false;
    }
    return true;
}

// Where a description is written: the first `limit` bytes are kept, every byte is counted, so
// that a cut description still knows how long the whole one is without making it.
class DescriptionText {
public:
    explicit DescriptionText(size_t limit)
        : m_limit(limit)
    {
    }

    bool full() const { return m_text.size() >= m_limit; }
    void append(std::string_view text)
    {
        m_total += text.size();
        // The full() test keeps the unsigned subtraction from wrapping. The cut may fall inside a
        // character; take() removes such a remainder.
        if (!full())
            m_text.append(text.substr(0, m_limit - m_text.size()));
    }
    void append(char c) { append(std::string_view(&c, 1)); }
    void appendSpaces(size_t count)
    {
        m_total += count;
        if (!full())
            m_text.append(std::min(count, m_limit - m_text.size()), ' ');
    }
    // Bytes that are past the limit: counted only.
    void count(size_t bytes) { m_total += bytes; }

    size_t total() const { return m_total; }
    // The kept text, ending on a whole character.
    std::string take()
    {
        // More bytes counted than kept means the text was cut. The loop steps back over
        // continuation bytes to just behind the lead byte, which tells the character's length.
        // With limit 4, "abc" followed by the bytes C3 A9 is kept as "abc" and C3; a two-byte
        // character at offset 3 would end at 5, beyond 4, so the text shrinks to "abc".
        if (m_total > m_text.size()) {
            size_t lead = m_text.size();
            while (lead > 0 && (static_cast<unsigned char>(m_text[lead - 1]) & 0xC0) == 0x80)
                --lead;
            if (lead > 0) {
                auto first = static_cast<unsigned char>(m_text[lead - 1]);
                size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
                if (lead - 1 + length > m_text.size())
                    m_text.resize(lead - 1);
            }
        }
        // The text is moved out, so this has to be the last use of the kept bytes.
        return std::move(m_text);
    }

private:
    size_t m_limit;
    size_t m_total = 0;
    std::string m_text;
};

// Takes a reference because the default case returns a view of the caller's character; with a
// by-value parameter that view would outlive what it points to.
std::string_view escapeOf(const char& c)
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\t':
        return "\\t";
    case '\r':
        return "\\r";
    default:
        return std::string_view(&c, 1);
    }
}

void appendQuotedIfNeeded(DescriptionText& out, std::string_view text)
{
    if (isPlainWord(text)) {
        out.append(text);
        return;
    }
    out.append('"');
    size_t i = 0;
    // With limit 3 and the text a"b"c, the opening quote, the a and the first escape count 4 bytes
    // and fill the limit; the rest, b"c, counts 3 + 1, and the closing quote makes 9, the length
    // of the whole quoted form.
    for (; i < text.size() && !out.full(); ++i)
        out.append(escapeOf(text[i]));
    // Past the limit the rest is only counted: each escaped character takes two bytes.
    auto rest = text.substr(i);
    out.count(rest.size() + static_cast<size_t>(std::count_if(rest.begin(), rest.end(), [](char c) {
        return c == '"' || c == '\\' || c == '\n' || c == '\t' || c == '\r';
    })));
    out.append('"');
}

void appendIndent(DescriptionText& out, int level)
{
    out.appendSpaces(static_cast<size_t>(level) * 4);
}

// Nesting is bounded by the JSON reader's depth limit; values built in code are expected to be
// shallow as well.
void appendDescription(DescriptionText& out, const base::Value& value, int level, bool nested)
{
    if (value.is_array()) {
        out.append("(\n");
        for (size_t i = 0; i < value.size(); ++i) {
            appendIndent(out, level + 1);
            // The walk goes on even when `out` is full, since the total has to include every
            // element.
            appendDescription(out, value[i], level + 1, true);
            // Commas stand between elements only, whereas each dictionary entry ends in ";". An
            // empty array gives "(\n)".
            out.append(i + 1 < value.size() ? ",\n" : "\n");
        }
        appendIndent(out, level);
        out.append(')');
        return;
    }
    if (value.is_object()) {
        out.append("{\n");
        for (const auto& [key, element] : value.items()) {
            appendIndent(out, level + 1);
            appendQuotedIfNeeded(out, key);
            out.append(" = ");
            appendDescription(out, element, level + 1, true);
            out.append(";\n");
        }
        appendIndent(out, level);
        out.append('}');
        return;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // A string on its own is written as it is; inside a container it is quoted when needed, so
        // that its spaces or separators are not mistaken for the structure.
        if (nested)
            appendQuotedIfNeeded(out, text);
        else
            out.append(text);
        return;
    }
    out.append(
        value.is_null() || value.is_discarded() ? std::string("null") : XQValueConversion::numberText(value));
}

} // namespace

int64_t XQValueConversion::integerFromString(std::string_view text)
{
    return clampedInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int32_t XQValueConversion::intFromString(std::string_view text)
{
    // The bounds passed are those of int32_t, so the cast loses nothing.
    return static_cast<int32_t>(
        clampedInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double XQValueConversion::realFromString(std::string_view text)
{
    return base::leadingNumber(text).value_or(0);
}

float XQValueConversion::floatFromString(std::string_view text)
{
    return toFloat(realFromString(text));
}

bool XQValueConversion::boolFromString(std::string_view text)
{
    size_t i = skipSpace(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Once the zeros are skipped, "007" is true by its 7 and "0.5" is false because "." is what
    // remains. "-0" runs to the end of the text and is false too.
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t XQValueConversion::integerFromNumber(const base::Value& number)
{
    return integerOfNumber<int64_t>(number);
}

int32_t XQValueConversion::intFromNumber(const base::Value& number)
{
    return integerOfNumber<int32_t>(number);
}

double XQValueConversion::realFromNumber(const base::Value& number)
{
    switch (number.type()) {
    case base::ValueType::boolean:
        return number.get<bool>() ? 1 : 0;
    case base::ValueType::number_integer:
        // A double holds every integer exactly only up to 2^53; larger ones may be rounded, as
        // 2^53 + 1 is.
        return static_cast<double>(number.get<int64_t>());
    case base::ValueType::number_unsigned:
        return static_cast<double>(number.get<uint64_t>());
    case base::ValueType::number_float:
        return number.get<double>();
    default:
        return 0;
    }
}

float XQValueConversion::floatFromNumber(const base::Value& number)
{
    return toFloat(realFromNumber(number));
}

bool XQValueConversion::boolFromNumber(const base::Value& number)
{
    switch (number.type()) {
    case base::ValueType::boolean:
        return number.get<bool>();
    case base::ValueType::number_integer:
        return number.get<int64_t>() != 0;
    case base::ValueType::number_unsigned:
        return number.get<uint64_t>() != 0;
    case base::ValueType::number_float:
        // The real is compared without truncation, so 0.5 is true although integerFromNumber gives
        // 0 for it. NaN differs from 0 and is true as well.
        return number.get<double>() != 0;
    default:
        return false;
    }
}

std::string XQValueConversion::numberText(const base::Value& number)
{
    switch (number.type()) {
    case base::ValueType::boolean:
        return number.get<bool>() ? "1" : "0";
    case base::ValueType::number_integer:
        return std::to_string(number.get<int64_t>());
    case base::ValueType::number_unsigned:
        return std::to_string(number.get<uint64_t>());
    case base::ValueType::number_float: {
        double value = number.get<double>();
        // Handled before to_chars so that NaN reads the same whatever its sign bit.
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value < 0 ? "-inf" : "inf";
        char buffer[32];
        // to_chars picks the shorter of fixed and scientific notation: 3.0 becomes "3" and
        // 100000.0 becomes "1e+05". It writes no terminating zero, so the string is built from the
        // range; the longest double takes 24 characters and fits the buffer.
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return error == std::errc {} ? std::string(buffer, end) : std::string();
    }
    default:
        return {};
    }
}

std::string XQValueConversion::description(const base::Value& value)
{
    switch (value.type()) {
    case base::ValueType::string:
        return value.get<std::string>();
    case base::ValueType::null:
    case base::ValueType::discarded:
        return "null";
    case base::ValueType::array:
    case base::ValueType::object: {
        // The largest size_t as the limit means that nothing is cut.
        DescriptionText out(std::numeric_limits<size_t>::max());
        appendDescription(out, value, 0, false);
        return out.take();
    }
    default:
        return numberText(value);
    }
}

std::string XQValueConversion::description(const base::Value& value, size_t maxBytes, size_t& fullBytes)
{
    DescriptionText out(maxBytes);
    appendDescription(out, value, 0, false);
    // This comes from the byte counter, so it is the whole length even when maxBytes is 0 and no
    // text is kept.
    fullBytes = out.total();
    return out.take();
}

std::string XQValueConversion::prefix(std::string_view text, size_t maxBytes)
{
    // Text within the limit comes back unchanged; the search for a split character is made only
    // after a cut.
    DescriptionText out(maxBytes);
    out.append(text);
    return out.take();
}

std::string XQValueConversion::sentText(const base::Value& value)
{
    // A string is sent bare, without JSON quotes, and true on its own as "1". When xq_JSONString
    // yields nothing for a container, the text is empty.
    if (value.is_object() || value.is_array())
        return xq_JSONString(value).value_or("");
    return description(value);
}
