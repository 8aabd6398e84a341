/*
 * Attaches extra state to view controllers without changing their class, using one process-wide
 * table keyed by address. Getters look an entry up and fall back to defaults without creating one,
 * while setters create it on demand. Both go through the same ownership check, so values left by a
 * dead controller are not read by a new one. The table has no lock, so calls must come from one
 * thread at a time. Two further helpers walk the chain of presented controllers and ask a
 * controller whether a back tap may pop it.
 */
#include "XQEngine/windows/XQViewControllerExtension.h"

#include "platform/ui/ViewController.h"

#include <unordered_map>

namespace {

// What the engine keeps beside a controller. Keyed by address and checked against a weak
// reference, so that a new controller at the address of a dead one starts afresh. Values set
// while the controller is being made (before a shared pointer owns it) are adopted by it.
struct ControllerValues {
    std::weak_ptr<const ui::Responder> owner;
    // True while the values were set before a shared pointer owned the controller, for instance in
    // its constructor; the weak reference is empty until then.
    bool awaitingOwner = false;
    bool slidBackEnabled = false;
    bool slidBackDisabled = false;
    XQViewControllerExtension::SlidBackType slidBackType = XQViewControllerExtension::SlidBackType::Anywhere;
    bool supportRotate = false;
    bool supportCustomNavigationBar = false;
    // The table shares ownership of the bar, so the bar can outlive its controller until the entry
    // is swept out or the bar is replaced.
    std::shared_ptr<XQNavigationBar> navigationBar;
};

using ValueTable = std::unordered_map<const ui::ViewController*, ControllerValues>;

ValueTable& valueTable()
{
    static ValueTable table;
    return table;
}

// Whether the entry belongs to the controller now at its address (adopting it when it waited).
bool belongsTo(ControllerValues& values, const ui::ViewController& controller)
{
    // Before a shared pointer owns the controller this is expired, and a waiting entry is then
    // accepted on its address alone. The first access after that fixes the owner.
    auto current = controller.weak_from_this();
    if (values.awaitingOwner) {
        if (current.expired())
            return true;
        values.owner = current;
        values.awaitingOwner = false;
        return true;
    }
    // Locking fails once the owner has died, which rejects an old entry even when the address
    // matches.
    auto owner = values.owner.lock();
    return owner && owner.get() == &controller;
}

ControllerValues* existingValues(const ui::ViewController& controller)
{
    auto& table = valueTable();
    auto found = table.find(&controller);
    if (found == table.end() || !belongsTo(found->second, controller))
        return nullptr;
    // The pointer stays valid while other entries are added, but not once this entry is erased, so
    // it should not be kept beyond the current call.
    return &found->second;
}

ControllerValues& valuesOf(ui::ViewController& controller)
{
    if (auto* values = existingValues(controller))
        return *values;
    auto& table = valueTable();
    // Dead entries are cleared only when a controller gets its first values, which bounds the
    // table without a destructor hook. Waiting entries also have an expired owner, so they must be
    // exempted or their values would be lost.
    std::erase_if(
        table, [](const auto& entry) { return !entry.second.awaitingOwner && entry.second.owner.expired(); });
    ControllerValues fresh;
    fresh.owner = controller.weak_from_this();
    fresh.awaitingOwner = fresh.owner.expired();
    return table[&controller] = fresh;
}

} // namespace

bool XQViewControllerExtension::slidBackEnabled(const ui::ViewController& controller)
{
    auto* values = existingValues(controller);
    return values && values->slidBackEnabled;
}

void XQViewControllerExtension::setSlidBackEnabled(ui::ViewController& controller, bool enabled)
{
    auto& values = valuesOf(controller);
    // Enabling writes both flags as opposites, while setSlidBackDisabled writes only its own. Both
    // start as false, so a controller for which nothing was chosen can be told from one explicitly
    // switched off.
    values.slidBackEnabled = enabled;
    values.slidBackDisabled = !enabled;
}

bool XQViewControllerExtension::slidBackDisabled(const ui::ViewController& controller)
{
    auto* values = existingValues(controller);
    return values && values->slidBackDisabled;
}

void XQViewControllerExtension::setSlidBackDisabled(ui::ViewController& controller, bool disabled)
{
    valuesOf(controller).slidBackDisabled = disabled;
}

XQViewControllerExtension::SlidBackType XQViewControllerExtension::slidBackType(
    const ui::ViewController& controller)
{
    auto* values = existingValues(controller);
    return values ? values->slidBackType : SlidBackType::Anywhere;
}

void XQViewControllerExtension::setSlidBackType(ui::ViewController& controller, SlidBackType type)
{
    valuesOf(controller).slidBackType = type;
}

bool XQViewControllerExtension::supportRotate(const ui::ViewController& controller)
{
    auto* values = existingValues(controller);
    return values && values->supportRotate;
}

void XQViewControllerExtension::setSupportRotate(ui::ViewController& controller, bool supported)
{
    valuesOf(controller).supportRotate = supported;
}

bool XQViewControllerExtension::supportCustomNavigationBar(const ui::ViewController& controller)
{
    auto* values = existingValues(controller);
    return values && values->supportCustomNavigationBar;
}

void XQViewControllerExtension::setSupportCustomNavigationBar(ui::ViewController& controller, bool supported)
{
    valuesOf(controller).supportCustomNavigationBar = supported;
}

std::shared_ptr<XQNavigationBar> XQViewControllerExtension::customNavigationBar(
    const ui::ViewController& controller)
{
    auto* values = existingValues(controller);
    return values ? values->navigationBar : nullptr;
}

void XQViewControllerExtension::setCustomNavigationBar(
    ui::ViewController& controller, std::shared_ptr<XQNavigationBar> bar)
{
    valuesOf(controller).navigationBar = std::move(bar);
}

std::shared_ptr<ui::ViewController> XQViewControllerExtension::xq_topPresentedViewController(
    ui::ViewController& controller)
{
    std::shared_ptr<ui::ViewController> top = controller.shared();
    while (top) {
        auto presented = top->presentedViewController();
        // A controller that reports itself as presented would make the loop endless, so it counts
        // as the top.
        if (!presented || presented == top)
            break;
        top = presented;
    }
    return top;
}

bool XQViewControllerExtension::navigationShouldPopOnBackButton(ui::ViewController& controller)
{
    // A controller that does not implement the handler has no say, and the pop is allowed.
    auto* handler = dynamic_cast<XQBackButtonHandler*>(&controller);
    return !handler || handler->navigationShouldPopOnBackButton();
}
