#pragma once

#include "platform/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class XQObject;

// Turns a small XML document (a widget's config.xml or res/key.xml) into a tree of
// dictionaries, arrays and texts, knowing nothing of the vocabulary. The result is a dictionary
// with one entry, the root element's name mapped to the root element's value:
//   - an element with attributes and no child elements: its attributes, plus its text (when it
//     holds any) under custormerKey ("plainText" unless set);
//   - an element with neither: its text when it holds any (white space counts), else an empty
//     dictionary;
//   - an element with child elements: its attributes plus one entry per distinct child name (a
//     child replaces an attribute of the same name); text between the children is dropped;
//   - a child name that occurs once maps to its value, one that occurs more often to the array of
//     all its values in document order.
// Texts stay as the parser delivered them (not trimmed, entities resolved, pieces joined);
// CDATA sections are dropped. Every value is a text, a dictionary or an array.
//
// The reader streams with expat and never loads anything: a document that declares entities is
// refused (so no entity can expand or reach outside the document), parameter entities and
// external DTDs are never read, and nesting deeper than maxDepth is refused. Documents declared
// in an encoding expat does not know (GBK, GB18030, Big5 ...) are converted to UTF-8 with iconv
// first. Element names may hold "." without mixing with other elements.
//
// One object parses one document at a time; the class operations may be called from any thread.
class XQXMLParser {
public:
    static constexpr size_t maxDepth = 256;

    XQXMLParser() = default;

    // The tree of the document, or nothing when it is not well formed (also for empty data).
    // A failure is logged as "config.xml parse error:%@" while the engine's log is on.
    std::optional<base::Value> parseData(std::span<const uint8_t> data);

    // The key of the text of an element that has attributes; "plainText" once a parse began
    // without one being set.
    const std::optional<std::string>& custormerKey() const { return m_custormerKey; }
    void setCustormerKey(std::string key) { m_custormerKey = std::move(key); }

    // The description of the last parse's failure (empty after a success).
    const std::string& errorDescription() const { return m_error; }

    // A dictionary as a one-element array, an array unchanged, anything else an empty array: a
    // repeated element is an array while a single one is a dictionary.
    static base::Value getAsArray(const base::Value& value);

    // The node reached by descending one key per "."-separated component of the path; nothing
    // as soon as a node on the way is not a dictionary or lacks the key.
    static std::optional<base::Value> getDataAtPath(std::string_view path, const base::Value& resultObject);

    // For each dictionary of the array, a new object of the named class with each listed
    // property set from the dictionary's entry of that name (through the property's setter
    // "set<Name>:", null for a missing entry). Classes that cannot be made give no object, and
    // properties the class has no setter for are left alone.
    static std::vector<std::shared_ptr<XQObject>> convertDictionaryArray(
        const base::Value& array, std::string_view className, const std::vector<std::string>& classVariables);

private:
    std::optional<std::string> m_custormerKey;
    std::string m_error;
};
