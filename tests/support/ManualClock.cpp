/*
 * Switches the shared main run loop between manual and real time; both ends reset it before
 * switching, so work pending under one clock does not carry over to the other.
 */
#include "tests/support/ManualClock.h"

#include "platform/base/RunLoop.h"

namespace xqtest {

ManualClock::ManualClock()
{
    auto& loop = base::RunLoop::main();
    loop.resetForTesting();
    loop.setManualClock(true);
    m_start = loop.now();
}

ManualClock::~ManualClock()
{
    auto& loop = base::RunLoop::main();
    loop.resetForTesting();
    loop.setManualClock(false);
}

void ManualClock::advance(double seconds)
{
    base::RunLoop::main().advance(seconds);
}

void ManualClock::drain()
{
    base::RunLoop::main().drain();
}

double ManualClock::elapsed() const
{
    return base::RunLoop::main().now() - m_start;
}

} // namespace xqtest
