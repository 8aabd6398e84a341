#pragma once

#include <string>

namespace web {
struct WebError;
}
class XQNativePageEngine;

// The load callbacks of a native page view (XQNativePageEngine), received by its page container.
class XQNativeViewDelegate {
public:
    virtual ~XQNativeViewDelegate() = default;

    virtual void viewDidStartLoad(XQNativePageEngine& /*view*/) { }
    // Load progress from 0 to 1.
    virtual void view(XQNativePageEngine& /*view*/, float /*progress*/) { }
    virtual void viewDidFinishLoad(XQNativePageEngine& /*view*/) { }
    // The load failed (a failure without an error of its own carries URL error -1).
    virtual void view(XQNativePageEngine& /*view*/, const web::WebError& /*error*/) { }
    // A script error of the page, as text.
    virtual void view(XQNativePageEngine& /*view*/, const std::string& /*exception*/) { }
};
