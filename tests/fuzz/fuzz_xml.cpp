// Parses arbitrary bytes as a configuration document: nothing may crash, and every tree must have
// the shape the reader promises (one root entry; only texts, dictionaries and arrays, an array
// only for a name repeated; no deeper than the nesting limit).
#include "XQEngine/widget/XQXMLParser.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using fuzz::check;

namespace {

// `depth` counts elements: a value nested in `depth` open elements.
void checkShape(const base::Value& value, size_t depth)
{
    check(depth <= XQXMLParser::maxDepth);
    if (value.is_string())
        return;
    if (value.is_array()) {
        check(value.size() >= 2);
        for (const auto& occurrence : value) {
            check(!occurrence.is_array());
            checkShape(occurrence, depth);
        }
        return;
    }
    check(value.is_object());
    for (const auto& [name, child] : value.items()) {
        (void)name;
        checkShape(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    XQXMLParser parser;
    auto tree = parser.parseData(bytes);
    check(tree.has_value() == parser.errorDescription().empty());
    if (!tree)
        return 0;
    check(tree->is_object() && tree->size() == 1);
    checkShape(tree->begin().value(), 1);

    // The same document with another text key gives a tree of the same shape.
    XQXMLParser keyed;
    keyed.setCustormerKey("text");
    auto again = keyed.parseData(bytes);
    check(again && again->size() == 1 && again->begin().key() == tree->begin().key());

    // Walk the tree along paths taken from the document itself.
    std::string_view text = fuzz::textOf(data, size);
    (void)XQXMLParser::getDataAtPath(text.substr(0, 64), *tree);
    const std::string& rootName = tree->begin().key();
    const base::Value& root = tree->begin().value();
    if (!root.is_object() || rootName.find('.') != std::string::npos)
        return 0;
    for (const auto& [name, child] : root.items()) {
        auto found = XQXMLParser::getDataAtPath(rootName + "." + name, *tree);
        // A name holding "." stands for a longer path.
        check(name.find('.') != std::string::npos || (found && *found == child));
        check(XQXMLParser::getAsArray(child).is_array());
    }
    return 0;
}
