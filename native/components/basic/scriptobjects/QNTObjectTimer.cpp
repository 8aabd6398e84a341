#include "native/components/basic/scriptobjects/QNTObjectTimer.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTTimerProxy.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"

#include <algorithm>
#include <cmath>

XQ_REGISTER_CLASS(QNTObjectTimer, QNTBaseComponent)
{
    cls.instanceMethod("jsmethod_sync_start:", [](QNTObjectTimer& self) { self.jsmethod_sync_start(); });
    cls.instanceMethod("jsmethod_sync_cancle:", [](QNTObjectTimer& self) { self.jsmethod_sync_cancle(); });
    cls.instanceMethod("handleTimer:", [](QNTObjectTimer& self) { self.handleTimer(); });
}

QNT_REGISTER_COMPONENT("$timer", QNTObjectTimer);

QNTObjectTimer::QNTObjectTimer() = default;

QNTObjectTimer::~QNTObjectTimer()
{
    invalidate();
}

void QNTObjectTimer::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context)
{
    QNTBaseComponent::setupWithAttributes(attributes, context);
    double delay = numberValueForKey(attributes, "delay", base::NumberKind::Milliseconds, 0);
    m_repeats = boolValueForKey(attributes, "repeat", false);
    // A repeating timer keeps the engine's shortest repeat apart, as nested timers in a browser
    // do; a single one of delay 0 fires at the loop's next turn.
    if (m_repeats)
        delay = std::max(delay, base::limits::minRepeatMilliseconds);
    m_interval = delay / 1000.0;
    m_fireDate = base::RunLoop::main().now() + m_interval;
    m_timer = std::make_shared<QNTTimerProxy>();
    m_timer->setTarget(sharedBase());
}

void QNTObjectTimer::jsmethod_sync_start()
{
    if (!m_valid || m_scheduled)
        return;
    m_scheduled = true;
    scheduleAt(m_fireDate);
}

void QNTObjectTimer::jsmethod_sync_cancle()
{
    invalidate();
}

void QNTObjectTimer::dispose()
{
    invalidate();
}

void QNTObjectTimer::scheduleAt(double dueTime)
{
    double delay = std::max(0.0, dueTime - base::RunLoop::main().now());
    // The platform timer holds the proxy, the proxy the timer: the pair lives while the timer is
    // scheduled and is released when it fires or is invalidated.
    auto proxy = m_timer;
    m_timer->setTimer(base::Timer::schedule(
        delay, false, [proxy](base::Timer&) { proxy->forward("handleTimer:"); }, base::RunLoopMode::Common));
}

void QNTObjectTimer::handleTimer()
{
    if (!m_valid)
        return;
    if (m_repeats) {
        // The next whole multiple of the interval after now, counted from the first due time.
        double now = base::RunLoop::main().now();
        m_fireDate += m_interval;
        if (m_fireDate <= now)
            m_fireDate += (std::floor((now - m_fireDate) / m_interval) + 1) * m_interval;
        scheduleAt(m_fireDate);
    } else {
        m_valid = false;
        m_timer->setTimer(nullptr);
    }
    // Kept alive through the event: its handler may destroy the object.
    auto self = sharedBase();
    if (std::find(events().begin(), events().end(), "run") != events().end())
        fireEvent("run", std::optional<base::Value>());
}

void QNTObjectTimer::invalidate()
{
    m_valid = false;
    if (!m_timer)
        return;
    if (const auto& platformTimer = m_timer->timer())
        platformTimer->invalidate();
    m_timer->setTimer(nullptr);
}
