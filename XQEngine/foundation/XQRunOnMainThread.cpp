/*
 * Passes the caller's work on to the main run loop.
 */
#include "XQEngine/foundation/XQRunOnMainThread.h"

#include "platform/base/RunLoop.h"

void XQRunOnMainThread(std::function<void()> work)
{
    base::runOnMain(std::move(work));
}
