#pragma once

#include "platform/base/Notification.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Named notifications delivered synchronously on the posting thread, to the observers in the
// order they registered. Observers added while a notification is being delivered do not receive
// it; observers removed meanwhile (themselves included) receive nothing more.
class NotificationCenter {
public:
    using ObserverId = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    // PosterThread: inside post(). Main: inside post() when posted on the main thread, else
    // queued to the main thread with runOnMain (the poster does not wait).
    enum class Delivery { PosterThread, Main };

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty `name` observes every name; a null `object` every object. `owner` (only compared,
    // may be null) groups observers for removeObservers().
    ObserverId addObserver(const void* owner, std::string name, Handler handler, const void* object = nullptr,
        Delivery delivery = Delivery::PosterThread);

    void removeObserver(ObserverId id);
    void removeObservers(const void* owner);
    // Those of `owner` for `name` (empty: any) and `object` (null: any).
    void removeObservers(const void* owner, std::string_view name, const void* object = nullptr);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, Value userInfo = Value());
    template <typename T> void post(std::string name, std::shared_ptr<T> object, Value userInfo = Value())
    {
        post(Notification(std::move(name), std::move(object), std::move(userInfo)));
    }

private:
    struct Observer;
    void removeIf(const std::function<bool(const Observer&)>& predicate);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
    ObserverId m_nextId { 1 };
};

} // namespace base
