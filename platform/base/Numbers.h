#pragma once

#include "platform/base/Limits.h"
#include "platform/base/Value.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

// The one reader of outside numbers. A number a page (or a server, or a file) hands the engine
// becomes a finite value of a declared kind, clamped to that kind's range (base/Limits.h), or
// nothing when it is not a finite number (NaN, infinities, a text without digits): the caller then
// takes its "no value" (the default, or nothing done). The float-to-integer cast of outside input
// happens here and nowhere else (boundedInteger).
namespace base {

enum class NumberKind {
    Length, // a size in points: 0 ... maxLength
    Coordinate, // a position or offset in points: -maxLength ... maxLength
    Count, // how many: 0 ... maxCount
    Index, // a position in a sequence: 0 ... maxIndex
    Milliseconds, // a duration or delay: 0 ... maxDurationMilliseconds
    Seconds, // the same in seconds: 0 ... maxDurationMilliseconds / 1000
    Scale, // a factor: -maxScale ... maxScale
    Ratio, // a fraction: 0 ... 1
    BlurRadius, // a blur or shadow radius in points: 0 ... maxBlurRadius
    Quantity, // a value set and read back: -maxQuantity ... maxQuantity
    DrawingCoordinate, // a position, size or angle of a 2D drawing before its transform:
                       // -maxDrawingCoordinate ... maxDrawingCoordinate
    ByteOffset, // a byte position or byte count in a file: 0 ... maxByteOffset
};

struct NumberRange {
    double min;
    double max;
};

constexpr NumberRange numberRange(NumberKind kind)
{
    switch (kind) {
    case NumberKind::Length:
        return { 0, limits::maxLength };
    case NumberKind::Coordinate:
        return { -limits::maxLength, limits::maxLength };
    case NumberKind::Count:
        return { 0, limits::maxCount };
    case NumberKind::Index:
        return { 0, limits::maxIndex };
    case NumberKind::Milliseconds:
        return { 0, limits::maxDurationMilliseconds };
    case NumberKind::Seconds:
        return { 0, limits::maxDurationMilliseconds / 1000 };
    case NumberKind::Scale:
        return { -limits::maxScale, limits::maxScale };
    case NumberKind::Ratio:
        return { 0, 1 };
    case NumberKind::BlurRadius:
        return { 0, limits::maxBlurRadius };
    case NumberKind::Quantity:
        return { -limits::maxQuantity, limits::maxQuantity };
    case NumberKind::DrawingCoordinate:
        return { -limits::maxDrawingCoordinate, limits::maxDrawingCoordinate };
    case NumberKind::ByteOffset:
        return { 0, limits::maxByteOffset };
    }
    return { 0, 0 };
}

// The value clamped to the kind's range; nothing when it is not finite.
std::optional<double> boundedNumber(double value, NumberKind kind);
// The leading decimal number of a text after white space ("12px" is 12, "1e19" 1e19, " -3.5e2x"
// -350, "0x10" 0), clamped; nothing when the text has no digits there or overflows to infinity.
std::optional<double> boundedNumber(std::string_view text, NumberKind kind);
// A number (booleans are 1 and 0) or a text as above; nothing for anything else.
std::optional<double> boundedNumber(const Value& value, NumberKind kind);

// The leading decimal number of a text as it stands (no kind, no clamping): infinite when it
// overflows, nothing when there are no digits.
std::optional<double> leadingNumber(std::string_view text);

// A finite or infinite double as an integer of type Int: truncated toward zero and clamped to
// [low, high]; NaN gives low. The only float-to-integer conversion of outside numbers.
template <class Int>
constexpr Int boundedInteger(double value, Int low = std::numeric_limits<Int>::min(),
    Int high = std::numeric_limits<Int>::max())
{
    static_assert(std::is_integral_v<Int>);
    if (std::isnan(value) || value <= static_cast<double>(low))
        return low;
    // A double at or above 2^63 (the first one past int64's range) is out of range for every
    // type up to 64 bits; below it the truncation is exact enough to compare.
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<Int>(value);
}

// A number of the kind read as an integer of type Int (a count, an index, whole milliseconds):
// nothing when it is not finite.
template <class Int>
std::optional<Int> boundedIntegerNumber(const Value& value, NumberKind kind)
{
    auto number = boundedNumber(value, kind);
    if (!number)
        return std::nullopt;
    return boundedInteger<Int>(*number);
}

} // namespace base
