// The one reader of outside numbers: the hostile values a page can send, for every kind.

#include "platform/base/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using base::NumberKind;

constexpr double inf = std::numeric_limits<double>::infinity();

// expected is nullopt where no finite number can be read, and otherwise the number after clamping
// to the range of its kind.
struct NumberCase {
    base::Value value;
    NumberKind kind;
    std::optional<double> expected;
};

TEST(Numbers, HostileValuesBecomeFiniteValuesOfTheirKindOrNothing)
{
    // Infinity is refused, but a finite number that is too large is clamped: inf gives nothing,
    // 1e39 as a Length gives maxLength. Text is read up to where its number ends, so " 20px" gives
    // 20 and "1e39px" is clamped like the number. The lower end depends on the kind: -1 becomes 0
    // as a Length and stays -1 as a Coordinate. Milliseconds and Seconds share one longest
    // duration, hence the division by 1000.
    const std::vector<NumberCase> cases {
        { std::nan(""), NumberKind::Length, std::nullopt },
        { inf, NumberKind::Coordinate, std::nullopt },
        { -inf, NumberKind::Milliseconds, std::nullopt },
        { "1e999", NumberKind::Length, std::nullopt }, // a text that overflows is not finite either
        { "-1e999", NumberKind::Coordinate, std::nullopt },
        { "abc", NumberKind::Count, std::nullopt },
        { "", NumberKind::Count, std::nullopt },
        { base::Value::object(), NumberKind::Count, std::nullopt },
        { nullptr, NumberKind::Count, std::nullopt },
        { -1, NumberKind::Milliseconds, 0.0 },
        { -1, NumberKind::Length, 0.0 },
        { -1, NumberKind::Coordinate, -1.0 },
        { 0, NumberKind::Scale, 0.0 },
        { 1e39, NumberKind::Length, base::limits::maxLength },
        { -1e39, NumberKind::Coordinate, -base::limits::maxLength },
        { 1e300, NumberKind::Count, base::limits::maxCount },
        { 1e12, NumberKind::Milliseconds, base::limits::maxDurationMilliseconds },
        { 1e12, NumberKind::Seconds, base::limits::maxDurationMilliseconds / 1000 },
        { 10000, NumberKind::BlurRadius, base::limits::maxBlurRadius },
        { 1e19, NumberKind::Quantity, base::limits::maxQuantity },
        { "1e19", NumberKind::Quantity, base::limits::maxQuantity },
        { "1e39px", NumberKind::Coordinate, base::limits::maxLength },
        { " 20px", NumberKind::Length, 20.0 },
        { "-3.5e2x", NumberKind::Coordinate, -350.0 },
        { "1e-400", NumberKind::Scale, 0.0 }, // underflow is zero, not infinity
        { "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000001",
            NumberKind::Scale, 0.0 },
        { 2.5, NumberKind::Ratio, 1.0 },
        { true, NumberKind::Count, 1.0 },
        { uint64_t(18446744073709551615ull), NumberKind::Index, base::limits::maxIndex },
        { int64_t(-9223372036854775807ll), NumberKind::Index, 0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        // Both sides are optionals and are compared exactly, so a refused value cannot pass for
        // zero.
        EXPECT_EQ(base::boundedNumber(c.value, c.kind), c.expected);
    }
}

TEST(Numbers, EveryKindsRangeIsFiniteAndOrdered)
{
    // The kinds are listed by hand; a new one is covered only once it is added here.
    for (auto kind : { NumberKind::Length, NumberKind::Coordinate, NumberKind::Count, NumberKind::Index,
             NumberKind::Milliseconds, NumberKind::Seconds, NumberKind::Scale, NumberKind::Ratio,
             NumberKind::BlurRadius, NumberKind::Quantity }) {
        auto range = base::numberRange(kind);
        EXPECT_TRUE(std::isfinite(range.min) && std::isfinite(range.max));
        EXPECT_LT(range.min, range.max);
        // Every value of a range converts to a 64-bit integer without undefined behaviour.
        EXPECT_LE(range.max, 9.2e18);
    }
}

TEST(Numbers, IntegersTruncateAndSaturateWithoutUndefinedCasts)
{
    EXPECT_EQ(base::boundedInteger<int64_t>(1e19), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(base::boundedInteger<int64_t>(-1e19), std::numeric_limits<int64_t>::min());
    // This literal has no exact double and rounds up to 2^63, one more than int64_t can hold. A
    // test for "greater than the maximum", done in double, would compare 2^63 with itself and let
    // it through to an undefined cast.
    EXPECT_EQ(base::boundedInteger<int64_t>(9223372036854775807.0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(base::boundedInteger<int32_t>(inf), std::numeric_limits<int32_t>::max());
    // NaN compares false with everything, so it needs an answer of its own: the lower bound, not
    // zero.
    EXPECT_EQ(base::boundedInteger<int32_t>(std::nan("")), std::numeric_limits<int32_t>::min());
    // Truncation goes toward zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(base::boundedInteger<int>(-2.9), -2);
    EXPECT_EQ(base::boundedInteger<int>(2.9, 0, 2), 2);
    // A negative number stops at 0 for an unsigned type instead of wrapping round to a huge one.
    EXPECT_EQ(base::boundedInteger<size_t>(-5.0), 0u);
    EXPECT_EQ(base::boundedIntegerNumber<int>(base::Value("1e12"), NumberKind::Count),
        static_cast<int>(base::limits::maxCount));
    // Unlike boundedInteger, which turns NaN into its lower bound, this form keeps a refused value
    // apart as nullopt.
    EXPECT_EQ(base::boundedIntegerNumber<int>(base::Value(std::nan("")), NumberKind::Count), std::nullopt);
}

} // namespace
