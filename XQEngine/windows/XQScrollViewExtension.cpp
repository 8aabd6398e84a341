/*
 * Keeps a flagged, non-bouncing scroll view from claiming a pan that has nowhere to scroll.
 * Flagging a view records it in flagTable and, on first use, wraps the scroll views' should-begin
 * hook. From then on each pan start runs through the wrapper, which looks up the flag, compares
 * velocity with offset, and otherwise hands the question to the previous rule.
 */
#include "XQEngine/windows/XQScrollViewExtension.h"

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"

#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// The flagged scroll views, keyed by address and checked against a weak reference, so that a
// new scroll view at the address of a dead one starts unflagged.
using FlagTable = std::unordered_map<const ui::ScrollView*, std::weak_ptr<const ui::Responder>>;

FlagTable& flagTable()
{
    static FlagTable table;
    return table;
}

// Content 1000 wide in a 400 wide view ends at offset 600, so a leftward pan there counts. Equal
// speeds are judged vertically.
bool pushesAgainstEdge(ui::ScrollView& scrollView)
{
    ui::Point velocity = scrollView.panGestureRecognizer()->velocityInView(&scrollView);
    ui::Point offset = scrollView.contentOffset();
    ui::Size size = scrollView.bounds().size;
    ui::Size content = scrollView.contentSize();
    if (std::fabs(velocity.x) > std::fabs(velocity.y)) {
        return (velocity.x > 0 && offset.x <= 0)
            || (velocity.x < 0 && offset.x >= content.width - size.width);
    }
    return (velocity.y > 0 && offset.y <= 0) || (velocity.y < 0 && offset.y >= content.height - size.height);
}

void installRule()
{
    static bool installed = false;
    // Another wrap would nest the rule inside itself. Clearing a flag leaves the hook installed.
    if (std::exchange(installed, true))
        return;
    ui::ScrollView::gestureShouldBeginHook().wrap(
        [](const auto& previous, ui::ScrollView& scrollView, ui::GestureRecognizer& recognizer) {
            if (XQScrollViewExtension::shouldHookGestureDelegate(scrollView) && !scrollView.bounces()
                && &recognizer == scrollView.panGestureRecognizer().get() && pushesAgainstEdge(scrollView))
                return false;
            return previous(scrollView, recognizer);
        });
}

} // namespace

void XQScrollViewExtension::setShouldHookGestureDelegate(ui::ScrollView& scrollView, bool hook)
{
    auto& table = flagTable();
    // Dead entries are dropped on every call, so the table does not grow with destroyed views.
    std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
    if (!hook) {
        table.erase(&scrollView);
        return;
    }
    installRule();
    table[&scrollView] = scrollView.weak_from_this();
}

bool XQScrollViewExtension::shouldHookGestureDelegate(const ui::ScrollView& scrollView)
{
    auto& table = flagTable();
    auto found = table.find(&scrollView);
    if (found == table.end())
        return false;
    auto owner = found->second.lock();
    return owner && owner.get() == &scrollView;
}
