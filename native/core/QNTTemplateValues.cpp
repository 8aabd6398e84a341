#include "native/core/QNTTemplateValues.h"

#include "platform/base/Limits.h"
#include "platform/js/Context.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The reader of plain results: their JSON text, or undefined for anything it does not read as
// the generic conversion would (another prototype, a toJSON, an accessor, an inherited member,
// an array, an integer past 2^53, more than `plainResultDepth` levels). Members that are
// undefined, functions, symbols or big integers are left out, non-finite numbers read null, as
// the generic conversion has them. It holds its own references to the functions it uses.
constexpr int plainResultDepth = 32;

std::string plainResultReader()
{
    return "(function () {"
           " var stringify = JSON.stringify, prototypeOf = Object.getPrototypeOf,"
           " describe = Object.getOwnPropertyDescriptor, plain = Object.prototype, abs = Math.abs,"
           " own = Function.prototype.call.bind(Object.prototype.hasOwnProperty);"
           " function text(object, depth) {"
           "  if (depth > "
        + std::to_string(plainResultDepth)
        + " || prototypeOf(object) !== plain || 'toJSON' in object) return undefined;"
          "  var out = '{', first = true;"
          "  for (var key in object) {"
          "   if (!own(object, key)) return undefined;"
          "   var member = describe(object, key);"
          "   if (!own(member, 'value')) return undefined;"
          "   var value = member.value, type = typeof value, part;"
          "   if (value === null) part = 'null';"
          "   else if (type === 'string' || type === 'boolean') part = stringify(value);"
          "   else if (type === 'number') {"
          "    if (value % 1 === 0 && abs(value) > 9007199254740991) return undefined;"
          "    part = stringify(value);"
          "   } else if (type === 'object') {"
          "    part = text(value, depth + 1);"
          "    if (part === undefined) return undefined;"
          "   } else continue;"
          "   out += (first ? '' : ',') + stringify(key) + ':' + part;"
          "   first = false;"
          "  }"
          "  return out + '}';"
          " }"
          " return function (value) {"
          "  return value !== null && typeof value === 'object' ? text(value, 0) : undefined; };"
          "})()";
}

// Reads the reader's text: objects of texts (as JSON.stringify writes them), numbers, truth values
// and null. Numbers read as the generic conversion has them (whole ones up to 2^53 as integers);
// nothing for anything else, a lone surrogate's escape among them (the generic conversion then
// mends it).
class PlainResultText {
public:
    explicit PlainResultText(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<base::Value> read()
    {
        base::Value value;
        if (!object(value) || m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool object(base::Value& value)
    {
        value = base::Value::object();
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            std::string key;
            if (!string(key) || !take(':') || !member(value[key]))
                return false;
        } while (take(','));
        return take('}');
    }

    bool member(base::Value& value)
    {
        if (m_at >= m_text.size())
            return false;
        char c = m_text[m_at];
        if (c == '{')
            return object(value);
        if (c == '"') {
            std::string text;
            if (!string(text))
                return false;
            value = std::move(text);
            return true;
        }
        for (auto [word, meaning] : { std::pair { std::string_view("null"), base::Value(nullptr) },
                 { "true", base::Value(true) }, { "false", base::Value(false) } }) {
            if (m_text.substr(m_at, word.size()) == word) {
                m_at += word.size();
                value = std::move(meaning);
                return true;
            }
        }
        return number(value);
    }

    bool number(base::Value& value)
    {
        size_t start = m_at;
        bool whole = true;
        while (m_at < m_text.size() && std::strchr("+-0123456789.eE", m_text[m_at]) && m_text[m_at]) {
            whole = whole && (m_text[m_at] == '-' || std::isdigit(static_cast<unsigned char>(m_text[m_at])));
            ++m_at;
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_at;
        if (whole) {
            int64_t integer = 0;
            auto [end, error] = std::from_chars(first, last, integer);
            if (error != std::errc() || end != last)
                return false;
            value = integer;
            return true;
        }
        double number = 0;
        auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || end != last || !std::isfinite(number))
            return false;
        value = number;
        return true;
    }

    static void appendUTF8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        while (m_at < m_text.size()) {
            size_t plain = m_text.find_first_of("\\\"", m_at);
            if (plain == std::string_view::npos)
                return false;
            out.append(m_text, m_at, plain - m_at);
            m_at = plain + 1;
            if (m_text[plain] == '"')
                return true;
            if (m_at >= m_text.size())
                return false;
            char escaped = m_text[m_at++];
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out += escaped;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code = 0;
                auto [end, error] = std::from_chars(
                    m_text.data() + m_at, m_text.data() + std::min(m_at + 4, m_text.size()), code, 16);
                // JSON.stringify escapes control characters and lone surrogates only.
                if (error != std::errc() || end != m_text.data() + m_at + 4
                    || (code >= 0xD800 && code < 0xE000))
                    return false;
                m_at += 4;
                appendUTF8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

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
            if (auto read = PlainResultText(text.toString()).read())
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
