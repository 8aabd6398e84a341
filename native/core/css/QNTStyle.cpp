#include "native/core/css/QNTStyle.h"

#include "XQEngine/foundation/XQValueConversion.h"

namespace QNTStyle {

QNTStyleDictionary fromValue(const base::Value& dict)
{
    QNTStyleDictionary style;
    if (!dict.is_object())
        return style;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        if (it->is_string())
            style.insert_or_assign(it.key(), it->get<std::string>());
        else if (it->is_number() || it->is_boolean())
            style.insert_or_assign(it.key(), XQValueConversion::numberText(*it));
    }
    return style;
}

base::Value toValue(const QNTStyleDictionary& style)
{
    base::Value dict = base::Value::object();
    for (auto& [name, value] : style)
        dict[name] = value;
    return dict;
}

QNTStyleRules rulesFromValue(const base::Value& sheet)
{
    QNTStyleRules rules;
    if (!sheet.is_object())
        return rules;
    for (auto it = sheet.begin(); it != sheet.end(); ++it) {
        if (it->is_object())
            rules.insert_or_assign(it.key(), fromValue(*it));
    }
    return rules;
}

void merge(QNTStyleDictionary& into, const QNTStyleDictionary& from)
{
    if (into.empty()) {
        into = from;
        return;
    }
    for (auto& [name, value] : from)
        into.insert_or_assign(name, value);
}

const std::string* find(const QNTStyleDictionary& style, std::string_view name)
{
    auto it = style.find(name);
    return it == style.end() ? nullptr : &it->second;
}

} // namespace QNTStyle
