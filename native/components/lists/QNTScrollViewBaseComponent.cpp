/*
 * Drives a scroll view from page attributes and method calls, and turns its delegate calls into
 * page events, sticky positioning and pull-to-refresh. Scroll requests from all sources end in
 * scrollToX, which limits them to the content; before the first layout a single request waits and
 * viewDidLayoutSubviews releases it. Each scroll step first updates the offset and direction, then
 * checks the two ends, then places the sticky members, and last informs the refresh parts. When
 * both axes are enabled, the horizontal one decides direction, thresholds and pinning. Delayed
 * work holds the component weakly, so it never keeps it alive.
 */
#include "native/components/lists/QNTScrollViewBaseComponent.h"

#include "XQEngine/elements/XQRefreshView.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/QNTBodyComponent.h"
#include "native/components/lists/QNTRefreshComponent.h"
#include "native/components/lists/QNTScrollView.h"
#include "native/components/lists/QNTStickyComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

XQ_REGISTER_CLASS(QNTScrollViewBaseComponent, QNTComponent)
{
}

namespace {

// Shared by the scroll attributes below, which act after setAttribute has returned.
constexpr double deferredScrollDelay = 0.02;

// Nothing means that neither key is present, which callers use to leave a setting as it is. The
// first key wins when both are given.
std::optional<bool> boolOf(const base::Value& dict, const char* first, const char* second = nullptr)
{
    if (auto text = stringValueForKey(dict, first))
        return QNTString::htmlBoolValue(*text);
    if (second) {
        if (auto text = stringValueForKey(dict, second))
            return QNTString::htmlBoolValue(*text);
    }
    return std::nullopt;
}

// An offset given as a number or a text ("120px" is 120), or nothing.
std::optional<double> scrollOffsetOf(const base::Value& dict, const char* key)
{
    return numberValueForKey(dict, key, base::NumberKind::Coordinate);
}

// A length with its unit ("20rpx") as whole points, for the scroll thresholds.
int scrollThresholdOf(const std::string& text, const QNTUnitContext* units)
{
    auto points
        = base::boundedNumber(QNTConvert::convertValue(text, units).value, base::NumberKind::Coordinate);
    // A text that yields no acceptable number becomes a threshold of 0.
    return base::boundedInteger<int>(points.value_or(0));
}

} // namespace

// Settings -------------------------------------------------------------------------------------------

void QNTScrollViewBaseComponent::setupAttribute(const base::Value& attributes)
{
    if (auto x = boolOf(attributes, "scroll-x", "scrollX"))
        m_scrollX = *x;
    if (auto y = boolOf(attributes, "scroll-y", "scrollY"))
        m_scrollY = *y;
}

void QNTScrollViewBaseComponent::loadContentView()
{
    // Vertical scrolling is the default; it is set before the attributes are read so that
    // "scroll-y" can still turn it off.
    m_scrollY = true;
    setupAttribute(attributes());
    // These hold until setAttribute receives thresholds of its own.
    m_upperThreshold = 50;
    m_lowerThreshold = 50;
    auto scroll = scrollView();
    scroll->setScrollsToTop(false);
    scroll->setBounces(true);
    // Bouncing along the main axis works even when the content fits, so a short page can still be
    // pulled to refresh.
    if (m_scrollX)
        scroll->setAlwaysBounceHorizontal(true);
    else
        scroll->setAlwaysBounceVertical(true);
    view()->addSubview(scroll);
}

void QNTScrollViewBaseComponent::setScrollViewFrame(const ui::Rect& frame)
{
    auto scroll = scrollView();
    // QNTScrollView's own setFrame also reapplies its minimum content size; the cast makes sure
    // that version is the one called.
    if (auto keyboardAvoiding = std::dynamic_pointer_cast<QNTScrollView>(scroll))
        keyboardAvoiding->setFrame(frame);
    else
        scroll->setFrame(frame);
}

void QNTScrollViewBaseComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    auto scroll = scrollView();
    // Just the indicators of enabled axes are touched, so one attribute serves both directions.
    if (auto show = boolOf(changed, "show-scrollbar")) {
        if (m_scrollX)
            scroll->setShowsHorizontalScrollIndicator(*show);
        if (m_scrollY)
            scroll->setShowsVerticalScrollIndicator(*show);
    }
    if (auto style = stringValueForKey(changed, "indicator-style")) {
        if (*style == "default")
            scroll->setIndicatorStyle(ui::ScrollIndicatorStyle::Default);
        else if (*style == "black")
            scroll->setIndicatorStyle(ui::ScrollIndicatorStyle::Black);
        else if (*style == "white")
            scroll->setIndicatorStyle(ui::ScrollIndicatorStyle::White);
    }
    if (auto bounces = boolOf(changed, "bounces"))
        scroll->setBounces(*bounces);
    if (auto always = boolOf(changed, "always-bounces")) {
        if (m_scrollX)
            scroll->setAlwaysBounceHorizontal(*always);
        else
            scroll->setAlwaysBounceVertical(*always);
    }
    if (auto top = boolOf(changed, "enable-back-to-top", "scrollToTop"))
        scroll->setScrollsToTop(*top);
    if (auto enabled = boolOf(changed, "scroll-enabled", "scrollEnabled"))
        scroll->setScrollEnabled(*enabled);
    if (auto paging = boolOf(changed, "paging-enabled"))
        scroll->setPagingEnabled(*paging);
    if (auto fast = boolOf(changed, "fast-deceleration"))
        scroll->setDecelerationRate(
            *fast ? ui::ScrollView::decelerationRateFast : ui::ScrollView::decelerationRateNormal);
    const QNTUnitContext* units = pageContext().get();
    // For each threshold the hyphenated name wins over the camel-case one, and an update with
    // neither keeps the current value.
    auto upper = stringValueForKey(changed, "upper-threshold");
    if (!upper)
        upper = stringValueForKey(changed, "upperThreshold");
    if (upper)
        m_upperThreshold = scrollThresholdOf(*upper, units);
    auto lower = stringValueForKey(changed, "lower-threshold");
    if (!lower)
        lower = stringValueForKey(changed, "lowerThreshold");
    if (lower)
        m_lowerThreshold = scrollThresholdOf(*lower, units);
    if (auto animated = boolOf(changed, "scroll-with-animation"))
        m_scrollWithAnimation = *animated;

    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    auto top = scrollOffsetOf(changed, "scroll-top");
    auto left = scrollOffsetOf(changed, "scroll-left");
    // Values arriving before the posted task runs are merged by axis, the latest winning. A
    // "scroll-top" of 100, then a "scroll-left" of 30, then a "scroll-top" of 200 give one scroll
    // to left 30, top 200, where separate animated scrolls would replace each other.
    if (top)
        m_waitingScrollTop = top;
    if (left)
        m_waitingScrollLeft = left;
    if ((top || left) && !m_waitingScrollPosted) {
        m_waitingScrollPosted = true;
        base::RunLoop::main().performAfter(deferredScrollDelay, [weakSelf] {
            auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock());
            if (!self)
                return;
            // The flag and both values are cleared before scrolling, so an attribute set from now
            // on posts a new task instead of waiting for one that has already run.
            self->m_waitingScrollPosted = false;
            auto waitingTop = std::exchange(self->m_waitingScrollTop, std::nullopt);
            auto waitingLeft = std::exchange(self->m_waitingScrollLeft, std::nullopt);
            // The animation flag is read at this point, so a "scroll-with-animation" set after the
            // offset but before the task runs still counts.
            if (!self->isDisposed())
                self->scrollToAxes(waitingLeft, waitingTop, self->m_scrollWithAnimation);
        });
    }
    if (auto target = stringValueForKey(changed, "scroll-into-view")) {
        // Not merged with the offsets or with other targets: each attribute update posts its own
        // task. The id is looked up when it runs, which leaves time for a component added in the
        // same update.
        base::RunLoop::main().performAfter(deferredScrollDelay, [weakSelf, id = *target] {
            auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock());
            if (self && !self->isDisposed())
                self->scrollToView(id, self->m_scrollWithAnimation);
        });
    }
    applyRefresherAttributes(changed);
}

void QNTScrollViewBaseComponent::applyRefresherAttributes(const base::Value& changed)
{
    if (auto enabled = boolOf(changed, "refresher-enabled")) {
        // Enabling twice keeps the existing header, so its state and callbacks survive a repeated
        // attribute.
        if (*enabled && !m_refresher) {
            m_refresher = XQRefreshHeader::initWithScrollView(scrollView());
            std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
            m_refresher->setRefreshingBlock([weakSelf] {
                if (auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock()))
                    self->fireRefresherEvent("refresherrefresh");
            });
            m_refresher->setFinishRefreshingBlock([weakSelf] {
                if (auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock()))
                    self->fireRefresherEvent("refresherrestore");
            });
        } else if (!*enabled && m_refresher) {
            // Taken out of the member first, so code reached from finishRefreshing finds no
            // refresher here; the local pointer keeps the header alive until the block ends. Its
            // state is read before finishing, which may change it.
            auto refresher = std::move(m_refresher);
            bool refreshing = refresher->state() != 0;
            refresher->finishRefreshing();
            refresher->removeFromSuperview();
            // The released header's inset animation ends with it: the content goes back to
            // rest at once instead of staying lowered by the threshold.
            if (refreshing) {
                auto scroll = scrollView();
                ui::EdgeInsets insets = scroll->contentInset();
                insets.top = refresher->defaultContentInset();
                scroll->setContentInset(insets);
                // Only content pulled beyond the resting inset moves. With a resting inset of 10,
                // an offset of -70 becomes -10, while offsets of -5 or 200 stay.
                if (scroll->contentOffset().y < -insets.top)
                    scroll->setContentOffset({ scroll->contentOffset().x, -insets.top });
            }
        }
    }
    // Enabling is handled above, so one update can both create the header and configure it.
    // Without a header the remaining attributes do nothing here.
    if (!m_refresher)
        return;
    if (auto colour = stringValueForKey(changed, "refresher-background")) {
        if (auto parsed = XQColor::colorFromNSString(*colour))
            m_refresher->setBgColor(parsed);
    }
    if (auto threshold = stringValueForKey(changed, "refresher-threshold")) {
        if (auto length = base::boundedNumber(
                QNTConvert::convertValue(*threshold, pageContext().get()).value, base::NumberKind::Length))
            m_refresher->setRefreshThreshold(*length);
    }
    // Comes after the threshold, so an update carrying both starts refreshing with the new
    // threshold already set.
    if (auto triggered = boolOf(changed, "refresher-triggered")) {
        if (*triggered)
            m_refresher->beginRefreshing();
        else
            m_refresher->finishRefreshing();
    }
}

void QNTScrollViewBaseComponent::fireRefresherEvent(const char* name)
{
    // The header's callbacks can run while the component is disposed but not yet freed, hence the
    // first test; the second limits events to those the page listens for.
    if (isDisposed() || std::find(events().begin(), events().end(), name) == events().end())
        return;
    fireEvent(name, std::optional(base::Value::object()));
}

std::optional<base::Value> QNTScrollViewBaseComponent::getAttribute(const std::string& name) const
{
    // The cast is needed because scrollView() is not const. The four names below are answered from
    // the scroll view's present state, not from stored attributes.
    auto scroll = const_cast<QNTScrollViewBaseComponent*>(this)->scrollView();
    if (name == "scrollLeft")
        return base::Value(scroll->contentOffset().x);
    if (name == "scrollTop")
        return base::Value(scroll->contentOffset().y);
    if (name == "scrollWidth")
        return base::Value(scroll->contentSize().width);
    if (name == "scrollHeight")
        return base::Value(scroll->contentSize().height);
    return QNTComponent::getAttribute(name);
}

// Maps an event name to the flag that the scroll handlers test, so adding and removing share one
// table. Null means the event has no flag here; the base class has still been told about it.
bool* QNTScrollViewBaseComponent::bindingFor(const std::string& name)
{
    if (name == "scrolltoupper")
        return &m_bindScrollToUpper;
    if (name == "scrolltolower")
        return &m_bindScrollToLower;
    if (name == "scroll")
        return &m_bindScroll;
    if (name == "backtotop")
        return &m_bindScrollToTop;
    return nullptr;
}

void QNTScrollViewBaseComponent::addEvent(const std::string& name)
{
    QNTComponent::addEvent(name);
    if (bool* binding = bindingFor(name))
        *binding = true;
}

void QNTScrollViewBaseComponent::removeEvent(const std::string& name)
{
    QNTComponent::removeEvent(name);
    if (bool* binding = bindingFor(name))
        *binding = false;
}

// Layout and children ----------------------------------------------------------------------------------

void QNTScrollViewBaseComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    // With a separate content view, the scroll view's frame is not set here.
    if (!contentView() && (widthChanged() || heightChanged()))
        setScrollViewFrame(view()->bounds());
    // Directly inside the body, an axis that came out as zero is asked to fill its parent, since a
    // scroll view without a size could show nothing and would keep its scroll requests waiting.
    if (std::dynamic_pointer_cast<QNTBodyComponent>(supercomponent())) {
        if (calculatedFrame().size.width == 0)
            _updateWidth("100%");
        if (calculatedFrame().size.height == 0)
            _updateHeight("100%");
    }
    // The refresh parts are laid out against this component's width, so a change of height alone
    // doesn't repeat it.
    if (widthChanged()) {
        layoutRefreshHeader();
        layoutRefreshFooter();
    }
    if (widthChanged() || heightChanged())
        checkStickyState();
    // Last in the pass, once the scroll view has its frame, because the request is limited by the
    // view's bounds. Where runsDelayedRequestItself() is true, the request stays stored until
    // runDelayedRequest is called from elsewhere.
    if (!runsDelayedRequestItself())
        runDelayedRequest();
}

void QNTScrollViewBaseComponent::runDelayedRequest()
{
    // A request that still finds no size waits again for the next pass.
    if (!m_delayTask)
        return;
    // Emptied before the call, not after: a task that still finds no size stores itself again, and
    // clearing afterwards would erase that new request.
    auto task = std::move(m_delayTask);
    m_delayTask = nullptr;
    m_waitingPoint.reset();
    task();
}

void QNTScrollViewBaseComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    auto refresh = std::dynamic_pointer_cast<QNTRefreshComponent>(child);
    if (!refresh) {
        QNTComponent::addSubcomponent(child, index);
        return;
    }
    // A refresh part bypasses the normal child insertion. It gets its parent and scroll view
    // before being laid out, since its placement depends on both.
    refresh->setSupercomponent(sharedComponent());
    refresh->setScrollView(scrollView());
    // The type is read from the attributes; anything but "footer", including no type at all, takes
    // the header slot. A later part of the same kind replaces the earlier one in its slot.
    if (stringValueForKey(refresh->attributes(), "type", "") == "footer") {
        m_refreshFooter = refresh;
        layoutRefreshFooter();
    } else {
        m_refreshHeader = refresh;
        layoutRefreshHeader();
    }
}

void QNTScrollViewBaseComponent::_removeSubcomponent(const std::shared_ptr<QNTComponent>& child)
{
    QNTComponent::_removeSubcomponent(child);
    for (auto* slot : { &m_refreshHeader, &m_refreshFooter }) {
        auto hosted = slot->lock();
        if (hosted && hosted == child) {
            // Back to the normal state while it is still known here, because a part removed in the
            // middle of a refresh would otherwise leave its inset held open.
            hosted->reset();
            slot->reset();
        }
    }
}

void QNTScrollViewBaseComponent::_addSubview(const std::shared_ptr<ui::View>& child)
{
    // Child views belong inside the scrolling content, not in the component's outer view.
    // checkStickyState relies on the same method when it hands views back to a parent.
    scrollView()->addSubview(child);
}

void QNTScrollViewBaseComponent::layoutRefreshHeader()
{
    auto header = m_refreshHeader.lock();
    // A part added before the first layout is skipped here; viewDidLayoutSubviews lays it out once
    // the width is known.
    if (header && calculatedFrame().size.width != 0)
        header->applyLayoutWithSize(calculatedFrame().size, 2);
}

void QNTScrollViewBaseComponent::layoutRefreshFooter()
{
    auto footer = m_refreshFooter.lock();
    if (footer && calculatedFrame().size.width != 0)
        footer->applyLayoutWithSize(calculatedFrame().size, 2);
}

void QNTScrollViewBaseComponent::refreshChildrenFollowContentSize()
{
    if (auto footer = m_refreshFooter.lock())
        footer->followContentSize();
    if (auto header = m_refreshHeader.lock())
        header->followContentSize();
}

// Scroll requests --------------------------------------------------------------------------------------

bool QNTScrollViewBaseComponent::hasNoSize() const
{
    // Both dimensions must be zero: 0 x 300 already counts as laid out, and requests then run at
    // once.
    return calculatedFrame().size == ui::Size();
}

void QNTScrollViewBaseComponent::delayRequest(std::function<void()> request)
{
    // One request waits at a time and the newest wins. Dropping the saved point stops a later axis
    // request from merging with values that this one has replaced.
    m_waitingPoint.reset();
    m_delayTask = std::move(request);
}

void QNTScrollViewBaseComponent::scrollToAxes(std::optional<double> x, std::optional<double> y, bool animated)
{
    if (hasNoSize()) {
        WaitingPoint point { x, y, animated };
        // Before layout, axis requests add up: y 100 followed by x 30 waits as (30, 100). An axis
        // given again takes the newer value, and the animation choice comes from the last request.
        if (m_waitingPoint) {
            point.x = x ? x : m_waitingPoint->x;
            point.y = y ? y : m_waitingPoint->y;
        }
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        // The task carries its own copy of the merged point, so runDelayedRequest can clear the
        // saved one before calling it.
        m_delayTask = [weakSelf, point] {
            if (auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock()))
                self->scrollToAxes(point.x, point.y, point.animated);
        };
        m_waitingPoint = point;
        return;
    }
    // An axis that wasn't requested keeps its current offset.
    ui::Point offset = scrollView()->contentOffset();
    scrollToX(x.value_or(offset.x), y.value_or(offset.y), animated);
}

void QNTScrollViewBaseComponent::scrollToX(double x, double y, bool animated)
{
    if (hasNoSize()) {
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        delayRequest([weakSelf, x, y, animated] {
            if (auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock()))
                self->scrollToX(x, y, animated);
        });
        return;
    }
    auto scroll = scrollView();
    ui::Size content = scroll->contentSize();
    ui::Size bounds = scroll->bounds().size;
    // Content smaller than the view scrolls nowhere (not by the difference of the two).
    double maxX = std::max(content.width - bounds.width, 0.0);
    double maxY = std::max(content.height - bounds.height, 0.0);
    // With content 1000 high in a view of 400 the largest offset is 600, so 900 becomes 600 and
    // -20 becomes 0. This keeps a request from resting in the bounce area.
    ui::Point target { std::clamp(x, 0.0, maxX), std::clamp(y, 0.0, maxY) };
    // A new request replaces the repetition of an earlier animated one.
    m_endScrollingAnimationBlock = nullptr;
    if (!animated) {
        scroll->setContentOffset(target);
        return;
    }
    // Reached: the request is done (an animation still running elsewhere stops), and no later
    // end of an animation brings it back.
    if (target == scroll->contentOffset()) {
        scroll->setContentOffset(target);
        return;
    }
    // Each end of its animation asks again, against the content of that moment (which may have
    // grown meanwhile), until the view rests where the request points or a drag begins.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    // Keeps the requested values, not the limited ones. If 900 was cut to 600 and the content
    // grows from 1000 to 1200 during the animation, the next round aims at 800. Without growth the
    // target equals the offset and the repetition ends.
    m_endScrollingAnimationBlock = [weakSelf, x, y] {
        if (auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock()))
            self->scrollToX(x, y, true);
    };
    // Started after the block is stored, so even an animation that ends at once finds it.
    scroll->setContentOffset(target, true);
}

void QNTScrollViewBaseComponent::scrollToView(const std::string& componentId, bool animated)
{
    if (hasNoSize()) {
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        delayRequest([weakSelf, componentId, animated] {
            if (auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock()))
                self->scrollToView(componentId, animated);
        });
        return;
    }
    auto page = pageContext() ? pageContext()->page() : nullptr;
    auto target = page ? page->componentManager()->_componentForId(componentId) : nullptr;
    // No page, an unknown id or a target without a view ends the request silently; it is not kept
    // for later.
    if (!target || !target->isLoaded())
        return;
    auto scroll = scrollView();
    auto superview = target->view()->superview();
    // The target's frame is relative to its superview. Converting it gives content coordinates,
    // which can serve directly as an offset however deeply the target is nested.
    ui::Rect rect = scroll->convertRectFromView(target->calculatedFrame(), superview.get());
    ui::Point offset = scroll->contentOffset();
    // Just the main axis moves; the other one keeps its offset.
    if (m_scrollX)
        scrollToX(rect.origin.x, offset.y, animated);
    else
        scrollToX(offset.x, rect.origin.y, animated);
}

void QNTScrollViewBaseComponent::scrollTo(const std::shared_ptr<QNTMethodContext>& context)
{
    if (!context)
        return;
    const base::Value param = context->param().value_or(base::Value::object());
    // A method call animates unless told otherwise, whatever "scroll-with-animation" says.
    bool animated = boolValueForKey(param, "animated", true);
    auto position = stringValueForKey(param, "position");
    // "position" wins over "view", and both win over "x" and "y".
    auto target = position ? std::nullopt : stringValueForKey(param, "view");
    // A request that does nothing ("position" "middle", no "view", "x" or "y") takes no turn
    // from one waiting for the first layout.
    if (position && *position != "upper" && *position != "lower")
        return;
    if (!position && !target) {
        auto x = scrollOffsetOf(param, "x");
        auto y = scrollOffsetOf(param, "y");
        // Handled before the size test, so that scrollToAxes can merge it with axes already
        // waiting.
        if (x || y)
            scrollToAxes(x, y, animated);
        return;
    }
    // The whole call waits, since the end of the content and the place of a target are known only
    // after layout. It is evaluated anew when it runs.
    if (hasNoSize()) {
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        delayRequest([weakSelf, context] {
            if (auto self = std::static_pointer_cast<QNTScrollViewBaseComponent>(weakSelf.lock()))
                self->scrollTo(context);
        });
        return;
    }
    if (target) {
        scrollToView(*target, animated);
    } else if (*position == "upper") {
        scrollToX(0, 0, animated);
    } else {
        auto scroll = scrollView();
        ui::Size content = scroll->contentSize();
        ui::Size bounds = scroll->bounds().size;
        // The far end on both axes: content of 400 x 1600 in a 400 x 600 view gives (0, 1000).
        scrollToX(std::max(content.width - bounds.width, 0.0), std::max(content.height - bounds.height, 0.0),
            animated);
    }
}

// Scrolling --------------------------------------------------------------------------------------------

void QNTScrollViewBaseComponent::scrollViewDidScroll(ui::ScrollView& scroll)
{
    ui::Point offset = scroll.contentOffset();
    ui::Point delta { offset.x - m_lastContentOffset.x, offset.y - m_lastContentOffset.y };
    // Stored before any event is fired, so each step's delta is measured from the step before it.
    m_lastContentOffset = offset;
    if (m_scrollX || m_scrollY) {
        double step = m_scrollX ? delta.x : delta.y;
        // 1 means the offset grows, 2 that it shrinks, 0 that the main axis didn't move. The two
        // end checks below read this, so it has to be set first.
        m_scrollDirection = step > 0 ? 1 : step < 0 ? 2 : 0;
    }
    checkIfScrollViewDidScrollToUpper(scroll);
    checkIfScrollViewDidScrollToLower(scroll);
    checkStickyState();
    if (m_bindScroll) {
        ui::Size content = scroll.contentSize();
        fireEvent("scroll",
            std::optional<base::Value>(base::Value { { "x", offset.x }, { "scrollLeft", offset.x },
                { "y", offset.y }, { "scrollTop", offset.y }, { "scrollWidth", content.width },
                { "scrollHeight", content.height }, { "deltaX", delta.x }, { "deltaY", delta.y } }));
    }
    // The refresh parts follow the page's own "scroll" event, so they see the sticky members
    // already placed for this offset.
    if (auto header = m_refreshHeader.lock())
        header->scrollViewDidScroll(scroll);
    if (auto footer = m_refreshFooter.lock())
        footer->scrollViewDidScroll(scroll);
    if (m_refresher)
        m_refresher->scrollViewDidScroll(scroll);
}

// Limits how often an end is reported. A report passes when more than 1 has gone by on the run
// loop's clock since the last one for that end, or when the content's extent has changed. After a
// report at 10.0, one at 10.5 is refused unless the content went from, say, 2000 to 3000, as after
// loading more; one at 11.2 passes. The compared size is shared by both ends.
bool QNTScrollViewBaseComponent::reportEnd(double& reportTime)
{
    auto scroll = scrollView();
    double now = base::RunLoop::main().now();
    ui::Size content = scroll->contentSize();
    bool grew
        = m_scrollX ? content.width != m_lastContentSize.width : content.height != m_lastContentSize.height;
    if (now - reportTime <= 1 && !grew)
        return false;
    // Recorded only for an accepted report; a refused one must not extend the wait.
    reportTime = now;
    m_lastContentSize = content;
    return true;
}

void QNTScrollViewBaseComponent::checkIfScrollViewDidScrollToUpper(ui::ScrollView& scroll)
{
    if (!m_scrollX && !m_scrollY)
        return;
    double offset = m_scrollX ? scroll.contentOffset().x : scroll.contentOffset().y;
    // Fires while moving back towards the start and within the threshold: with 50, an offset of 30
    // counts, while 80 and the bounce area at -5 don't.
    if (!m_bindScrollToUpper || m_scrollDirection != 2 || offset < 0 || offset > m_upperThreshold)
        return;
    // Asked last, because reportEnd records the time as it answers; asking earlier would use up
    // the report.
    if (reportEnd(m_scrollToTopReportTime))
        fireEvent("scrolltoupper", std::optional(base::Value::object()));
}

void QNTScrollViewBaseComponent::checkIfScrollViewDidScrollToLower(ui::ScrollView& scroll)
{
    if (!m_scrollX && !m_scrollY)
        return;
    double offset = m_scrollX ? scroll.contentOffset().x : scroll.contentOffset().y;
    double content = m_scrollX ? scroll.contentSize().width : scroll.contentSize().height;
    double bounds = m_scrollX ? scroll.bounds().size.width : scroll.bounds().size.height;
    // With content 2000, a view of 600 and a threshold of 50, this passes from 1350 onwards,
    // including the bounce beyond 1400. The test for an offset above 0 keeps short content, whose
    // limit is negative, from reporting while it rests at the start.
    if (!m_bindScrollToLower || m_scrollDirection != 1 || offset <= 0
        || offset < content - bounds - m_lowerThreshold)
        return;
    if (reportEnd(m_scrollToBottomReportTime))
        fireEvent("scrolltolower", std::optional(base::Value::object()));
}

void QNTScrollViewBaseComponent::scrollViewWillBeginDragging(ui::ScrollView& scroll)
{
    if (auto header = m_refreshHeader.lock())
        header->scrollViewWillBeginDragging(scroll);
    if (auto footer = m_refreshFooter.lock())
        footer->scrollViewWillBeginDragging(scroll);
    if (m_refresher)
        m_refresher->scrollViewWillBeginDragging(scroll);
    // The drag takes over: with the block still stored, the end of the running animation would
    // scroll the content away from the user's finger.
    m_endScrollingAnimationBlock = nullptr;
}

void QNTScrollViewBaseComponent::scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate)
{
    // Without deceleration the movement ends here; otherwise scrollViewDidEndDecelerating does the
    // same work later.
    if (!willDecelerate) {
        checkIfScrollViewDidScrollToUpper(scroll);
        checkIfScrollViewDidScrollToLower(scroll);
        // Cleared after the checks, so the next gesture can report at once. Clearing first would
        // let this gesture report the same end twice.
        m_scrollToTopReportTime = 0;
        m_scrollToBottomReportTime = 0;
    }
    if (auto header = m_refreshHeader.lock())
        header->scrollViewDidEndDragging(scroll, willDecelerate);
    if (auto footer = m_refreshFooter.lock())
        footer->scrollViewDidEndDragging(scroll, willDecelerate);
    if (m_refresher)
        m_refresher->scrollViewDidEndDragging(scroll, willDecelerate);
}

void QNTScrollViewBaseComponent::scrollViewDidEndDecelerating(ui::ScrollView& scroll)
{
    // A last check at the resting point, still under the limit of this gesture, before the times
    // are cleared for the next one.
    checkIfScrollViewDidScrollToUpper(scroll);
    checkIfScrollViewDidScrollToLower(scroll);
    m_scrollToTopReportTime = 0;
    m_scrollToBottomReportTime = 0;
}

void QNTScrollViewBaseComponent::scrollViewDidEndScrollingAnimation(ui::ScrollView&)
{
    // The repeat stores itself again while the view has not reached its point.
    auto block = std::move(m_endScrollingAnimationBlock);
    // A moved-from function has no guaranteed state, so it is emptied explicitly. Running the
    // local copy also lets scrollToX replace the member without destroying the function being
    // executed.
    m_endScrollingAnimationBlock = nullptr;
    if (block)
        block();
}

void QNTScrollViewBaseComponent::scrollViewDidScrollToTop(ui::ScrollView&)
{
    if (m_bindScrollToTop)
        fireEvent("backtotop", std::optional<base::Value>());
}

// Sticky children --------------------------------------------------------------------------------------

void QNTScrollViewBaseComponent::addStickyComponent(const std::shared_ptr<QNTComponent>& component)
{
    if (!component)
        return;
    // Members are held weakly, and those that are gone are dropped when another is added.
    std::erase_if(m_stickyComponentList, [](const auto& member) { return member.expired(); });
    for (const auto& member : m_stickyComponentList) {
        if (member.lock() == component)
            return;
    }
    m_stickyComponentList.push_back(component);
    // Places a new member at once; it may already belong at the edge without any further
    // scrolling. A repeated member returns above, so no member is handled twice in a pass.
    checkStickyState();
}

bool QNTScrollViewBaseComponent::stickyValid(const QNTValue& value)
{
    // Any other unit counts as having no offset, which differs from a valid offset of 0.
    return value.unit == QNTValue::Point || value.unit == QNTValue::Percent;
}

double QNTScrollViewBaseComponent::valueWithQNTValue(const QNTValue& value, double parentSize)
{
    if (value.unit == QNTValue::Point)
        return value.value;
    // 10 percent of a parent 400 long is 40.
    if (value.unit == QNTValue::Percent)
        return value.value / 100 * parentSize;
    return 0;
}

void QNTScrollViewBaseComponent::fireStickyScroll(QNTComponent& member, double distance, bool fixed)
{
    const auto& names = member.events();
    // Checked for each member, as this is called on every pass for pinned and unpinned members
    // alike.
    if (std::find(names.begin(), names.end(), "scroll") == names.end())
        return;
    member.fireEvent("scroll",
        std::optional<base::Value>(
            base::Value { { m_scrollX ? "scrollLeft" : "scrollTop", distance }, { "isFixed", fixed } }));
}

// A vertical scroll component pins members with a top offset at its visible top. A horizontal
// one ("scroll-x") pins members with a left offset (and no right offset) at its visible left
// edge, by the same rules along the horizontal axis, and reports the distance as "scrollLeft".
void QNTScrollViewBaseComponent::checkStickyState()
{
    if (m_stickyComponentList.empty())
        return;
    auto scroll = scrollView();
    const bool horizontal = m_scrollX;
    // These two pick the coordinate and the length along the scrolled axis, so that one set of
    // rules serves both directions.
    auto along = [horizontal](ui::Point point) { return horizontal ? point.x : point.y; };
    auto extent = [horizontal](ui::Size size) { return horizontal ? size.width : size.height; };
    double contentExtent = extent(scroll->contentSize());
    auto self = sharedComponent();
    // Strong references for the whole pass: events are fired and views moved below, and a copied
    // list stays valid even if that changes the members.
    std::vector<std::shared_ptr<QNTComponent>> members;
    for (const auto& weak : m_stickyComponentList) {
        if (auto member = weak.lock())
            members.push_back(member);
    }
    for (const auto& member : members) {
        // The frame from layout, in the parent's coordinates. The view's own frame can't be used,
        // because pinning overwrites it. A member not yet laid out, or empty, is skipped.
        ui::Rect frame = member->calculatedFrame();
        if (frame.size.width == 0 || frame.size.height == 0)
            continue;
        QNTLayout& layout = member->flexLayout();
        bool eligible = horizontal ? stickyValid(layout.stickyLeft()) && !stickyValid(layout.stickyRight())
                                   : stickyValid(layout.stickyTop()) || stickyValid(layout.stickyBottom());
        if (!eligible)
            continue;
        auto parent = member->supercomponent();
        if (!parent)
            continue;
        // The area a pinned member may not leave is its parent, unless a sticky component names
        // another container.
        std::shared_ptr<QNTComponent> container = parent;
        if (auto sticky = std::dynamic_pointer_cast<QNTStickyComponent>(member)) {
            if (auto named = sticky->containerComponent())
                container = named;
        }
        const auto& view = member->view();
        // The place the member would have without pinning, in content coordinates. For a direct
        // child the frame already says so; a nested one is converted from its parent.
        double natural = along(frame.origin);
        if (parent != self)
            natural = along(parent->view()->convertPointToView(frame.origin, scroll.get()));
        double offset = along(scroll->contentOffset());
        const QNTValue& edgeOffset = horizontal ? layout.stickyLeft() : layout.stickyTop();
        bool pinned = false;
        double pinnedStart = offset;
        if (stickyValid(edgeOffset)) {
            // With an offset of 300 and an edge offset of 10 the pinned place is 310: a member at
            // 250 is pinned, one at 400 is not. Percentages refer to the parent's extent.
            pinnedStart = offset + valueWithQNTValue(edgeOffset, extent(parent->calculatedFrame().size));
            pinned = pinnedStart >= natural && parent->view()->window();
        }
        if (pinned) {
            // Moved into the scroll view so that its frame is in content coordinates and it can be
            // raised above its former siblings. A view already there is left alone, which avoids
            // reattaching it on each scroll step.
            if (view->superview() != scroll) {
                view->removeFromSuperview();
                scroll->addSubview(view);
            }
            double containerEnd
                = container == self ? contentExtent : extent(container->calculatedFrame().size);
            double containerStart = 0;
            if (container != self) {
                auto containerView = container->view();
                containerStart = along(scroll->convertPointFromView(
                    containerView->frame().origin, containerView->superview().get()));
            }
            // The furthest start at which the member still fits in its container. A container from
            // 200 with length 500 and a member 50 long give 650; at a pinned place of 700 the
            // member stays at 650 and scrolls away with the container. Members whose parent is a
            // scroll component skip this limit.
            double limit = containerEnd + containerStart - extent(frame.size);
            double position = pinnedStart;
            if (pinnedStart > limit && !parent->isScrollViewBaseComponent())
                position = limit;
            ui::Rect current = view->frame();
            if (horizontal)
                current.origin.x = position;
            else
                current.origin.y = position;
            view->setFrame(current);
            // Measured after the limit: in that case, with an offset of 690, the reported distance
            // is -40 although the member still counts as fixed.
            fireStickyScroll(*member, position - along(scroll->contentOffset()), true);
        } else {
            fireStickyScroll(*member, natural - along(scroll->contentOffset()), false);
            view->setFrame(frame);
            // Only a nested member that was moved out goes back. Its layout frame, set just above,
            // is relative to this parent again, and _addSubview lets the parent choose the view
            // that receives it.
            if (parent != self && view->superview() == scroll) {
                view->removeFromSuperview();
                parent->_addSubview(view);
            }
        }
    }
    // Lowest first, so that the highest z-index ends up in front.
    std::stable_sort(members.begin(), members.end(),
        [](const auto& a, const auto& b) { return a->zIndex() < b->zIndex(); });
    // Each call puts its view on top of the earlier ones, so ascending order decides the stacking,
    // and equal values keep the order in which members were added. Views still inside their
    // parents are not raised.
    for (const auto& member : members) {
        if (member->isViewLoaded() && member->view()->superview() == scroll)
            scroll->bringSubviewToFront(member->view().get());
    }
}
