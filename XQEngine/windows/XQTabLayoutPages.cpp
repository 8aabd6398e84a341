/*
 * Helpers through which the tab layout window reaches its pages: they find a page's listener, pass
 * visibility and tap events to native pages, and merge attribute dictionaries.
 */
#include "XQEngine/windows/XQTabLayoutPages.h"

#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQWebView.h"

namespace XQTabLayoutPages {

std::shared_ptr<XQEventListener> listenerOf(const XQWebView& page)
{
    return std::dynamic_pointer_cast<XQEventListener>(page.eventListener());
}

namespace {

    XQNativePageEngine* nativePage(XQWebView& page)
    {
        // The raw pointer is only borrowed for the call that follows; null makes the event a
        // no-op.
        return page.useNativeView() ? page.nativeView().get() : nullptr;
    }

} // namespace

void onShow(XQWebView& page)
{
    if (auto* native = nativePage(page))
        native->onShow();
}

void onHide(XQWebView& page)
{
    if (auto* native = nativePage(page))
        native->onHide();
}

void onTabItemTap(XQWebView& page, const base::Value& info)
{
    if (auto* native = nativePage(page))
        native->onTabItemTap(info);
}

void mergeDictionary(base::Value& target, const base::Value& source)
{
    if (!source.is_object())
        return;
    if (!target.is_object()) {
        target = source;
        return;
    }
    // The merge is shallow: {"a": {"x": 1}} merged with {"a": {"y": 2}} gives {"a": {"y": 2}}.
    for (auto it = source.begin(); it != source.end(); ++it)
        target[it.key()] = it.value();
}

} // namespace XQTabLayoutPages
