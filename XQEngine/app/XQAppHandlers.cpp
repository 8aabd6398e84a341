/*
 * Keeps the list of extra application handlers and puts a proxy in front of the application's
 * delegate when the configuration asks for it. The proxy is built once, on first need, from the
 * delegate then in the slot, the engine delegate and the handler list. Host queries go through the
 * same proxy, so they still find the original delegate after the slot has been switched.
 */
#include "XQEngine/app/XQAppHandlers.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"

#include <algorithm>

namespace {

// Kept for the life of the process, as the platform keeps its application delegate.
std::shared_ptr<XQAppDelegateProxy>& proxySlot()
{
    static auto* slot = new std::shared_ptr<XQAppDelegateProxy>;
    return *slot;
}

} // namespace

XQAppHandlers::XQAppHandlers(XQAppDelegate& engineDelegate)
    : m_engineDelegate(engineDelegate)
{
}

void XQAppHandlers::resetForTesting()
{
    proxySlot().reset();
}

void XQAppHandlers::addAppHandle(const std::shared_ptr<XQObject>& handler)
{
    if (!handler)
        return;
    // Handlers are compared by pointer, so adding the same object twice keeps one entry at its
    // first position.
    if (std::find(m_appHandleArray->begin(), m_appHandleArray->end(), handler) != m_appHandleArray->end())
        return;
    m_appHandleArray->push_back(handler);
}

void XQAppHandlers::removeAppHandle(const std::shared_ptr<XQObject>& handler)
{
    if (!handler)
        return;
    std::erase(*m_appHandleArray, handler);
}

std::shared_ptr<XQAppDelegateProxy> XQAppHandlers::appDelegateProxy()
{
    // Returning the stored proxy also prevents wrapping it in another: after the switch, the
    // slot's delegate is the proxy itself.
    if (proxySlot())
        return proxySlot();
    auto applicationDelegate = XQAppDelegateSlot::shared().delegate();
    if (!applicationDelegate)
        return nullptr;
    auto proxy = std::make_shared<XQAppDelegateProxy>();
    proxy->setAppDelegate(applicationDelegate);
    // Locking the weak pointer gives null, not an exception, when no shared_ptr owns the engine
    // delegate.
    proxy->setXqAppDelegate(m_engineDelegate.weak_from_this().lock());
    proxy->setAppHandlers(m_appHandleArray);
    proxySlot() = std::move(proxy);
    return proxySlot();
}

void XQAppHandlers::changeAppDelegateProxy()
{
    if (!XQEngine::engine()->configuration()->enableAppDelegateProxy())
        return;
    if (auto proxy = appDelegateProxy())
        XQAppDelegateSlot::shared().setDelegate(proxy);
}

std::shared_ptr<XQObject> XQAppHandlers::hostDelegate()
{
    auto proxy = appDelegateProxy();
    return proxy ? proxy->appDelegate() : nullptr;
}

bool XQAppHandlers::otherHostResponds(std::string_view selector)
{
    auto host = hostDelegate();
    // The engine delegate is ruled out so that it does not take its own methods for those of a
    // host.
    return host && host.get() != &m_engineDelegate && host->xq_respondsSelector(selector);
}
