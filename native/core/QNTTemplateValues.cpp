#include "native/core/QNTTemplateValues.h"

#include "native/core/QNTHookBatch.h"
#include "platform/base/Limits.h"
#include "platform/js/Context.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The reader of plain results. It writes a plain object as the operations of a batch text (see
// QNTHookBatchReader): ["o", path...] for every object below the top one, ["v", path..., key,
// value] for every member that is a text, number, truth value or null, as JSON.stringify writes
// them. Anything it does not read as the generic conversion would (another prototype, a toJSON,
// an accessor, an inherited member, an array, more than `plainResultDepth` levels) gives
// undefined. Members that are undefined, functions, symbols or big integers are left out, as the
// generic conversion leaves them. It holds its own references to the functions it uses and
// calls no method a page could replace.
constexpr int plainResultDepth = 32;

std::string plainResultReader()
{
    return "(function () {"
           " var stringify = JSON.stringify, prototypeOf = Object.getPrototypeOf,"
           " describe = Object.getOwnPropertyDescriptor, plain = Object.prototype,"
           " own = Function.prototype.call.bind(Object.prototype.hasOwnProperty);"
           " function members(object, path, depth) {"
           "  if (depth > "
        + std::to_string(plainResultDepth)
        + " || prototypeOf(object) !== plain || 'toJSON' in object) return undefined;"
          "  var out = '';"
          "  for (var key in object) {"
          "   if (!own(object, key)) return undefined;"
          "   var member = describe(object, key);"
          "   if (!own(member, 'value')) return undefined;"
          "   var value = member.value, type = typeof value, at = path + ',' + stringify(key);"
          "   if (type === 'object' && value !== null) {"
          "    var inner = members(value, at, depth + 1);"
          "    if (inner === undefined) return undefined;"
          "    out += ',[\"o\"' + at + ']' + inner;"
          "   } else if (value === null || type === 'string' || type === 'boolean' || type === 'number') {"
          "    out += ',[\"v\"' + at + ',' + stringify(value) + ']';"
          "   }"
          "  }"
          "  return out;"
          " }"
          " return function (value) {"
          "  if (value === null || typeof value !== 'object') return undefined;"
          "  var out = members(value, '', 0);"
          "  return out === undefined ? undefined : '[[\"o\"]' + out + ']'; };"
          "})()";
}

// The dictionary a reader's text writes; nothing for a text it did not write.
std::optional<base::Value> plainResult(std::string_view text)
{
    base::Value result = base::Value::object();
    QNTHookBatchReader reader(text);
    std::vector<base::Value> operation;
    try {
        while (reader.next(operation)) {
            bool object = !operation.empty() && operation[0] == "o";
            if (!object && (operation.size() < 3 || operation[0] != "v"))
                return std::nullopt;
            size_t path = operation.size() - (object ? 1 : 3);
            base::Value* at = &result;
            for (size_t i = 1; i <= path; ++i) {
                if (!operation[i].is_string() || !at->is_object())
                    return std::nullopt;
                at = &(*at)[operation[i].get_ref<const std::string&>()];
            }
            if (object) {
                *at = base::Value::object();
            } else if (at->is_object() && operation[path + 1].is_string()) {
                (*at)[operation[path + 1].get_ref<const std::string&>()] = std::move(operation[path + 2]);
            } else {
                return std::nullopt;
            }
        }
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return result;
}

} // namespace

void QNTTemplateValues::prepare(js::Context& context)
{
    m_expressions.clear();
    m_reader = js::ProtectedValue(context.evaluate(plainResultReader()));
}

std::optional<base::Value> QNTTemplateValues::result(js::Context& context, const js::ValueRef& value)
{
    js::ValueRef reader = m_reader.get();
    if (!reader.isEmpty() && m_reader.context() == &context && value.isObject()) {
        js::ValueRef text = reader.call({ value });
        if (text.isString()) {
            if (auto read = plainResult(text.toString()))
                return read;
        }
    }
    return value.toValue();
}

js::ValueRef QNTTemplateValues::expression(js::Context& context, const std::string& text)
{
    if (auto kept = m_expressions.find(text); kept != m_expressions.end()) {
        js::ValueRef value = kept->second.get();
        if (!value.isEmpty() && kept->second.context() == &context)
            return value;
    }
    if (m_expressions.size() >= base::limits::maxTemplateExpressionTexts)
        m_expressions.clear();
    js::ValueRef value = context.makeString(text);
    m_expressions[text] = js::ProtectedValue(value);
    return value;
}
