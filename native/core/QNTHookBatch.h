#pragma once

#include "platform/base/Value.h"

#include <string_view>
#include <vector>

// Reads the text of the "$batch" hook: a JSON array of operations, each an array of strings,
// numbers, booleans and nulls, as JSON.stringify writes the framework script's pending creates and
// appends. The operations are read one after the other, without building a document of them.
// Numbers convert as script numbers do (integers as integers). Any other text, nesting or value
// is refused.
class QNTHookBatchReader {
public:
    explicit QNTHookBatchReader(std::string_view text);

    // The next operation's values, in order; false after the last one. Throws std::runtime_error
    // ("malformed batch") on text that is not such an array; operations read before stay read.
    bool next(std::vector<base::Value>& values);

private:
    void skipSpace();
    bool take(char expected);
    [[noreturn]] void fail() const;
    base::Value readValue();
    std::string readString();
    base::Value readNumber();
    void readLiteral(std::string_view word);

    std::string_view m_text;
    size_t m_at = 0;
    bool m_started = false;
    bool m_ended = false;
};
