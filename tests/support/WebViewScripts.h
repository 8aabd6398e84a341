#pragma once

// Driving a bare web view (web::WebView, without a page container) from a test: its load, its
// scripts, its frames. Every wait is bounded by eventWaitLimit (Waiting.h).

#include "platform/base/Value.h"
#include "tests/support/Waiting.h"

#include <string>

namespace web {
class WebView;
}

namespace xqtest {

// Waits until the view has no load going and its progress is whole.
bool waitForLoad(web::WebView& view);
// Evaluates in the view's page and waits for the value (null when none came or it failed).
base::Value evaluate(web::WebView& view, const std::string& script);
// Waits until the page has drawn frames: two animation frames after the call, so that its
// layout is done and shown, and input reaches what it shows.
bool waitForFrames(web::WebView& view);

} // namespace xqtest
