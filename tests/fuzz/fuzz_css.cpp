// Reads arbitrary text as a style sheet, an inline style and the values the style code parses:
// nothing may crash or hang, and what comes out keeps the reader's shape (selectors hold no
// brace or comma, declaration names no colon, values no semicolon).
#include "tests/fuzz/FuzzSupport.h"

#include "native/core/css/QNTBoxShadow.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/css/QNTStyleSheet.h"
#include "native/core/css/QNTTransform.h"
#include "native/core/css/QNTTransitionInfo.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace {

void checkDeclarations(const QNTStyleDictionary& style)
{
    for (auto& [name, value] : style) {
        fuzz::check(name.find(':') == std::string::npos, "a declaration name holds a colon");
        fuzz::check(value.find(';') == std::string::npos, "a declaration value holds a semicolon");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    QNTStyleRules rules = QNTCSSParser::parseStyle(text);
    for (auto& [selector, declarations] : rules) {
        fuzz::check(!selector.empty(), "an empty selector");
        fuzz::check(selector.find_first_of("{},") == std::string::npos, "a selector holds a brace or comma");
        fuzz::check(!declarations.empty(), "a rule without declarations");
        checkDeclarations(declarations);
    }
    checkDeclarations(QNTCSSParser::parseInlineStyle(text));

    QNTStyleSheet sheet;
    sheet.handleStyleData(std::span(data, size), {});

    (void)QNTConvert::convertValue(text, nullptr);
    (void)QNTConvert::convertYGEdgeInsetsValue(text, nullptr);
    (void)QNTConvert::convertAngle(text);
    (void)QNTConvert::convertCSSFunction(text);
    (void)QNTTransform::transform(text, { 100, 50 }, nullptr);
    (void)QNTTransform::origin(text, { 100, 50 });
    (void)QNTBoxShadow::parse(text);
    (void)QNTTransitionInfo::transitionInfosWithStyle({ { "transition", std::string(text) } });
    return 0;
}
