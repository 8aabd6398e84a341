#pragma once

#include "platform/js/ProtectedValue.h"
#include "platform/js/ValueRef.h"

#include <string>
#include <unordered_map>

namespace js {
class Context;
}

// The expression texts of template bindings as script strings: a cell asks for the same text
// every time it is bound, so each is made once and kept (at most
// base::limits::maxTemplateExpressionTexts of them). Main thread, one per context.
class QNTTemplateValues {
public:
    js::ValueRef expression(js::Context& context, const std::string& text);

private:
    std::unordered_map<std::string, js::ProtectedValue> m_expressions;
};
