#pragma once

#include "XQEngine/windows/XQWindowOperation.h"
#include "platform/base/Limits.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

class XQObject;

// Serialises the operations that change a widget's window stack (open, close, close-to,
// replace, relaunch): while one operation's transition runs the manager is locked, and an
// operation that finds it locked queues itself instead of pushing or popping on a stack in
// motion. Each unlock starts the oldest queued operation, which normally locks again for its own
// transition. When an operation started by an unlock does not lock again (it found nothing to
// animate), the next queued one starts at once, so no operation waits for an unlock that never
// comes. Main thread only.
class XQWindowOperationManager : public std::enable_shared_from_this<XQWindowOperationManager> {
public:
    // The process's manager, made on first use.
    static const std::shared_ptr<XQWindowOperationManager>& defaultManager();

    XQWindowOperationManager() = default;
    ~XQWindowOperationManager();
    XQWindowOperationManager(const XQWindowOperationManager&) = delete;
    XQWindowOperationManager& operator=(const XQWindowOperationManager&) = delete;

    bool locked() const { return m_locked; }

    // Locked with no time limit.
    void lock();
    // Locks and schedules an unlock after that many seconds on the main run loop (common modes,
    // so it also fires while the user drags). A negative time or not a number counts as 0 (the
    // unlock comes on the next turn of the loop: callers lock before they know the time, and the
    // lock must always come free); a time above longestLock (infinity included) unlocks after
    // longestLock, so that no page's transition holds back the window operations of all pages for
    // good. Every call schedules its own unlock: an earlier one is not cancelled.
    void lockBeforeTime(double seconds);
    static constexpr double longestLock = base::limits::maxDurationMilliseconds / 1000;
    // Unlocks and runs the queued operations, oldest first, until one locks again or none is
    // left; an operation whose target is gone is dropped.
    void unlock();

    // Queues a call of the selector on the target with the object (a call context).
    void addOperationWithTarget(
        const std::shared_ptr<XQObject>& target, std::string selector, XQValue object);
    // Queues a closure that runs only while the target lives.
    void addOperationWithTarget(const std::shared_ptr<void>& target, std::function<void()> call);

    // The operations waiting, oldest first.
    const std::deque<XQWindowOperation>& operationList() const { return m_operationList; }

private:
    void runQueuedOperations();

    bool m_locked = false;
    bool m_running = false;
    std::deque<XQWindowOperation> m_operationList;
};
