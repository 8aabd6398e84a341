/*
 * Drives a pull-to-refresh header or footer inside a scroll view through three states: normal,
 * dragging and refreshing. Scroll callbacks compare the offset with a threshold measured from the
 * resting inset, and setState turns a change of state into insets and a "statechange" event. The
 * resting inset is read before a refresh widens it and put back on the return to normal, so it
 * must not be read in between. The scroll callbacks leave a running refresh alone; a "state"
 * attribute ends it.
 */
#include "native/components/lists/QNTRefreshComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/css/QNTConvert.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <cmath>

XQ_REGISTER_CLASS(QNTRefreshComponent, QNTContainerComponent)
{
}

QNT_REGISTER_COMPONENT("refresh", QNTRefreshComponent);

QNTRefreshComponent::~QNTRefreshComponent()
{
    // The delayed calls of setState are posted with this object as their owner; dropping them here
    // leaves none waiting for a component that is gone.
    base::RunLoop::main().cancelDelayedCalls(this);
}

int QNTRefreshComponent::thresholdDistance() const
{
    double edge = m_refreshType == Footer ? m_defaultContentInset.bottom : m_defaultContentInset.top;
    // Counted from the resting inset: a header with a top inset of 20 and a threshold of 65 gives
    // 85, a footer with a bottom inset of 34 and a threshold of 44 gives 78.
    return base::boundedInteger<int>(edge + m_threshold);
}

void QNTRefreshComponent::viewDidLoad()
{
    QNTContainerComponent::viewDidLoad();
    std::string type = stringValueForKey(attributes(), "type", "header");
    if (type == "header") {
        m_refreshType = Header;
        m_threshold = 65;
    } else if (type == "footer") {
        m_refreshType = Footer;
        m_threshold = 44;
    }
}

const QNTStyleDictionary& QNTRefreshComponent::defaultStyle() const
{
    // Rebuilt on each call, so the height follows the current threshold.
    m_defaultStyle = { { "position", "absolute" }, { "width", "100%" }, { "height", std::to_string(m_threshold) } };
    return m_defaultStyle;
}

void QNTRefreshComponent::setAttribute(const base::Value& changed)
{
    QNTContainerComponent::setAttribute(changed);
    // Read before "state", so a change that carries both refreshes with the new threshold. Text
    // that gives no positive number leaves the former one.
    if (auto threshold = stringValueForKey(changed, "threshold")) {
        auto value = base::boundedNumber(
            QNTConvert::convertValue(*threshold, pageContext().get()).value, base::NumberKind::Length);
        if (value && *value > 0)
            m_threshold = base::boundedInteger<int>(*value);
    }
    if (auto state = stringValueForKey(changed, "state")) {
        if (*state == "normal") {
            setState(Normal);
        } else if (*state == "dragging") {
            setState(Dragging);
        } else if (*state == "refreshing") {
            // Takes the resting inset while it is still in place; setState is about to widen it.
            calculateDefaultContentInset();
            setState(Refreshing);
        }
    }
}

void QNTRefreshComponent::addEvent(const std::string& name)
{
    QNTContainerComponent::addEvent(name);
    if (name == "pulling")
        m_onPulling = true;
}

void QNTRefreshComponent::removeEvent(const std::string& name)
{
    QNTContainerComponent::removeEvent(name);
    if (name == "pulling")
        m_onPulling = false;
}

void QNTRefreshComponent::viewDidLayoutSubviews()
{
    QNTContainerComponent::viewDidLayoutSubviews();
    updateViewFrame();
}

void QNTRefreshComponent::setScrollView(const std::shared_ptr<ui::ScrollView>& scrollView)
{
    if (!scrollView)
        return;
    scrollView->addSubview(view());
    if (!m_scrollView.lock()) {
        m_scrollView = scrollView;
        m_observedContentSize = scrollView->contentSize();
    }
}

void QNTRefreshComponent::calculateDefaultContentInset()
{
    auto scroll = m_scrollView.lock();
    // While refreshing, the inset includes the space held open; reading it then would make that
    // the resting inset, and a return to normal would not close the gap.
    if (scroll && m_refreshState != Refreshing)
        m_defaultContentInset = scroll->contentInset();
}

double QNTRefreshComponent::footerBase(const ui::ScrollView& scroll, bool useBounds) const
{
    double content = scroll.contentSize().height;
    double other = useBounds ? scroll.bounds().size.height : scroll.frame().size.height;
    // With content shorter than the viewport the viewport's height counts, so the footer is
    // measured from the visible bottom edge: content 300 in a viewport of 600 gives 600.
    return static_cast<float>(std::max(content, other));
}

void QNTRefreshComponent::updateViewFrame()
{
    calculateDefaultContentInset();
    auto scroll = m_scrollView.lock();
    if (!scroll || !isViewLoaded())
        return;
    ui::Rect frame = view()->frame();
    // A header 65 high with a top inset of 20 goes to y -85; a footer with a bottom inset of 34
    // goes to 1234 when the content is 1200 and the viewport is shorter.
    if (m_refreshType == Footer)
        frame.origin.y = std::max(scroll->bounds().size.height, scroll->contentSize().height)
            + m_defaultContentInset.bottom;
    else
        frame.origin.y = -view()->bounds().size.height - m_defaultContentInset.top;
    view()->setFrame(frame);
}

void QNTRefreshComponent::contentSizeDidChange()
{
    auto scroll = m_scrollView.lock();
    if (!scroll || m_refreshType != Footer || !isViewLoaded())
        return;
    // Where a layout puts it too: below the content and the resting bottom inset.
    view()->setFrame({ 0,
        std::max(scroll->bounds().size.height, scroll->contentSize().height) + m_defaultContentInset.bottom,
        scroll->bounds().size.width, view()->bounds().size.height });
}

void QNTRefreshComponent::followContentSize()
{
    auto scroll = m_scrollView.lock();
    // Compares with the last size seen, so it can be called on each frame and each scroll and
    // still repositions once per change.
    if (!scroll || scroll->contentSize() == m_observedContentSize)
        return;
    m_observedContentSize = scroll->contentSize();
    contentSizeDidChange();
}

void QNTRefreshComponent::handleDisplayLink()
{
    QNTContainerComponent::handleDisplayLink();
    followContentSize();
}

void QNTRefreshComponent::scrollViewDidScroll(ui::ScrollView& scroll)
{
    followContentSize();
    if (!isViewLoaded() || view()->isHidden())
        return;
    double offset = scroll.contentOffset().y;
    double bounds = scroll.bounds().size.height;
    // Pulling is reported in each state and without a finger down too; the state tests further
    // down need a drag.
    if (m_onPulling) {
        if (m_refreshType == Header) {
            if (offset < 0)
                fireEvent("pulling",
                    std::optional<base::Value>(base::Value { { "distance", static_cast<float>(-offset) } }));
        } else {
            float distance = static_cast<float>(offset + bounds - footerBase(scroll, true));
            if (distance > 0)
                fireEvent("pulling", std::optional<base::Value>(base::Value { { "distance", distance } }));
        }
    }
    if (m_refreshState == Refreshing || !scroll.isDragging())
        return;
    double distance = thresholdDistance();
    // Strict comparisons leave the state alone exactly at the threshold. With a distance of 85,
    // offset -90 goes to dragging and -80 back to normal.
    if (m_refreshType == Header) {
        if (m_refreshState == Normal && offset < -distance)
            setState(Dragging);
        else if (m_refreshState == Dragging && offset > -distance && offset < 0)
            setState(Normal);
    } else {
        // The viewport's bottom edge counts here: with a base of 1200, a distance of 78 and a
        // viewport of 600, dragging starts above offset 678.
        double base = footerBase(scroll, false);
        if (m_refreshState == Normal && offset + bounds > base + distance && offset > 0)
            setState(Dragging);
        else if (m_refreshState == Dragging && offset + bounds < base + distance && offset > 0)
            setState(Normal);
    }
}

void QNTRefreshComponent::scrollViewWillBeginDragging(ui::ScrollView&)
{
    calculateDefaultContentInset();
}

void QNTRefreshComponent::scrollViewDidEndDragging(ui::ScrollView& scroll, bool)
{
    if (!isViewLoaded() || view()->isHidden() || m_refreshState == Refreshing)
        return;
    double offset = scroll.contentOffset().y;
    double distance = thresholdDistance();
    // The offset at release decides, not the dragging state, and the threshold itself is enough:
    // at a distance of 85, -85 refreshes.
    if (m_refreshType == Header) {
        if (offset <= -distance)
            setState(Refreshing);
    } else if (offset + scroll.bounds().size.height >= footerBase(scroll, false) + distance && offset > 0) {
        setState(Refreshing);
    }
}

void QNTRefreshComponent::fireState(const char* state)
{
    if (std::find(events().begin(), events().end(), "statechange") != events().end())
        fireEvent("statechange", std::optional<base::Value>(base::Value { { "state", state } }));
}

void QNTRefreshComponent::setState(int state)
{
    if (state == m_refreshState)
        return;
    // Stored before the scroll view is touched, so a scroll callback set off by the lines below
    // already sees the new state.
    m_refreshState = state;
    auto scroll = m_scrollView.lock();
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    bool header = m_refreshType == Header;
    if (state == Refreshing) {
        if (scroll) {
            double distance = thresholdDistance();
            double offset = scroll->contentOffset().y;
            double bounds = scroll->bounds().size.height;
            ui::EdgeInsets inset = scroll->contentInset();
            if (header) {
                // A refresh started by script may find the content at rest, so it is first moved
                // to the threshold; a top inset equal to the pulled distance then makes that
                // offset the resting place.
                if (offset > -distance)
                    scroll->setContentOffset({ 0, -distance });
                inset.top = -scroll->contentOffset().y;
            } else {
                double base = footerBase(*scroll, false);
                if (offset + bounds < base + distance && offset > 0)
                    scroll->setContentOffset({ 0, base + distance - bounds });
                inset.bottom = scroll->contentOffset().y;
            }
            scroll->setContentInset(inset);
        }
        // Left to a later turn of the run loop, so the inset set above is in place before it is
        // animated to the threshold: a header pulled to 120 settles at 85.
        base::RunLoop::main().performAfter(
            0,
            [weakSelf] {
                auto component = std::static_pointer_cast<QNTRefreshComponent>(weakSelf.lock());
                auto held = component ? component->m_scrollView.lock() : nullptr;
                if (!component || !held)
                    return;
                ui::EdgeInsets open = held->contentInset();
                (component->m_refreshType == Header ? open.top : open.bottom)
                    = component->thresholdDistance();
                ui::View::animate(insetAnimationDuration, [held, open] { held->setContentInset(open); });
                // The event waits as long as the inset animation runs, so the page hears of the
                // refresh once the space has settled.
                base::RunLoop::main().performAfter(
                    insetAnimationDuration,
                    [weakSelf] {
                        if (auto refreshed = std::static_pointer_cast<QNTRefreshComponent>(weakSelf.lock()))
                            refreshed->fireState("refreshing");
                    },
                    component.get());
            },
            this);
    } else if (state == Dragging) {
        fireState("dragging");
    } else if (state == Normal) {
        if (scroll) {
            ui::EdgeInsets inset = scroll->contentInset();
            // Only the edge this component opened is restored; the other keeps its present inset.
            if (header)
                inset.top = m_defaultContentInset.top;
            else
                inset.bottom = m_defaultContentInset.bottom;
            ui::View::animate(insetAnimationDuration, [scroll, inset] { scroll->setContentInset(inset); });
        }
        fireState("normal");
    }
}
