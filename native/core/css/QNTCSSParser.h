#pragma once

#include "native/core/css/QNTStyle.h"

#include <cstddef>
#include <string_view>

// The small CSS reader of native pages: rules, selector groups and declarations, nothing more
// (no comments, no at-rule blocks, no escapes). Values are kept as written, less one pair of
// quotes and "!important"; names become camel case.
class QNTCSSParser {
public:
    QNTCSSParser() = delete;

    // Selector text (trimmed, unquoted) to declarations. A group ".a, .b" gives each selector its
    // own copy; a later rule for a selector adds to it, later values winning. A rule whose block
    // is empty, a block nested in another (an at-rule) and text with a stray brace give nothing.
    // What the rules of one sheet may hold, selectors and declarations counted in bytes with a
    // map entry's overhead each (every selector of a group holds its own copy of the block);
    // rules past it are left out.
    static constexpr size_t maxStoredBytes = 64 << 20;
    static constexpr size_t entryOverhead = 96;
    static QNTStyleRules parseStyle(std::string_view text);
    // "name: value" pairs separated by ";". A value may hold ":" but never ";". A later
    // declaration of a name wins.
    static QNTStyleDictionary parseInlineStyle(std::string_view text);

    // "-webkit-box-shadow" to "webkitBoxShadow", "font--size" to "fontSize"; names without "-"
    // as they are.
    static std::string camelCaseName(std::string_view name);
};
