/*
 * Runs at most one reachability monitor per module and streams its status to the context of the
 * latest start. Reports come from the monitor's change callback and from one posted first reading,
 * and both first check that their start is still the current one. Every ending goes through
 * stopManager, which raises m_generation so that closures of an earlier start fall silent.
 */
#include "modules/device/systemmodules/XQMReachability.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/Reachability.h"

XQ_REGISTER_CLASS(XQMReachability, XQModule)
{
    cls.instanceMethod("jsmethod_start:", &XQMReachability::jsmethod_start);
    cls.instanceMethod("jsmethod_stop:", &XQMReachability::jsmethod_stop);
}

int XQMReachability::statusForFlags(uint32_t flags)
{
    using namespace net::ReachabilityFlag;
    // Reachable decides first: IsWWAN without it is still 0, both together give 1, and Reachable
    // without IsWWAN gives 2.
    if (!(flags & Reachable))
        return NotReachable;
    return (flags & IsWWAN) ? ViaWWAN : ViaWiFi;
}

const char* XQMReachability::wordFor(int status)
{
    switch (status) {
    case NotReachable:
        return "没有联网";
    case ViaWWAN:
        return "蜂窝数据";
    case ViaWiFi:
        return "无线网";
    default:
        return "未知网络";
    }
}

XQMReachability::~XQMReachability()
{
    stopManager();
}

void XQMReachability::dispose()
{
    stopManager();
}

void XQMReachability::stopManager()
{
    // Raised so that a first report already posted fails its check, even if a new monitor exists
    // by the time it runs.
    ++m_generation;
    if (m_manager)
        m_manager->unscheduleFromMainRunLoop();
    m_manager.reset();
}

void XQMReachability::jsmethod_start(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // Must come before the generation is captured below. From the initial 0, the first start
    // captures 1; a stop and a second start then make it 3.
    stopManager();
    m_manager = net::Reachability::createWithAddress({ 0, 0, 0, 0 });
    if (!m_manager)
        return;
    auto report = [context](int status) {
        base::Log::line(wordFor(status));
        context->callbackWithRet(base::Value { { "status", status } }, std::nullopt, false);
    };
    uint64_t generation = m_generation;
    std::weak_ptr<XQModule> weak = weak_from_this();
    // The weak pointer covers a module that is gone, the generation a later start or stop.
    auto current = [weak, generation]() -> bool {
        auto self = std::static_pointer_cast<XQMReachability>(weak.lock());
        return self && self->m_generation == generation && self->m_manager;
    };
    // Set before scheduling, so the callback is in place when the run loop begins to deliver
    // changes.
    m_manager->setCallback([report, current](uint32_t flags) {
        if (current())
            report(statusForFlags(flags));
    });
    m_manager->scheduleWithMainRunLoop();
    // The first report, with the status now, comes on the next turn.
    base::post([weak, report, current] {
        if (!current())
            return;
        auto self = std::static_pointer_cast<XQMReachability>(weak.lock());
        auto flags = self->m_manager->flags();
        // An absent reading is reported as -1, which differs from flags that were read and lack
        // Reachable.
        report(flags ? statusForFlags(*flags) : Unknown);
    });
}

void XQMReachability::jsmethod_stop(const std::shared_ptr<XQModuleMethodContext>&)
{
    stopManager();
}
