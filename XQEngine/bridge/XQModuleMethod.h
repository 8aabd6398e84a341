#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One bridge call from a page script, as its message names it:
//     {"className", "moduleName", "moduleMethodName", "param", "cbId", "sync", "isProperty", "newMode"}
// Every key is optional; a missing or mistyped entry takes its default (no texts, an empty
// parameter dictionary, callback id 0 meaning no callback, every flag false). Plain data; build
// it on any thread.
class XQModuleMethod {
public:
    XQModuleMethod() = default;

    // The call of a message dictionary (anything else reads as an empty message).
    static std::shared_ptr<XQModuleMethod> moduleMethodWithInfo(const base::Value& info);
    // The same without the allocation.
    static XQModuleMethod fromInfo(const base::Value& info);
    // The same, taking the parameter dictionary out of a message that is no longer needed.
    static XQModuleMethod fromInfo(base::Value&& info);
    // The call of a message's JSON text, read in one pass: only the parameters are built as a
    // value. The same call as fromInfo() of the text's parsed object, for every text; lone UTF-16
    // surrogate escapes read as U+FFFD (as base::parseJSON reads them). A text that is not one
    // JSON object is read as xq_JSONObject() reads it; when that fails too (malformed, nested
    // deeper than base::maxJSONDepth, or no object) the call cannot be read: it carries its
    // readFailure() and what a scan of the text's outermost object still finds (the callback id,
    // the names, "sync"), so that the page can be told.
    static XQModuleMethod fromJSONText(std::string_view text);
    // A message that cannot be read at all, with the reason.
    static XQModuleMethod unreadable(std::string reason);

    const std::string& className() const { return m_className; }
    void setClassName(std::string value) { m_className = std::move(value); }
    const std::string& moduleName() const { return m_moduleName; }
    void setModuleName(std::string value) { m_moduleName = std::move(value); }
    const std::string& moduleMethodName() const { return m_moduleMethodName; }
    void setModuleMethodName(std::string value) { m_moduleMethodName = std::move(value); }

    // Always a dictionary.
    const base::Value& param() const { return m_param; }
    base::Value& param() { return m_param; }
    void setParam(base::Value value);

    int64_t cbId() const { return m_cbId; }
    void setCbId(int64_t value) { m_cbId = value; }
    bool sync() const { return m_sync; }
    void setSync(bool value) { m_sync = value; }
    bool isProperty() const { return m_isProperty; }
    void setIsProperty(bool value) { m_isProperty = value; }
    bool newMode() const { return m_newMode; }
    void setNewMode(bool value) { m_newMode = value; }

    // Why the message could not be read; nothing for a call that was read.
    const std::optional<std::string>& readFailure() const { return m_readFailure; }
    void setReadFailure(std::optional<std::string> reason) { m_readFailure = std::move(reason); }

private:
    std::string m_className;
    std::string m_moduleName;
    std::string m_moduleMethodName;
    base::Value m_param = base::Value::object();
    int64_t m_cbId = 0;
    bool m_sync = false;
    bool m_isProperty = false;
    bool m_newMode = false;
    std::optional<std::string> m_readFailure;
};
