/*
 * Reads a decimal number from the front of a text, and clamps numbers from texts, doubles or
 * Values to a kind's range. leadingNumber() finds the end of the number by hand, so trailing text
 * is ignored, and leaves the conversion to std::from_chars. The boundedNumber() overloads end in
 * the one for doubles, which drops NaN and infinities before clamping, so a text that overflows
 * gives nothing rather than the maximum.
 */
#include "platform/base/Numbers.h"

#include <charconv>

namespace base {

namespace {

    bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

    // The exponent of a decimal's "e" part, clamped far beyond any double's.
    int64_t exponentOf(std::string_view digits)
    {
        constexpr int64_t bound = int64_t(1) << 40;
        size_t i = 0;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        int64_t value = 0;
        // The bound is tested before each step, so value stays below 1.1e13 and cannot overflow;
        // digits after that are ignored.
        for (; i < digits.size() && isDigit(digits[i]) && value < bound; ++i)
            value = value * 10 + (digits[i] - '0');
        return negative ? -value : value;
    }

    // Whether an out-of-range decimal (digits, optional point, optional exponent) is too large
    // rather than too small: the sign of its decimal order of magnitude.
    bool overflows(std::string_view number)
    {
        size_t exponentAt = number.find_first_of("eE");
        std::string_view mantissa = number.substr(0, exponentAt);
        int64_t exponent = exponentAt == std::string_view::npos ? 0 : exponentOf(number.substr(exponentAt + 1));
        size_t point = mantissa.find('.');
        std::string_view integerPart = mantissa.substr(0, point);
        size_t firstSignificant = integerPart.find_first_not_of('0');
        // The order of magnitude is the number of integer digits after the first non-zero one,
        // plus the exponent: "0012e400" gives 2 - 1 + 400 = 401, so it is too large.
        if (firstSignificant != std::string_view::npos)
            return static_cast<int64_t>(integerPart.size() - firstSignificant) - 1 + exponent >= 0;
        std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
        size_t leadingZeros = fraction.find_first_not_of('0');
        if (leadingZeros == std::string_view::npos)
            return false;
        // With nothing but zeros before the point, the zeros after it count downwards:
        // "0.001e-400" gives -2 - 1 - 400 = -403, so it is too small.
        return -static_cast<int64_t>(leadingZeros) - 1 + exponent >= 0;
    }

} // namespace

std::optional<double> leadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    size_t start = i;
    size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    }
    // Digits on either side of the point are enough: ".5" and "5." are numbers, "." and "-" are
    // not.
    if (!digits)
        return std::nullopt;
    // An exponent counts only when digits follow it ("1e" is 1).
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // A second index looks ahead, so that for "12em" the scan stays at the "e" and the number
        // is "12".
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    double value = 0;
    std::string_view number = text.substr(start, i - start);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // from_chars reports too large and too small alike and leaves value unchanged, so overflows()
    // tells them apart. The sign is applied at the end: "-1e999" becomes minus infinity.
    if (error == std::errc::result_out_of_range) {
        value = overflows(number) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> boundedNumber(double value, NumberKind kind)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // For Ratio, 1.5 becomes 1 and -0.2 becomes 0.
    NumberRange range = numberRange(kind);
    if (value < range.min)
        return range.min;
    if (value > range.max)
        return range.max;
    return value;
}

std::optional<double> boundedNumber(std::string_view text, NumberKind kind)
{
    auto number = leadingNumber(text);
    if (!number)
        return std::nullopt;
    return boundedNumber(*number, kind);
}

std::optional<double> boundedNumber(const Value& value, NumberKind kind)
{
    switch (value.type()) {
    case ValueType::boolean:
        return boundedNumber(value.get<bool>() ? 1.0 : 0.0, kind);
    case ValueType::number_integer:
        return boundedNumber(static_cast<double>(value.get<int64_t>()), kind);
    case ValueType::number_unsigned:
        return boundedNumber(static_cast<double>(value.get<uint64_t>()), kind);
    case ValueType::number_float:
        return boundedNumber(value.get<double>(), kind);
    case ValueType::string:
        return boundedNumber(std::string_view(value.get_ref<const std::string&>()), kind);
    default:
        return std::nullopt;
    }
}

} // namespace base
