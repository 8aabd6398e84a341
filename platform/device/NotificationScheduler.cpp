/*
 * Holds notifications until their date and reports each delivery to the observer. schedule() arms
 * a run loop call that carries the entry's handle; fire() looks the entry up again, removes or
 * re-arms it, and passes a copy to deliver(), where present() joins the same path.
 */
#include "platform/device/NotificationScheduler.h"

#include "platform/device/DeviceClock.h"
#include "platform/device/RecordLog.h"

#include <algorithm>

namespace device {

NotificationScheduler::~NotificationScheduler()
{
    base::RunLoop::main().cancelDelayedCalls(this);
}

// The date becomes a delay: date 1000 at time 940 waits 60 seconds, a past date waits 0. The call
// captures the handle, not the entry, because entries move as m_entries grows and shrinks.
void NotificationScheduler::arm(Entry& entry)
{
    double delay = std::max(0.0, entry.notification.fireDate.value_or(0) - DeviceClock::now());
    Handle handle = entry.handle;
    entry.call = base::RunLoop::main().performAfter(
        delay, [this, handle] { fire(handle); }, this);
}

NotificationScheduler::Handle NotificationScheduler::schedule(LocalNotification notification)
{
    if (!notification.fireDate) {
        present(std::move(notification));
        // Handles start at 1, so 0 never names a waiting entry.
        return 0;
    }
    Entry entry { m_next++, std::move(notification), 0 };
    arm(entry);
    m_entries.push_back(std::move(entry));
    return m_entries.back().handle;
}

void NotificationScheduler::present(LocalNotification notification)
{
    deliver(notification);
}

void NotificationScheduler::fire(Handle handle)
{
    auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [handle](const Entry& e) { return e.handle == handle; });
    if (found == m_entries.end())
        return;
    LocalNotification notification = found->notification;
    // The next date counts from the planned one, so lateness does not add up: planned 1000,
    // interval 60, fired at 1003 gives 1060, a wait of 57.
    if (found->notification.repeatInterval > 0) {
        *found->notification.fireDate += found->notification.repeatInterval;
        arm(*found);
    } else {
        m_entries.erase(found);
    }
    // Comes last because the observer may schedule, cancel or reset, which would invalidate found.
    deliver(notification);
}

void NotificationScheduler::deliver(const LocalNotification& notification)
{
    appendRecord(m_delivered, notification);
    if (m_observer) {
        // The copy keeps the function alive if it replaces the observer or calls reset() while
        // running.
        auto observer = m_observer;
        observer(notification);
    }
}

bool NotificationScheduler::openDelivered(size_t index)
{
    if (index >= m_delivered.size())
        return false;
    // Copied because the observer may change m_delivered, for instance through reset().
    LocalNotification notification = m_delivered[index];
    if (m_openObserver) {
        auto observer = m_openObserver;
        observer(notification);
    }
    return true;
}

size_t NotificationScheduler::cancelIf(const std::function<bool(const LocalNotification&)>& predicate)
{
    size_t count = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (predicate(it->notification)) {
            base::RunLoop::main().cancelDelayedCall(it->call);
            it = m_entries.erase(it);
            ++count;
        } else {
            ++it;
        }
    }
    return count;
}

std::vector<LocalNotification> NotificationScheduler::scheduled() const
{
    std::vector<LocalNotification> result;
    for (const auto& entry : m_entries)
        result.push_back(entry.notification);
    return result;
}

void NotificationScheduler::reset()
{
    base::RunLoop::main().cancelDelayedCalls(this);
    // m_next keeps counting, so handles from before a reset do not come back.
    m_entries.clear();
    m_delivered.clear();
    m_observer = nullptr;
    m_openObserver = nullptr;
}

} // namespace device
