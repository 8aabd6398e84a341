/*
 * Times how long a view controller stays on screen and hands over a page record when it goes. The
 * values sit in a side table, so controllers need no fields for them: getters read through
 * valuesOf, which adds nothing, and setters go through mutableValuesOf, which creates or resets
 * the entry. The wrapped hooks drive the flow: presenting or pushing stores the origin's title,
 * appearance stores the start, and disappearance works out the duration and calls addPageInfo. The
 * table has no lock, so its users must share one thread.
 */
#include "XQEngine/network/XQViewControllerStatistic.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/ControllerHooks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

// startTime and endTime are readings of timeInterval(), timestamp is wall-clock milliseconds; the
// two scales must not be mixed in one subtraction.
struct Values {
    std::weak_ptr<const ui::Responder> owner;
    bool statisticDisabled = false;
    std::optional<std::string> fromPage;
    int64_t timestamp = 0;
    int64_t startTime = 0;
    int64_t endTime = 0;
};

// The values of each controller, keyed by address and checked against a weak reference, so that
// a new controller at the address of a dead one starts with none.
using ValueTable = std::unordered_map<const ui::ViewController*, Values>;

ValueTable& valueTable()
{
    static ValueTable table;
    return table;
}

// Returns null for a controller without an entry and for one whose entry belonged to an earlier
// object at the same address; the getters then answer with their defaults. Use the pointer before
// the next write, which may erase or reset entries.
const Values* valuesOf(const ui::ViewController& controller)
{
    auto& table = valueTable();
    auto found = table.find(&controller);
    if (found == table.end())
        return nullptr;
    auto owner = found->second.owner.lock();
    if (!owner || owner.get() != &controller)
        return nullptr;
    return &found->second;
}

// The controller must already be owned by a shared pointer: the entry is recognised later only
// through the weak reference taken here. The sweep visits the whole table, so a write costs time
// in proportion to the number of entries.
Values& mutableValuesOf(ui::ViewController& controller)
{
    auto& table = valueTable();
    // Drop the entries of controllers that are gone before adding one.
    for (auto entry = table.begin(); entry != table.end();) {
        if (entry->second.owner.expired())
            entry = table.erase(entry);
        else
            ++entry;
    }
    // A missing entry is created here with an empty owner, so new and stale entries take the same
    // reset below.
    auto& values = table[&controller];
    auto owner = values.owner.lock();
    if (!owner || owner.get() != &controller) {
        values = Values {};
        values.owner = controller.weak_from_this();
    }
    return values;
}

bool isNavigationController(const ui::ViewController& controller)
{
    // The cast also matches classes derived from NavigationController.
    return dynamic_cast<const ui::NavigationController*>(&controller) != nullptr;
}

// A missing controller and an empty title both give none, not an empty string, so that
// xq_endStatistic can go on to the parent's origin.
std::optional<std::string> titleOf(const ui::ViewController* controller)
{
    if (!controller || controller->title().empty())
        return std::nullopt;
    return controller->title();
}

} // namespace

bool XQViewControllerStatistic::statisticDisabled(const ui::ViewController& controller)
{
    const Values* values = valuesOf(controller);
    return values && values->statisticDisabled;
}

void XQViewControllerStatistic::setStatisticDisabled(ui::ViewController& controller, bool disabled)
{
    mutableValuesOf(controller).statisticDisabled = disabled;
}

std::optional<std::string> XQViewControllerStatistic::fromPage_xq(const ui::ViewController& controller)
{
    const Values* values = valuesOf(controller);
    return values ? values->fromPage : std::nullopt;
}

void XQViewControllerStatistic::setFromPage_xq(
    ui::ViewController& controller, std::optional<std::string> fromPage)
{
    mutableValuesOf(controller).fromPage = std::move(fromPage);
}

int64_t XQViewControllerStatistic::timestamp_xq(const ui::ViewController& controller)
{
    const Values* values = valuesOf(controller);
    return values ? values->timestamp : 0;
}

void XQViewControllerStatistic::setTimestamp_xq(ui::ViewController& controller, int64_t timestamp)
{
    mutableValuesOf(controller).timestamp = timestamp;
}

int64_t XQViewControllerStatistic::startTime_xq(const ui::ViewController& controller)
{
    const Values* values = valuesOf(controller);
    return values ? values->startTime : 0;
}

void XQViewControllerStatistic::setStartTime_xq(ui::ViewController& controller, int64_t time)
{
    mutableValuesOf(controller).startTime = time;
}

int64_t XQViewControllerStatistic::endTime_xq(const ui::ViewController& controller)
{
    const Values* values = valuesOf(controller);
    return values ? values->endTime : 0;
}

void XQViewControllerStatistic::setEndTime_xq(ui::ViewController& controller, int64_t time)
{
    mutableValuesOf(controller).endTime = time;
}

void XQViewControllerStatistic::xq_startStatistic(ui::ViewController& controller)
{
    if (statisticDisabled(controller) || isNavigationController(controller))
        return;
    // 0 means not set yet, so a later appearance keeps the timestamp of the first.
    if (timestamp_xq(controller) <= 0) {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        setTimestamp_xq(controller, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    setStartTime_xq(controller, timeInterval()());
    setEndTime_xq(controller, 0);
}

void XQViewControllerStatistic::xq_endStatistic(ui::ViewController& controller)
{
    // Checked again here, so a controller disabled while on screen leaves no record.
    if (statisticDisabled(controller) || isNavigationController(controller))
        return;
    int64_t endTime = timeInterval()();
    setEndTime_xq(controller, endTime);
    // Both readings are whole seconds: a start of 12 and an end of 19 give 7, while a visit that
    // begins and ends within second 12 gives 0 and is dropped below.
    int64_t duration = endTime - startTime_xq(controller);
    std::string name = controller.title();
    if (name.empty())
        name = windowName()(controller).value_or("");
    if (name.empty() || duration <= 0)
        return;
    std::optional<std::string> from = fromPage_xq(controller);
    // A controller embedded in another may not have been presented or pushed itself; its direct
    // parent then supplies the origin. The search goes no further up.
    if (!from) {
        if (auto parent = controller.parentViewController())
            from = fromPage_xq(*parent);
    }
    addPageInfo()(base::Value { { "name", name }, { "from", from.value_or("") }, { "duration", duration } });
}

void XQViewControllerStatistic::installHooks()
{
    // Wrapping twice would nest the hooks and run the timing twice for one event.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The clock is read before the previous handler in both hooks, so time spent in that handler
    // counts on appearance but not on disappearance.
    ui::viewDidAppearHook().wrap([](const auto& previous, ui::ViewController& controller, bool animated) {
        xq_startStatistic(controller);
        previous(controller, animated);
    });
    ui::viewDidDisappearHook().wrap([](const auto& previous, ui::ViewController& controller, bool animated) {
        xq_endStatistic(controller);
        previous(controller, animated);
    });
    ui::presentViewControllerHook().wrap(
        [](const auto& previous, ui::ViewController& presenting,
            const std::shared_ptr<ui::ViewController>& presented, bool animated) {
            if (presented) {
                // A presenting navigation controller is replaced by its top controller as the
                // origin. With an empty stack the source is null and the origin becomes none.
                const ui::ViewController* source = &presenting;
                if (auto* navigation = dynamic_cast<ui::NavigationController*>(&presenting))
                    source = navigation->topViewController().get();
                // Stored before the presentation goes on, so that the origin is in place should
                // the controller appear during that call.
                setFromPage_xq(*presented, titleOf(source));
            }
            previous(presenting, presented, animated);
        });
    ui::pushViewControllerHook().wrap([](const auto& previous, ui::NavigationController& navigation,
                                          const std::shared_ptr<ui::ViewController>& pushed, bool animated) {
        if (pushed) {
            // The first controller of an empty stack has no origin, and a value set on it earlier
            // stays.
            if (auto top = navigation.topViewController())
                setFromPage_xq(*pushed, titleOf(top.get()));
        }
        previous(navigation, pushed, animated);
    });
}

// The default rounds the run loop's time down, so 12.9 reads as 12.
base::HookPoint<int64_t()>& XQViewControllerStatistic::timeInterval()
{
    static base::HookPoint<int64_t()> hook("XQAManager.timeInterval",
        [] { return static_cast<int64_t>(std::floor(base::RunLoop::main().now())); });
    return hook;
}

base::HookPoint<void(const base::Value&)>& XQViewControllerStatistic::addPageInfo()
{
    static base::HookPoint<void(const base::Value&)> hook(
        "XQAManager.addPageInfo", [](const base::Value&) {});
    return hook;
}

// The default answers none, which leaves an untitled controller without a name and therefore
// without a record.
base::HookPoint<std::optional<std::string>(ui::ViewController&)>& XQViewControllerStatistic::windowName()
{
    static base::HookPoint<std::optional<std::string>(ui::ViewController&)> hook(
        "XQViewControllerStatistic.windowName",
        [](ui::ViewController&) { return std::optional<std::string>(); });
    return hook;
}
