#include "XQEngine/bridge/XQModuleMethod.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"

#include <array>
#include <optional>

std::shared_ptr<XQModuleMethod> XQModuleMethod::moduleMethodWithInfo(const base::Value& info)
{
    return std::make_shared<XQModuleMethod>(fromInfo(info));
}

namespace {

// Every field but the parameters.
XQModuleMethod withFields(const base::Value& info)
{
    XQModuleMethod method;
    // Texts: a number stands for its decimal text, as the typed getters read it.
    method.setClassName(stringValueForKey(info, "className", {}));
    method.setModuleName(stringValueForKey(info, "moduleName", {}));
    method.setModuleMethodName(stringValueForKey(info, "moduleMethodName", {}));
    method.setCbId(longlongValueForKey(info, "cbId", 0));
    method.setSync(boolValueForKey(info, "sync", false));
    method.setIsProperty(boolValueForKey(info, "isProperty", false));
    method.setNewMode(boolValueForKey(info, "newMode", false));
    return method;
}

} // namespace

XQModuleMethod XQModuleMethod::fromInfo(const base::Value& info)
{
    XQModuleMethod method = withFields(info);
    method.m_param = dictValueForKey(info, "param", base::Value::object());
    return method;
}

XQModuleMethod XQModuleMethod::fromInfo(base::Value&& info)
{
    XQModuleMethod method = withFields(info);
    if (info.is_object()) {
        auto entry = info.find("param");
        if (entry != info.end() && entry->is_object())
            method.m_param = std::move(*entry);
    }
    return method;
}

void XQModuleMethod::setParam(base::Value value)
{
    m_param = value.is_object() ? std::move(value) : base::Value::object();
}

namespace {

// The message's own entries, in the order of XQModuleMethod's fields but the parameters.
enum class MessageKey { ClassName, ModuleName, ModuleMethodName, CbId, Sync, IsProperty, NewMode, Param, Other };

MessageKey messageKey(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, MessageKey>, 8> keys = { {
        { "className", MessageKey::ClassName },
        { "moduleName", MessageKey::ModuleName },
        { "moduleMethodName", MessageKey::ModuleMethodName },
        { "cbId", MessageKey::CbId },
        { "sync", MessageKey::Sync },
        { "isProperty", MessageKey::IsProperty },
        { "newMode", MessageKey::NewMode },
        { "param", MessageKey::Param },
    } };
    for (const auto& [name, kind] : keys) {
        if (name == key)
            return kind;
    }
    return MessageKey::Other;
}

// SAX events of one message: the scalar entries of the top-level object are kept as they come
// (a later duplicate replacing an earlier one, as in a parsed object), a container entry as null
// (every getter reads a container as missing), and the "param" object is built by nlohmann's own
// DOM builder. Anything but an object at the top, or nesting past the limit, stops the pass.
class MessageReader {
public:
    using Json = base::Value;

    std::array<Json, 7> scalars; // by MessageKey, up to NewMode
    Json param = Json::object();
    bool complete = false;

    bool null() { return scalar(Json()); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t& text)
    {
        if (m_inParam)
            return m_param->number_float(value, text);
        return scalar(Json(value));
    }
    bool string(Json::string_t& value)
    {
        if (m_inParam)
            return m_param->string(value);
        return scalar(Json(std::move(value)));
    }
    bool binary(Json::binary_t& value)
    {
        if (m_inParam)
            return m_param->binary(value);
        return scalar(Json());
    }
    bool start_object(std::size_t size)
    {
        if (!enter())
            return false;
        if (m_depth == 1)
            return true;
        if (m_inParam)
            return m_param->start_object(size);
        if (m_depth == 2 && m_key == MessageKey::Param) {
            m_inParam = true;
            m_paramDepth = m_depth;
            m_param.emplace(param, false);
            return m_param->start_object(size);
        }
        return container();
    }
    bool key(Json::string_t& value)
    {
        if (m_inParam)
            return m_param->key(value);
        if (m_depth == 1)
            m_key = messageKey(value);
        return true;
    }
    bool end_object()
    {
        if (m_inParam) {
            bool ok = m_param->end_object();
            if (m_depth == m_paramDepth)
                m_inParam = false;
            --m_depth;
            return ok;
        }
        if (--m_depth == 0)
            complete = true;
        return true;
    }
    bool start_array(std::size_t size)
    {
        if (!enter() || m_depth == 1)
            return false; // a top-level array is no message of ours
        if (m_inParam)
            return m_param->start_array(size);
        return container();
    }
    bool end_array()
    {
        --m_depth;
        if (m_inParam)
            return m_param->end_array();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool enter() { return ++m_depth <= base::maxJSONDepth; }
    // A value directly under the top-level object: recorded under its key.
    bool scalar(Json value)
    {
        if (m_inParam)
            return forwardScalar(std::move(value));
        if (m_depth == 1) {
            if (m_key == MessageKey::Param)
                param = Json::object(); // a parameter entry that is no object counts as none
            else if (m_key != MessageKey::Other)
                scalars[static_cast<size_t>(m_key)] = std::move(value);
        }
        return true;
    }
    bool forwardScalar(Json value)
    {
        switch (value.type()) {
        case base::ValueType::null:
            return m_param->null();
        case base::ValueType::boolean:
            return m_param->boolean(value.get<bool>());
        case base::ValueType::number_integer:
            return m_param->number_integer(value.get<Json::number_integer_t>());
        case base::ValueType::number_unsigned:
            return m_param->number_unsigned(value.get<Json::number_unsigned_t>());
        default:
            return m_param->null();
        }
    }
    // A container under the top-level object other than the parameters: its own entry reads as
    // missing; its contents are passed over.
    bool container()
    {
        if (m_depth == 2) {
            if (m_key == MessageKey::Param)
                param = Json::object();
            else if (m_key != MessageKey::Other)
                scalars[static_cast<size_t>(m_key)] = Json();
        }
        return true;
    }

    size_t m_depth = 0;
    MessageKey m_key = MessageKey::Other;
    bool m_inParam = false;
    size_t m_paramDepth = 0;
    std::optional<nlohmann::detail::json_sax_dom_parser<Json>> m_param;
};

// A scan of the outermost object of a text that does not read as a whole: its entries in order,
// each container passed over by counting brackets (at any depth), until the text breaks off. Only
// the scalar entries of a call's fields are kept; it walks the text once and builds nothing deep.
class TopLevelScan {
public:
    explicit TopLevelScan(std::string_view text)
        : m_text(text)
    {
    }

    void into(XQModuleMethod& method)
    {
        skipSpace();
        if (!take('{'))
            return;
        while (true) {
            skipSpace();
            std::optional<base::Value> key = stringToken();
            skipSpace();
            if (!key || !take(':'))
                return;
            skipSpace();
            std::optional<base::Value> value = valueToken();
            if (!value)
                return;
            record(key->get_ref<const std::string&>(), *value, method);
            skipSpace();
            if (!take(','))
                return;
        }
    }

private:
    static void record(std::string_view key, const base::Value& value, XQModuleMethod& method)
    {
        switch (messageKey(key)) {
        case MessageKey::ClassName:
            method.setClassName(stringValueOf(value, {}));
            break;
        case MessageKey::ModuleName:
            method.setModuleName(stringValueOf(value, {}));
            break;
        case MessageKey::ModuleMethodName:
            method.setModuleMethodName(stringValueOf(value, {}));
            break;
        case MessageKey::CbId:
            method.setCbId(integerValueOf(value, 0));
            break;
        case MessageKey::Sync:
            method.setSync(boolValueOf(value, false));
            break;
        default:
            break;
        }
    }

    void skipSpace()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool take(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    // The end of the string token starting at `from` (its opening quote), past its closing quote.
    std::optional<size_t> stringEnd(size_t from) const
    {
        for (size_t i = from + 1; i < m_text.size(); ++i) {
            if (m_text[i] == '\\')
                ++i;
            else if (m_text[i] == '"')
                return i + 1;
        }
        return std::nullopt;
    }
    std::optional<base::Value> parsed(size_t from, size_t to)
    {
        base::Value value = base::parseJSON(m_text.substr(from, to - from));
        m_at = to;
        if (value.is_discarded())
            return std::nullopt;
        return value;
    }
    std::optional<base::Value> stringToken()
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return std::nullopt;
        auto end = stringEnd(m_at);
        if (!end)
            return std::nullopt;
        return parsed(m_at, *end);
    }
    // A scalar as its value; a container as null (passed over, however deep).
    std::optional<base::Value> valueToken()
    {
        if (m_at >= m_text.size())
            return std::nullopt;
        char first = m_text[m_at];
        if (first == '"')
            return stringToken();
        if (first == '{' || first == '[') {
            size_t depth = 0;
            for (size_t i = m_at; i < m_text.size(); ++i) {
                char c = m_text[i];
                if (c == '"') {
                    auto end = stringEnd(i);
                    if (!end)
                        return std::nullopt;
                    i = *end - 1;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    m_at = i + 1;
                    return base::Value();
                }
            }
            return std::nullopt;
        }
        size_t end = m_at;
        while (end < m_text.size() && m_text[end] != ',' && m_text[end] != '}' && m_text[end] != ' '
            && m_text[end] != '\n' && m_text[end] != '\r' && m_text[end] != '\t')
            ++end;
        return parsed(m_at, end);
    }

    std::string_view m_text;
    size_t m_at = 0;
};

std::string unreadableReason(std::string_view text)
{
    if (base::isJSONNestedDeeperThan(text))
        return "it nests deeper than " + std::to_string(base::maxJSONDepth) + " levels";
    if (base::parseJSON(text).is_discarded())
        return "it is not valid JSON";
    return "it is not a JSON object";
}

} // namespace

XQModuleMethod XQModuleMethod::unreadable(std::string reason)
{
    XQModuleMethod method;
    method.m_readFailure = std::move(reason);
    return method;
}

XQModuleMethod XQModuleMethod::fromJSONText(std::string_view given)
{
    // A string cut inside a surrogate pair reads as U+FFFD, as WebKit's own decoders read it.
    std::optional<std::string> mended = base::withLoneSurrogatesReplaced(given);
    std::string_view text = mended ? std::string_view(*mended) : given;
    MessageReader reader;
    bool read = false;
    try {
        read = base::Value::sax_parse(text.begin(), text.end(), &reader) && reader.complete;
    } catch (const base::Value::exception&) {
        read = false;
    }
    if (!read) {
        if (auto object = xq_JSONObject(text); object && object->is_object())
            return fromInfo(std::move(*object));
        XQModuleMethod method = unreadable(unreadableReason(text));
        TopLevelScan(text).into(method);
        return method;
    }
    auto& scalars = reader.scalars;
    auto entry = [&scalars](MessageKey key) -> const base::Value& { return scalars[static_cast<size_t>(key)]; };
    XQModuleMethod method;
    method.m_className = stringValueOf(entry(MessageKey::ClassName), {});
    method.m_moduleName = stringValueOf(entry(MessageKey::ModuleName), {});
    method.m_moduleMethodName = stringValueOf(entry(MessageKey::ModuleMethodName), {});
    method.m_cbId = integerValueOf(entry(MessageKey::CbId), 0);
    method.m_sync = boolValueOf(entry(MessageKey::Sync), false);
    method.m_isProperty = boolValueOf(entry(MessageKey::IsProperty), false);
    method.m_newMode = boolValueOf(entry(MessageKey::NewMode), false);
    method.m_param = std::move(reader.param);
    return method;
}
