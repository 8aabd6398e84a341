/*
 * Keeps observers as shared records in one list under a mutex. Posting copies the matching records
 * out under the lock and calls them after releasing it, so a handler may post, add or remove
 * observers without deadlocking. A removed record may still sit in such a copy or in a closure
 * queued for the main thread, which is why its atomic flag is tested before the handler is called.
 */
#include "platform/base/NotificationCenter.h"

#include "platform/base/RunLoop.h"

#include <atomic>

namespace base {

struct NotificationCenter::Observer {
    ObserverId id;
    const void* owner;
    std::string name;
    const void* object;
    Handler handler;
    Delivery delivery;
    std::atomic<bool> removed { false };

    bool matches(const Notification& notification) const
    {
        return (name.empty() || name == notification.name()) && (!object || object == notification.object());
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives as long as the process
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::ObserverId NotificationCenter::addObserver(
    const void* owner, std::string name, Handler handler, const void* object, Delivery delivery)
{
    // An empty handler registers nothing; 0 cannot be mistaken for a first id, as m_nextId starts
    // at 1.
    if (!handler)
        return 0;
    auto observer = std::make_shared<Observer>();
    observer->owner = owner;
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    observer->delivery = delivery;
    std::lock_guard lock(m_mutex);
    observer->id = m_nextId++;
    m_observers.push_back(observer);
    return observer->id;
}

void NotificationCenter::removeIf(const std::function<bool(const Observer&)>& predicate)
{
    // Handlers are released outside the lock: their captures' destructors may call back in.
    std::vector<std::shared_ptr<Observer>> removed;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_observers, [&](const std::shared_ptr<Observer>& observer) {
            if (!predicate(*observer))
                return false;
            // Marked as the record leaves the list, so that deliveries which already copied it
            // skip it. A handler that is already running is not waited for.
            observer->removed = true;
            removed.push_back(observer);
            return true;
        });
    }
}

void NotificationCenter::removeObserver(ObserverId id)
{
    removeIf([id](const Observer& observer) { return observer.id == id; });
}

void NotificationCenter::removeObservers(const void* owner)
{
    // addObserver() accepts a null owner, so without this test a null argument would remove every
    // observer registered without one.
    if (!owner)
        return;
    removeIf([owner](const Observer& observer) { return observer.owner == owner; });
}

void NotificationCenter::removeObservers(const void* owner, std::string_view name, const void* object)
{
    if (!owner)
        return;
    removeIf([&](const Observer& observer) {
        return observer.owner == owner && (name.empty() || observer.name == name)
            && (!object || observer.object == object);
    });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& observer : m_observers) {
            if (observer->matches(notification))
                targets.push_back(observer);
        }
    }
    for (const auto& observer : targets) {
        if (observer->removed)
            continue;
        if (observer->delivery == Delivery::Main && !isMainThread()) {
            // The closure holds its own copy of the notification and a share of the observer, as
            // the poster does not wait. The flag is tested again because the observer may be
            // removed while the closure is queued.
            runOnMain([observer, notification] {
                if (!observer->removed)
                    observer->handler(notification);
            });
            continue;
        }
        observer->handler(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo)
{
    post(Notification(std::move(name), object, std::move(userInfo)));
}

} // namespace base
