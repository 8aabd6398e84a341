#pragma once

#include "platform/base/Value.h"

#include <memory>

class XQEventListener;
class XQWebView;

// What the tab layout window tells the pages of its tabs.
namespace XQTabLayoutPages {

// The page's event listener, or none.
std::shared_ptr<XQEventListener> listenerOf(const XQWebView& page);

// The page came into view, went out of view, or its tab was tapped ({"index", "text",
// "pagePath"}); only a native page reacts (the native page engine's onshow, onhide and
// ontabitemtap), an HTML page ignores them.
void onShow(XQWebView& page);
void onHide(XQWebView& page);
void onTabItemTap(XQWebView& page, const base::Value& info);

// Later keys replace earlier ones; a target that is no dictionary becomes the source.
void mergeDictionary(base::Value& target, const base::Value& source);

} // namespace XQTabLayoutPages
