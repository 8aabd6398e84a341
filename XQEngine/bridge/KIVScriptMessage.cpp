/*
 * Reads the name, user info and callback id of one script call out of a module method context and
 * sends the answer back through that same context.
 */
#include "XQEngine/public/KIVScriptMessage.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"

KIVScriptMessage::KIVScriptMessage(const std::shared_ptr<XQModuleMethodContext>& context)
    : m_context(context)
{
    // Without a context the members keep their defaults and callbackWithRet does nothing.
    if (!context)
        return;
    m_name = stringValueForKey(context->param(), "name", {});
    if (const base::Value* extra = objectForKey(context->param(), "extra"))
        m_userInfo = *extra;
    m_callback = context->cbId();
}

std::shared_ptr<KIVScriptMessage> KIVScriptMessage::initWithModuleMethodContext(
    const std::shared_ptr<XQModuleMethodContext>& context)
{
    return std::make_shared<KIVScriptMessage>(context);
}

void KIVScriptMessage::callbackWithRet(
    std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete)
{
    if (m_context)
        m_context->callbackWithRet(std::move(ret), std::move(err), doDelete);
}
