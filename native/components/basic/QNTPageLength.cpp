#include "native/components/basic/QNTPageLength.h"

#include "native/core/css/QNTConvert.h"

#include <string>

std::optional<double> QNTPageLength::points(
    std::string_view text, const QNTUnitContext* context, base::NumberKind kind)
{
    QNTValue converted = QNTConvert::convertValue(text, context);
    if (converted.unit != QNTValue::Point && converted.unit != QNTValue::Percent)
        return 0;
    auto number = base::boundedNumber(text, kind);
    if (!number)
        return std::nullopt;
    double unit = 1;
    if (converted.unit == QNTValue::Point) {
        size_t suffix = text.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") + 1;
        unit = QNTConvert::convertValue("1" + std::string(text.substr(suffix)), context).value;
    }
    return base::boundedNumber(*number * unit, kind);
}
