#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads the text of the "$batch" hook: a JSON array of operations, each an array of strings,
// numbers, booleans and nulls, as JSON.stringify writes the framework script's pending creates and
// appends. The operations are read one after the other, without building a document of them.
// Numbers convert as script numbers do (integers as integers). Any other text, nesting or value
// is refused.
class QNTHookBatchReader {
public:
    // One value of an operation. A string's text points into the batch text, or, when it held
    // escapes, into the reader's own storage: valid until the next call of next().
    struct Item {
        enum Kind { String, Integer, Number, True, False, Null };
        Kind kind = Null;
        std::string_view text;
        int64_t integer = 0;
        double number = 0;

        bool isString() const { return kind == String; }
        bool isNumber() const { return kind == Integer || kind == Number; }
        double numberValue() const { return kind == Integer ? static_cast<double>(integer) : number; }
        base::Value value() const;
    };

    explicit QNTHookBatchReader(std::string_view text);

    // The next operation's values, in order; false after the last one. Throws std::runtime_error
    // ("malformed batch") on text that is not such an array; operations read before stay read.
    bool next(std::vector<Item>& items);
    // The same as values.
    bool next(std::vector<base::Value>& values);

private:
    void skipSpace();
    bool take(char expected);
    [[noreturn]] void fail() const;
    // `index`: the item's place in the operation (a string with escapes is decoded into m_decoded
    // and pointed at once the operation is read, as m_decoded may grow meanwhile).
    void readItem(Item& item, size_t index);
    // The string at the cursor as a view into the text; false (with nothing read) when it holds an
    // escape.
    bool readPlainString(std::string_view& text);
    // The string at the cursor, decoded onto the end of m_decoded.
    void decodeString();
    void readNumber(Item& item);
    void readLiteral(std::string_view word);

    std::string_view m_text;
    size_t m_at = 0;
    bool m_started = false;
    bool m_ended = false;
    struct Decoded {
        size_t item, offset, length;
    };
    std::string m_decoded;
    std::vector<Decoded> m_decodedItems;
    std::vector<Item> m_items;
};
