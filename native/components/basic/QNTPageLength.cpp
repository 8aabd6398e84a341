#include "native/components/basic/QNTPageLength.h"

#include "native/core/css/QNTConvert.h"

#include <cmath>

std::optional<double> QNTPageLength::points(
    std::string_view text, const QNTUnitContext* context, base::NumberKind kind)
{
    // A number that is not finite ("1e999") is no value at all, not a length of 0.
    if (auto number = base::leadingNumber(text); number && !std::isfinite(*number))
        return std::nullopt;
    QNTValue converted = QNTConvert::convertValue(text, context);
    if (converted.unit != QNTValue::Point && converted.unit != QNTValue::Percent)
        return 0;
    return base::boundedNumber(static_cast<double>(converted.value), kind);
}
