#pragma once

#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device {

// One local notification of the simulated device.
struct LocalNotification {
    std::string title;
    std::string body;
    std::string soundName;
    base::Value userInfo = base::Value::object();
    // Seconds since 1970 on the device clock; none: presented at once.
    std::optional<double> fireDate;
    // Seconds between repeats (a week for weekly ones); 0: fires once.
    double repeatInterval = 0;
};

// Schedules local notifications on the main run loop's clock (so the manual clock fires them) and
// keeps what was delivered. A repeating notification is scheduled again after each delivery.
// The observer hears every delivery; the open observer hears the user open a delivered one from
// the notification list. Main thread.
class NotificationScheduler {
public:
    using Handle = uint64_t;
    using Observer = std::function<void(const LocalNotification&)>;

    ~NotificationScheduler();

    Handle schedule(LocalNotification notification);
    void present(LocalNotification notification);
    // Cancels the scheduled notifications the predicate picks; answers how many.
    size_t cancelIf(const std::function<bool(const LocalNotification&)>& predicate);

    std::vector<LocalNotification> scheduled() const;
    const std::vector<LocalNotification>& delivered() const { return m_delivered; }

    void setObserver(Observer observer) { m_observer = std::move(observer); }
    void setOpenObserver(Observer observer) { m_openObserver = std::move(observer); }
    // The user opens the delivered notification at `index` (in delivery order); false when
    // there is none there.
    bool openDelivered(size_t index);
    void reset();

private:
    struct Entry {
        Handle handle;
        LocalNotification notification;
        base::RunLoop::CallId call;
    };
    void arm(Entry& entry);
    void fire(Handle handle);
    void deliver(const LocalNotification& notification);

    std::vector<Entry> m_entries;
    std::vector<LocalNotification> m_delivered;
    Handle m_next = 1;
    Observer m_observer;
    Observer m_openObserver;
};

} // namespace device
