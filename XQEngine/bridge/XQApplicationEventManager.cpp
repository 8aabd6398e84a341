/*
 * Counts seconds without a touch and announces the idle moment through the event centre. The
 * application hook sets the shared count back to zero, while a repeating one-second timer raises
 * it and compares it with the threshold. Both callbacks hold the manager weakly and do nothing
 * once it is gone. Setting a threshold installs the hook again and replaces the timer.
 */
#include "XQEngine/bridge/XQApplicationEventManager.h"

#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Timer.h"
#include "platform/ui/Event.h"

XQ_REGISTER_CLASS(XQApplicationEventManager, XQObject)
{
    // One per process, also when made by name.
    cls.factory([] { return XQApplicationEventManager::sharedManager(); });
    cls.classMethod("sharedManager", [] { return XQApplicationEventManager::sharedManager(); });
}

std::shared_ptr<XQApplicationEventManager> XQApplicationEventManager::sharedManager()
{
    static const std::shared_ptr<XQApplicationEventManager> manager = [] {
        auto made = std::make_shared<XQApplicationEventManager>();
        // Called after make_shared and not from the constructor: weak_from_this is empty until a
        // shared_ptr owns the object, and the hook would then reach nobody.
        made->installHook();
        return made;
    }();
    return manager;
}

XQApplicationEventManager::~XQApplicationEventManager()
{
    if (m_timeoutTimer)
        m_timeoutTimer->invalidate();
}

void XQApplicationEventManager::installHook()
{
    // Every event the application dispatches passes here first. Re-installed with each new
    // threshold, since an application reset (tests) forgets its event observers; there is only
    // ever one.
    auto& application = ui::Application::shared();
    if (m_hook)
        application.removeEventObserver(m_hook);
    std::weak_ptr<XQApplicationEventManager> weakSelf = weak_from_this();
    m_hook = application.addEventObserver([weakSelf](const ui::Event& event) {
        if (auto self = weakSelf.lock())
            self->hookSendEvent(event);
    });
}

void XQApplicationEventManager::hookSendEvent(const ui::Event& event)
{
    if (event.type() == ui::EventType::Touches)
        handleTouchEvent(event);
}

void XQApplicationEventManager::handleTouchEvent(const ui::Event&)
{
    m_counter = 0;
}

void XQApplicationEventManager::setIdleTimeout(int64_t seconds)
{
    m_idleTimeout = seconds;
    installHook();
    startTimer();
}

void XQApplicationEventManager::startTimer()
{
    // The old timer has to stop first, or two timers would count and each second would add 2.
    if (m_timeoutTimer) {
        m_timeoutTimer->invalidate();
        m_timeoutTimer.reset();
    }
    if (m_idleTimeout <= 0)
        return;
    std::weak_ptr<XQApplicationEventManager> weakSelf = weak_from_this();
    m_timeoutTimer = base::Timer::schedule(
        1.0, true,
        [weakSelf](base::Timer&) {
            if (auto self = weakSelf.lock())
                self->handleTimer();
        },
        base::RunLoopMode::Common);
}

void XQApplicationEventManager::handleTimer()
{
    ++m_counter;
    // With a threshold of 3 the ticks give 1, 2, 3 and the third sends; 4 and later no longer
    // match until a touch starts again from 0.
    if (m_counter == m_idleTimeout)
        KIVEventCenter::defaultCenter()->sendEventWithName(std::string("appidle"), std::nullopt);
}
