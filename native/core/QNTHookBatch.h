#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <span>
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

// Reads the other form of the "$batch" hook: the framework script's operation stream, numbers (a
// Float64Array) and the texts they name joined in one text, each text written in the stream as
// its length in UTF-16 units and read in the order the stream names them:
//   1 create: ref, tag, count, count x (name, value)    2 append: ref, parent ref, index (-1: the end)
//   3 set: ref, count, count x (name, value)             4 listen: ref, event, 1 or 0
// Refs are whole numbers (the framework's refs are their decimal texts); a value is a kind and a
// payload: 0 null, 1 false, 2 true (payload unused), 3 a text (its length), 4 a number (converted as
// script numbers are: integers as integers, non-finite ones as null). Nothing else is read: any
// other number where a kind, count or ref belongs, or texts that do not add up, is refused.
class QNTHookCommandReader {
public:
    using Item = QNTHookBatchReader::Item;
    enum class Op { Create = 1, Append = 2, Set = 3, Listen = 4 };
    struct Pair {
        std::string_view name;
        Item value;
    };
    // Texts point into the reader's storage: valid as long as the reader.
    struct Command {
        Op op = Op::Create;
        int64_t ref = 0;
        // An append's parent and index.
        int64_t parent = 0;
        long index = -1;
        // A listen's flag.
        bool flag = false;
        // A create's tag, a listen's event.
        std::string_view text;
        // A create's or a set's props.
        std::vector<Pair> pairs;
    };

    QNTHookCommandReader(std::span<const double> numbers, std::u16string_view texts);

    // The next operation; false after the last one. Throws std::runtime_error ("malformed batch")
    // on a stream that is not such a one; operations read before stay read.
    bool next(Command& command);

private:
    [[noreturn]] void fail() const;
    double take();
    int64_t takeWhole(int64_t limit);
    std::string_view takeText();
    Item takeValue();

    std::span<const double> m_numbers;
    size_t m_at = 0;
    std::u16string_view m_texts;
    size_t m_textAt = 0;
    // The texts as UTF-8, one after the other; its room is reserved at once, so views stay valid.
    // When every text is ASCII, the whole text narrowed (texts are views into it at their places).
    std::string m_decoded;
    bool m_ascii = false;
};
