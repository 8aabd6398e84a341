/*
 * Connects an element to the one module instance it hosts: the class comes from the component
 * registry at setup, loadContentView makes and initialises the instance, and later changes are
 * forwarded to it. A null m_module stops the forwarding, while m_loadedCalls and m_waitingCalls
 * decide whether a script call runs now or waits. Both the first attribute pass and dispose open
 * that queue.
 */
#include "native/components/basic/QNTUIModuleComponent.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleComponentSupport.h"
#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"

#include <utility>

XQ_REGISTER_CLASS(QNTUIModuleComponent, QNTComponent)
{
}

void QNTUIModuleComponent::setupWithAttributes(const base::Value&, const std::shared_ptr<QNTPageContext>&)
{
    if (auto info = QNTComponentRegistry::shared().infoForType(type())) {
        const XQClass* registered = info->cls();
        // A registered class that does not derive from XQModule is ignored: m_moduleClass keeps
        // its earlier value, null by default, and with null loadContentView makes nothing.
        if (registered && registered->isSubclassOfClass("XQModule"))
            m_moduleClass = registered;
    }
}

XQModuleComponentSupport* QNTUIModuleComponent::support() const
{
    // Casting a null module gives null, so the forwarding methods do nothing before the load and
    // after dispose.
    return dynamic_cast<XQModuleComponentSupport*>(m_module.get());
}

void QNTUIModuleComponent::loadContentView()
{
    if (!m_moduleClass || m_module)
        return;
    auto module = std::dynamic_pointer_cast<XQModule>(m_moduleClass->createInstance());
    auto* hooks = dynamic_cast<XQModuleComponentSupport*>(module.get());
    if (!hooks)
        return;
    // The page container that shows the native page: the module answers and evaluates there.
    auto page = pageContext() ? pageContext()->page() : nullptr;
    auto webView = page ? std::dynamic_pointer_cast<XQWebViewSupportLayer>(page->delegate()) : nullptr;
    // An instance that fails to initialise is dropped here with m_module still null, so a later
    // load tries again.
    if (!module->initWithXQWebView(webView, sharedComponent()))
        return;
    m_module = std::move(module);
    setContentView(hooks->loadViewWithAttribute(attributes()));
}

void QNTUIModuleComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto* hooks = support())
        hooks->setAttribute(changed);
}

void QNTUIModuleComponent::addEvent(const std::string& name)
{
    QNTComponent::addEvent(name);
    if (auto* hooks = support())
        hooks->addEvent(base::Value(name));
}

void QNTUIModuleComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (auto* hooks = support())
        hooks->onResize(contentFrame().size);
}

void QNTUIModuleComponent::dispose()
{
    // m_module is emptied before the module's own dispose runs, so the calls flushed below find no
    // module.
    if (auto module = std::move(m_module))
        module->dispose();
    m_loadedCalls = true;
    flushWaitingCalls();
}

void QNTUIModuleComponent::_setInitializedAttribute()
{
    // The first attributes reached the module through loadViewWithAttribute. The view has loaded
    // with the module's events: calls that waited are made on the next turn, outside the load.
    m_loadedCalls = true;
    if (m_waitingCalls.empty() || m_flushPosted)
        return;
    m_flushPosted = true;
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    base::post([weakSelf] {
        if (auto self = std::static_pointer_cast<QNTUIModuleComponent>(weakSelf.lock()))
            self->flushWaitingCalls();
    });
}

bool QNTUIModuleComponent::deferUntilLoaded(std::function<void()> call)
{
    // While earlier calls wait, a new one queues behind them even after the load: with A and B
    // waiting, a C made before the posted turn runs third.
    if (m_loadedCalls && m_waitingCalls.empty())
        return false;
    m_waitingCalls.push_back(std::move(call));
    return true;
}

void QNTUIModuleComponent::flushWaitingCalls()
{
    m_flushPosted = false;
    // Each call made again finds the queue empty and runs, with or without a module.
    auto calls = std::exchange(m_waitingCalls, {});
    for (auto& call : calls)
        call();
}
