/*
 * An empty closure is dropped here, so base::runOnMain gets a callable one.
 */
#include "native/core/QNTRunOnMainThread.h"

#include "platform/base/RunLoop.h"

void QNTRunOnMainThread(std::function<void()> work)
{
    if (!work)
        return;
    base::runOnMain(std::move(work));
}
