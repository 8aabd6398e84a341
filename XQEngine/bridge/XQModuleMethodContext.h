#pragma once

#include "XQEngine/bridge/XQMethodContext.h"
#include "XQEngine/runtime/XQObject.h"
#include "platform/js/ProtectedValue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class XQModule;

// The context of one new-form module call (one step of the bridge's dispatch): the module that runs
// it (held weakly), the method name, the parameters, and either the page's callback id or, for
// calls from a native page's component, a script function to call.
//
// Answers may come from any thread. With a callback id they go through the module to its page
// (which moves them to the main thread); a final answer sets the id to 0, so later answers of
// the context go nowhere. A script function is called on the main thread, with [result, error],
// [result], [null, error] or [{}], and is cleared by a final answer.
class XQModuleMethodContext : public XQObject,
                              public XQMethodContext,
                              public std::enable_shared_from_this<XQModuleMethodContext> {
public:
    static std::shared_ptr<XQModuleMethodContext> initWithModule(
        const std::shared_ptr<XQModule>& module, std::string method, base::Value param, int64_t callbackId);
    // A function value that is undefined or null (or empty) is not stored.
    static std::shared_ptr<XQModuleMethodContext> initWithModule(const std::shared_ptr<XQModule>& module,
        std::string method, base::Value param, const js::ValueRef& callback);

    XQModuleMethodContext(const std::shared_ptr<XQModule>& module, std::string method, base::Value param);
    ~XQModuleMethodContext() override;

    // XQMethodContext
    void callbackWithRet(
        std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override;
    void callbackWithRet(std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete,
        CompletionHandler completionHandler) override;
    const std::string& method() const override { return m_method; }
    const base::Value& param() const override { return m_param; }
    bool callbackEnabled() const override;

    std::shared_ptr<XQModule> module() const { return m_module.lock(); }
    int64_t cbId() const { return m_cbId.load(); }
    void setCbId(int64_t cbId) { m_cbId.store(cbId); }
    // The stored script function; empty when there is none. Main thread.
    js::ValueRef callback() const;
    void setCallback(const js::ValueRef& callback);

private:
    void callFunction(std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete,
        CompletionHandler completionHandler);

    std::weak_ptr<XQModule> m_module;
    const std::string m_method;
    const base::Value m_param;
    std::atomic<int64_t> m_cbId { 0 };
    // The function lives on the main thread with its context; the flag is read elsewhere.
    std::shared_ptr<js::ProtectedValue> m_callback;
    std::atomic<bool> m_hasCallback { false };
};
