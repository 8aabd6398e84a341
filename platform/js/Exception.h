#pragma once

#include <string>

namespace js {

// What a context reports of an exception raised while script ran: a syntax error, a thrown value,
// or a failure of the layer itself (calling something that is not a function, a cyclic value).
struct Exception {
    std::string name; // "SyntaxError", "TypeError" ...; empty when the thrown value is no error
    std::string message; // the error's message; the whole text for other thrown values
    std::string text; // the script's string conversion of the thrown value ("TypeError: ...")
    std::string sourceURL; // empty when unknown
    int line { 0 }; // 1-based; 0 when unknown
    int column { 0 }; // 1-based; 0 when unknown
    std::string stack; // empty when there is none
};

} // namespace js
