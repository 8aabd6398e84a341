#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one logger of bridge calls and their answers. With the log switch on, every call a page
// makes is written as
//     <page address>\nmethod:<module>.<method>\nparam:<parameters>\ncallback:<id>
// and every answer as
//     cb:<id>\nret:<result>\nerr:<error>
// Neither ever prints a secret: values under a key that names a secret (isSecretName), at any
// depth, are written as the mask "***", and every value of the answer to a call that returns a
// secret (returnsSecret) is masked; the rest of the line keeps its form. Every place that writes
// these lines (the bridge's dispatch, its answer delivery, the native page engine's calls) goes
// through here. Each value shows at most base::limits::maxLoggedValueBytes of its description,
// then how many bytes were left out: the whole of a large value is neither written nor made.
//
// Thread-safe: calls are logged on the thread that runs the page script, answers on the main
// thread.
class XQCallLog {
public:
    static constexpr std::string_view mask = "***";

    // Whether a parameter or header name names a secret; see the rule in XQCallLog.cpp.
    static bool isSecretName(std::string_view name);
    // The value with every value under a secret name, at any depth (dictionaries inside arrays
    // too), replaced by the mask.
    static base::Value redacted(const base::Value& value);
    // The value with every text, number and boolean replaced by the mask; dictionaries and arrays
    // keep their keys and lengths.
    static base::Value masked(const base::Value& value);

    // The value's description as a line shows it: cut to maxLoggedValueBytes (on a whole
    // character), followed by "... (<n> more bytes left out)" when it was cut.
    static std::string shownValue(const base::Value& value);
    // A text as a line shows it, cut the same way.
    static std::string shownText(std::string_view text);

    // The call's line (the parameters redacted).
    static std::string callLine(std::string_view address, std::string_view moduleName,
        std::string_view methodName, const base::Value& param, int64_t cbId);
    // The answer's line (result and error redacted; the result masked whole for `secretAnswer`).
    // An absent value is "(null)".
    static std::string answerLine(int64_t cbId, const std::optional<base::Value>& ret,
        const std::optional<base::Value>& err, bool secretAnswer);

    // Writes the call's line when logging is on.
    static void logCall(std::string_view address, std::string_view moduleName, std::string_view methodName,
        const base::Value& param, int64_t cbId);
    // Writes the answer's line when logging is on; the answer is masked whole when it answers a
    // call of `page` that expectSecretAnswer announced. A final answer ends the announcement
    // (whether or not logging is on).
    static void logAnswer(const void* page, int64_t cbId, const std::optional<base::Value>& ret,
        const std::optional<base::Value>& err, bool final);

    // Calls whose answers are secrets themselves: kiv.loadSecureValue (a security item of the
    // widget).
    static bool returnsSecret(std::string_view moduleName, std::string_view methodName);
    // The call of `page` (the page container, as the answer's delivery names it) with callback id
    // `cbId` returns a secret: its answers are masked whole until the final one.
    static void expectSecretAnswer(const void* page, int64_t cbId);
};
