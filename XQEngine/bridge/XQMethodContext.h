#pragma once

#include "platform/base/Value.h"

#include <functional>
#include <optional>
#include <string>

// One call of a module method by a page, as the method sees it: the called name, the parameter
// dictionary, and the way back to the caller. Page containers (XQModuleMethodContext) and the
// native page engine's components make their own contexts, so a module method answers without
// knowing which engine called it.
//
// Results and errors are optional values: none is "absent", a null value is the null object.
// The final flag ends the call: later answers through the same context go nowhere.
class XQMethodContext {
public:
    // Receives the page function's return value (none when there is none to report).
    using CompletionHandler = std::function<void(const std::optional<base::Value>& returned)>;

    virtual ~XQMethodContext() = default;

    virtual void callbackWithRet(
        std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete)
        = 0;
    virtual void callbackWithRet(std::optional<base::Value> ret, std::optional<base::Value> err,
        bool doDelete, CompletionHandler completionHandler)
        = 0;
    virtual const std::string& method() const = 0;
    virtual const base::Value& param() const = 0;
    // Whether answers reach anyone.
    virtual bool callbackEnabled() const = 0;
};
