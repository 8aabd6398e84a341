#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"
#include "platform/js/ProtectedValue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One script call of a component method: the method name, the parameter (converted, and raw for
// components that read typed arrays or buffers) and the script function that receives the answer.
// The callback is kept only when it is neither undefined nor null. Answers may be given on any
// thread; the callback always runs on the main thread, in the order the answers were given.
class QNTMethodContext : public XQObject, public std::enable_shared_from_this<QNTMethodContext> {
public:
    using CompletionHandler = std::function<void(const std::optional<base::Value>& answer)>;

    QNTMethodContext() = default;
    QNTMethodContext(std::string method, std::optional<base::Value> param, const js::ValueRef& callback);
    static std::shared_ptr<QNTMethodContext> initWithMethod(
        std::string method, std::optional<base::Value> param, const js::ValueRef& callback);

    const std::string& method() const { return m_method; }
    const std::optional<base::Value>& param() const { return m_param; }
    js::ValueRef jsParam() const { return m_jsParam.get(); }
    void setJsParam(const js::ValueRef& value) { m_jsParam = js::ProtectedValue(value); }
    js::ValueRef callback() const { return m_callback.get(); }
    void setCallback(const js::ValueRef& callback);
    bool callbackEnabled() const { return !m_callback.isEmpty(); }

    // The script function receives [ret, err], [ret], [null, err] or [{}]; a final answer drops
    // it, so later answers go nowhere. The completion receives what the function answered.
    void callbackWithRet(const std::optional<base::Value>& ret, const std::optional<base::Value>& err,
        bool del, CompletionHandler completion = {});
    // Whether the method has given any answer (from any thread).
    bool answered() const { return m_answered.load(); }

private:
    void deliver(const std::optional<base::Value>& ret, const std::optional<base::Value>& err, bool del,
        const CompletionHandler& completion);

    std::string m_method;
    std::optional<base::Value> m_param;
    js::ProtectedValue m_jsParam;
    js::ProtectedValue m_callback;
    std::atomic<bool> m_answered { false };
};
