#include "XQEngine/windows/XQWindowOperationManager.h"

#include <algorithm>

#include "platform/base/RunLoop.h"

#include <utility>

const std::shared_ptr<XQWindowOperationManager>& XQWindowOperationManager::defaultManager()
{
    // Never destroyed: queued operations hold call contexts, which must not be torn down during
    // static destruction.
    static auto* manager
        = new std::shared_ptr<XQWindowOperationManager>(std::make_shared<XQWindowOperationManager>());
    return *manager;
}

XQWindowOperationManager::~XQWindowOperationManager()
{
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQWindowOperationManager::lock()
{
    m_locked = true;
}

void XQWindowOperationManager::lockBeforeTime(double seconds)
{
    if (!(seconds >= 0))
        seconds = 0;
    lock();
    // The operations of every page wait for the unlock: a page's transition, however long it
    // asks to be (infinite included), holds them back for the longest lock at most.
    seconds = std::min(seconds, longestLock);
    // The destructor cancels the unlocks of a manager that goes first, so `self` is valid when
    // one fires; a manager owned by a shared_ptr is also kept alive while it unlocks.
    auto unlockLater = [self = this, weakThis = weak_from_this()] {
        auto keepAlive = weakThis.lock();
        self->unlock();
    };
    base::RunLoop::main().performAfter(seconds, std::move(unlockLater), this, base::RunLoopMode::Common);
}

void XQWindowOperationManager::unlock()
{
    m_locked = false;
    runQueuedOperations();
}

void XQWindowOperationManager::runQueuedOperations()
{
    // An operation that unlocks while it runs (a hidden window locks and unlocks at once) only
    // clears the lock; this loop then goes on with the next one in order, without nesting.
    if (m_running)
        return;
    m_running = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { m_running };
    while (!m_locked && !m_operationList.empty()) {
        XQWindowOperation operation = std::move(m_operationList.front());
        m_operationList.pop_front();
        operation.run();
    }
}

void XQWindowOperationManager::addOperationWithTarget(
    const std::shared_ptr<XQObject>& target, std::string selector, XQValue object)
{
    m_operationList.emplace_back(target, std::move(selector), std::move(object));
}

void XQWindowOperationManager::addOperationWithTarget(
    const std::shared_ptr<void>& target, std::function<void()> call)
{
    m_operationList.emplace_back(target, std::move(call));
}
