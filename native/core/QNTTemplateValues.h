#pragma once

#include "platform/base/Value.h"
#include "platform/js/ProtectedValue.h"
#include "platform/js/ValueRef.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace js {
class Context;
}

// What template bindings hand over, made quickly. Main thread, one per context.
// - The expression texts as script strings: a cell asks for the same text every time it is
//   bound, so each is made once and kept (at most base::limits::maxTemplateExpressionTexts).
// - The binding's result as a dictionary, read in one pass by a function of the context's own
//   when it is plain data (objects of plain members, texts, numbers, truth values, null): that
//   gives the value the generic conversion gives, which reads anything else.
class QNTTemplateValues {
public:
    // Made while the context is new, before any page script could change what the reader uses.
    void prepare(js::Context& context);
    js::ValueRef expression(js::Context& context, const std::string& text);
    std::optional<base::Value> result(js::Context& context, const js::ValueRef& value);

private:
    std::unordered_map<std::string, js::ProtectedValue> m_expressions;
    js::ProtectedValue m_reader;
};
