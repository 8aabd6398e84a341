#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace js {
class Context;
}

// How native answers reach a page's callbacks. A page's bridge object keeps a table of pending
// callbacks; every answer runs, in the page,
//     kiv$bridge.callback(<id>, <result>, <error>, <final>);
// On WebKit pages the answer is script text (a dictionary or array result as "JSON.parse(...)", a
// text as a string literal, anything else as the string of its description; an error dictionary
// as "JSON.parse(...)", any other error as undefined; the final flag as 1 or 0). On native pages
// the function is called in the page's JavaScript context with the values themselves.
//
// Results and errors are optional values: none is "absent" (nil), a null value is the null object.
// The page container forwards its result operations here; `Page` tells how to reach the page.
class XQResultDelivery {
public:
    struct Page {
        enum class Engine { WebKit, NativePage };
        Engine engine = Engine::WebKit;
        // Evaluates script text in the page (the container's evalJs, which moves to the main
        // thread itself); null when the page is gone.
        std::function<void(const std::string& script)> evalJs;
        // The native page's JavaScript context, or null (on the main thread).
        std::function<js::Context*()> jsContext;
        // The page container (as the XQWebViewSupportLayer that dispatch hands the modules), which
        // the call log matches answers to their calls by; null when none.
        const void* owner = nullptr;
    };

    // sendResultEventWithCallbackId:dataDict:errDict:doDelete:. Ids below 1 only log
    // "cbId is error!". From another thread the answer is queued to the main thread, so answers
    // reach the page in main-thread order. `page` is called only there.
    static void sendResultEvent(const Page& page, int64_t cbId, std::optional<base::Value> ret,
        std::optional<base::Value> err, bool doDelete);
    // sendResultEventWithCallbackId:dataString:stringType:errDict:doDelete: (string type 0: the
    // text is JSON for the page to parse; otherwise a plain string).
    static void sendResultEventString(const Page& page, int64_t cbId, const std::optional<base::Value>& data,
        int32_t stringType, const std::optional<base::Value>& err, bool doDelete);
    // deleteCallback: the page forgets the id without an answer (ids below 1: nothing).
    static void deleteCallback(const Page& page, int64_t cbId);

    // The texts themselves; none for ids below 1.
    static std::optional<std::string> callbackScript(int64_t cbId, const std::optional<base::Value>& ret,
        const std::optional<base::Value>& err, bool doDelete);
    static std::optional<std::string> stringCallbackScript(int64_t cbId,
        const std::optional<base::Value>& data, int32_t stringType, const std::optional<base::Value>& err,
        bool doDelete);
    static std::optional<std::string> deleteCallbackScript(int64_t cbId);

    // Calls kiv$bridge.callback(id, result, error, final) in a native page's context: absent
    // values are undefined, but with neither the result is an empty object.
    static void callNativePageCallback(js::Context& context, int64_t cbId,
        const std::optional<base::Value>& ret, const std::optional<base::Value>& err, bool doDelete);
};
