#pragma once

#include "platform/base/Value.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A style: camel-case CSS property names ("backgroundColor", "webkitTransform") to value texts,
// compared exactly. Keys are sorted, so two styles with the same entries are equal.
using QNTStyleDictionary = std::map<std::string, std::string, std::less<>>;

// A style sheet: selector texts as written (".title", "view:active", ".a[data-v-1]:focus",
// "@font-face") to their declarations.
using QNTStyleRules = std::map<std::string, QNTStyleDictionary, std::less<>>;

namespace QNTStyle {

// The entries of a dictionary value as a style: texts as they are, numbers as their text, every
// other entry left out (a style property reads such a value as absent). Not a dictionary: empty.
QNTStyleDictionary fromValue(const base::Value& dict);
// The style as a dictionary value of texts.
base::Value toValue(const QNTStyleDictionary& style);
// A sheet value (selectors to declaration dictionaries; other entries left out).
QNTStyleRules rulesFromValue(const base::Value& sheet);
// Adds every entry of `from` to `into`, replacing entries of the same name.
void merge(QNTStyleDictionary& into, const QNTStyleDictionary& from);
// `from` declared over `into` (a later declaration, or a higher cascade level): as merge, and a
// shorthand of `from` ("flexFlow", "margin", "border", ...) also replaces the longhands it sets
// that `from` does not give itself, so that the cascade decides per longhand.
void cascade(QNTStyleDictionary& into, const QNTStyleDictionary& from);
// One declaration added the same way.
void declare(QNTStyleDictionary& into, std::string name, std::string value);
// The longhands a shorthand sets, its nested shorthands' longhands included (none for a
// property that is no shorthand).
const std::vector<std::string_view>& longhandsOf(std::string_view shorthand);
// The shorthands that set a longhand, the innermost first ("borderTopWidth": "borderTop",
// "borderWidth", "border"); none for a property no shorthand sets.
const std::vector<std::string_view>& shorthandsOf(std::string_view longhand);
// The value under the name, or null when the style has none.
const std::string* find(const QNTStyleDictionary& style, std::string_view name);

} // namespace QNTStyle
