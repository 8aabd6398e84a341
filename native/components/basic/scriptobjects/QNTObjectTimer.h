#pragma once

#include "native/core/QNTBaseComponent.h"

#include <memory>

class QNTTimerProxy;

// The script object "$timer": a timer of "delay" milliseconds (a duration of the engine's range),
// once or ("repeat") again and again, at least the engine's shortest repeat apart, that fires
// "run" at the object. Its first firing is due `delay` after the object was
// created, not after "start"; "start" schedules it on the main run loop in the common modes (so
// it fires while the user scrolls too), firing at once when that time has passed; a repeating
// timer then fires at the creation time plus whole multiples of the delay, skipping those it
// missed. "cancle" and destruction stop it for good. The platform timer fires into a proxy that
// holds this object weakly, so a timer that outlives it fires into nothing. Main thread.
class QNTObjectTimer : public QNTBaseComponent {
public:
    QNTObjectTimer();
    ~QNTObjectTimer() override;

    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context) override;
    void dispose() override;

    // The script methods "start" and "cancle" (synchronous; they answer nothing).
    void jsmethod_sync_start();
    void jsmethod_sync_cancle();
    // What the platform timer sends through the proxy.
    void handleTimer();

    const std::shared_ptr<QNTTimerProxy>& timer() const { return m_timer; }
    bool isValid() const { return m_valid; }

private:
    void scheduleAt(double dueTime);
    void invalidate();

    std::shared_ptr<QNTTimerProxy> m_timer;
    double m_interval { 0 };
    bool m_repeats { false };
    // Loop clock seconds of the next due firing.
    double m_fireDate { 0 };
    bool m_scheduled { false };
    bool m_valid { true };
};
