#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;

// A page's message to an embedding host (the "kiv" method "accessNative"): the call's "name" and
// "extra" parameters, its callback id and the call itself, through which the host answers.
class KIVScriptMessage {
public:
    explicit KIVScriptMessage(const std::shared_ptr<XQModuleMethodContext>& context);
    static std::shared_ptr<KIVScriptMessage> initWithModuleMethodContext(
        const std::shared_ptr<XQModuleMethodContext>& context);

    const std::string& name() const { return m_name; }
    // The parameter "extra" (any value); none when absent.
    const std::optional<base::Value>& userInfo() const { return m_userInfo; }
    int64_t callback() const { return m_callback; }
    const std::shared_ptr<XQModuleMethodContext>& context() const { return m_context; }
    void setContext(std::shared_ptr<XQModuleMethodContext> context) { m_context = std::move(context); }

    // Answers the page through the call.
    void callbackWithRet(std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete);

private:
    std::string m_name;
    std::optional<base::Value> m_userInfo;
    int64_t m_callback = 0;
    std::shared_ptr<XQModuleMethodContext> m_context;
};
