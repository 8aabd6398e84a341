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

// Selects characters 6 to 10 of the text node that the element "text" begins with and answers the
// middle of the selection as [x, y] in the page's coordinates.
inline constexpr const char* selectTextScript
    = "(function () { var node = document.getElementById('text').firstChild;"
      " var range = document.createRange(); range.setStart(node, 6); range.setEnd(node, 10);"
      " var selection = window.getSelection(); selection.removeAllRanges(); selection.addRange(range);"
      " var box = range.getBoundingClientRect();"
      " return [box.left + box.width / 2, box.top + box.height / 2]; })()";

} // namespace xqtest
