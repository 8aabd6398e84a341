#pragma once

#include "XQEngine/bridge/XQModuleMethodContext.h"

#include <memory>

// Answers a page call that has nothing to report with an empty object, and ends the call.
inline void answerEmpty(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (context)
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
}
