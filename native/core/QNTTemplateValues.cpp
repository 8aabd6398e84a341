#include "native/core/QNTTemplateValues.h"

#include "platform/base/Limits.h"
#include "platform/js/Context.h"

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
