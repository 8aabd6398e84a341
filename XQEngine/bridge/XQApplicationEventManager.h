#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/ui/Application.h"

#include <cstdint>
#include <memory>

namespace base {
class Timer;
}
namespace ui {
class Event;
}

// The idle watcher: counts the whole seconds in which nobody has touched the screen and sends
// the event "appidle" (no user info) through the event centre in the second the count reaches
// the threshold. The count goes on, so the event comes once per idle stretch. One per process;
// main thread (the touch hook and the one-second timer run on the main loop, the timer in the
// common modes so that it also counts while a scroll view tracks).
class XQApplicationEventManager : public XQObject,
                                  public std::enable_shared_from_this<XQApplicationEventManager> {
public:
    // Made on the first call, which hooks the application's event dispatch.
    static std::shared_ptr<XQApplicationEventManager> sharedManager();
    XQApplicationEventManager() = default;
    ~XQApplicationEventManager() override;

    // The application's dispatch hook: a touch event resets the count.
    void hookSendEvent(const ui::Event& event);
    void handleTouchEvent(const ui::Event& event);

    // Seconds; 0 or less stops watching. Restarts the timer, keeps the count.
    void setIdleTimeout(int64_t seconds);
    int64_t idleTimeout() const { return m_idleTimeout; }
    void startTimer();
    void handleTimer();

    int64_t counter() const { return m_counter; }
    const std::shared_ptr<base::Timer>& timeoutTimer() const { return m_timeoutTimer; }

private:
    void installHook();

    int64_t m_idleTimeout = 0;
    std::shared_ptr<base::Timer> m_timeoutTimer;
    int64_t m_counter = 0;
    ui::Application::EventObserverId m_hook = 0;
};
