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

} // namespace

XQModuleMethod XQModuleMethod::fromJSONText(std::string_view text)
{
    MessageReader reader;
    bool read = false;
    try {
        read = base::Value::sax_parse(text.begin(), text.end(), &reader) && reader.complete;
    } catch (const base::Value::exception&) {
        read = false;
    }
    if (!read)
        return fromInfo(xq_JSONObject(text).value_or(base::Value::object()));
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
