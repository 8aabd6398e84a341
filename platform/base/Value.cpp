#include "platform/base/Value.h"

namespace base {

bool isJSONNestedDeeperThan(std::string_view text, size_t limit)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth) {
            --depth;
        }
    }
    return false;
}

Value parseJSON(std::string_view text)
{
    if (isJSONNestedDeeperThan(text))
        return Value(ValueType::discarded);
    return Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

} // namespace base
