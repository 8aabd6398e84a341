/*
 * Writes values as compact JSON and reads JSON text back, with arrays and objects the only
 * top-level values let through. Reading takes up to two passes: the strict parser first gets the
 * text as given, and after a failure it gets a copy stripped of line breaks and cut to its outer
 * brackets. A parser exception ends as an empty optional and a reason string.
 */
#include "XQEngine/foundation/XQJSON.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/Log.h"

std::optional<std::string> xq_JSONString(const base::Value& value)
{
    if (!value.is_array() && !value.is_object())
        return std::nullopt;
    return base::toJSON(value);
}

std::optional<std::vector<uint8_t>> xq_JSONData(const base::Value& value)
{
    auto text = xq_JSONString(value);
    if (!text)
        return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::optional<base::Value> parseJSONContainer(std::string_view text, std::string* error)
{
    auto fail = [&](std::string reason) -> std::optional<base::Value> {
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    // Depth is measured on the raw text before any value is built, so a refused text never reaches
    // the parser.
    if (base::isJSONNestedDeeperThan(text, maxJSONDepth))
        return fail("JSON text is nested too deeply");
    try {
        base::Value value = base::Value::parse(text.begin(), text.end());
        if (!value.is_array() && !value.is_object())
            return fail("JSON text did not start with an array or an object");
        return value;
    } catch (const base::Value::exception& exception) {
        return fail(exception.what());
    }
}

std::optional<base::Value> xq_JSONObject(std::string_view text)
{
    std::string firstError;
    if (auto value = parseJSONContainer(text, &firstError))
        return value;
    std::string retryError;
    auto value = parseJSONContainer(
        compatibilityJSONString(stringByReplacingNewLineAndWhitespaceCharacters(text)), &retryError);
    // When the retry succeeds, the first reason is logged, as it tells why the text needed repair;
    // otherwise the retry's own reason is.
    if (base::Log::enabled())
        base::Log::line("JSON parse error : " + (value ? firstError : retryError));
    return value;
}

std::string compatibilityJSONString(std::string_view text)
{
    std::string result = stringByTrimmingWhitespaceAndNewlines(text);
    if (result.starts_with('{')) {
        if (size_t last = result.rfind('}'); last != std::string::npos)
            result.erase(last + 1);
    } else if (result.starts_with('[')) {
        if (size_t last = result.rfind(']'); last != std::string::npos)
            result.erase(last + 1);
    }
    // This tests what the first cut left: `x{"a":1}` skips that cut and loses its "x" here.
    if (result.ends_with('}')) {
        if (size_t first = result.find('{'); first != std::string::npos)
            result.erase(0, first);
    } else if (result.ends_with(']')) {
        if (size_t first = result.find('['); first != std::string::npos)
            result.erase(0, first);
    }
    return result;
}
