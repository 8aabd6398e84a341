#pragma once

#include "native/core/QNTComponent.h"
#include "native/core/css/QNTValue.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNTRefreshComponent;
class XQRefreshHeader;

// The base of every scrolling component. A subclass supplies the scroll view (scrollView()) and
// makes the component its delegate; the base turns attributes into scroll settings and scroll
// requests ("scroll-top", "scroll-left", "scroll-into-view", the "scrollTo" method), reports
// "scroll", "scrolltoupper", "scrolltolower" and "backtotop", hosts "refresh" children above or
// below the content, offers a built-in pull-to-refresh header ("refresher-enabled" with its
// background, threshold and "refresher-triggered"; "refresherrefresh" and "refresherrestore")
// and runs the sticky pass for its sticky descendants.
//
// Scroll requests are clamped to the content: an offset never goes past max(content - bounds, 0)
// on either axis. An animated request is repeated once, against the content of that moment, when
// its animation ends (the content may have grown meanwhile); any later request, or a drag,
// drops the repetition.
class QNTScrollViewBaseComponent : public QNTComponent, public ui::ScrollViewDelegate {
public:
    // Created by the subclass on first use.
    virtual std::shared_ptr<ui::ScrollView> scrollView() = 0;

    bool scrollX() const { return m_scrollX; }
    bool scrollY() const { return m_scrollY; }
    bool scrollWithAnimation() const { return m_scrollWithAnimation; }
    int upperThreshold() const { return m_upperThreshold; }
    int lowerThreshold() const { return m_lowerThreshold; }
    unsigned scrollDirection() const { return m_scrollDirection; }
    std::shared_ptr<QNTRefreshComponent> refreshHeaderComponent() const { return m_refreshHeader.lock(); }
    std::shared_ptr<QNTRefreshComponent> refreshFooterComponent() const { return m_refreshFooter.lock(); }
    // The built-in refresher, present while "refresher-enabled" is true.
    const std::shared_ptr<XQRefreshHeader>& refreshHeader() const { return m_refresher; }

    // QNTComponent.
    void loadContentView() override;
    void viewDidLayoutSubviews() override;
    void setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    void addEvent(const std::string& name) override;
    void removeEvent(const std::string& name) override;
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override;
    void _removeSubcomponent(const std::shared_ptr<QNTComponent>& child) override;
    void _addSubview(const std::shared_ptr<ui::View>& view) override;
    bool isScrollViewBaseComponent() const override { return true; }
    void addStickyComponent(const std::shared_ptr<QNTComponent>& component) override;

    void setupAttribute(const base::Value& attributes);
    // The "scrollTo" method: "position" ("upper", "lower"), else "view", else "x" / "y"; "animated"
    // (default true). It gives no answer of its own (the manager answers the call empty).
    void scrollTo(const std::shared_ptr<QNTMethodContext>& context);
    void scrollToX(double x, double y, bool animated);
    void scrollToView(const std::string& componentId, bool animated);
    void layoutRefreshHeader();
    void layoutRefreshFooter();
    // Runs the request that waited for a size (it waits again when there is still none). The
    // base runs it at the end of its layout hook, unless the kind sets its content size after that
    // hook and runs it itself once it has.
    void runDelayedRequest();
    virtual bool runsDelayedRequestItself() const { return false; }
    // Tells the refresh children that the content size may have changed (a footer follows it).
    void refreshChildrenFollowContentSize();
    void checkIfScrollViewDidScrollToUpper(ui::ScrollView& scrollView);
    void checkIfScrollViewDidScrollToLower(ui::ScrollView& scrollView);
    void checkStickyState();
    static bool stickyValid(const QNTValue& value);
    static double valueWithQNTValue(const QNTValue& value, double parentSize);

    // ui::ScrollViewDelegate.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;

private:
    // A scroll to a point, each axis given or left where the view is when the request runs.
    // Before the component has a size it waits, and a later request of this kind takes over only
    // the axes it gives (as it would have once the first had run).
    void scrollToAxes(std::optional<double> x, std::optional<double> y, bool animated);
    // A request of another kind waits alone.
    void delayRequest(std::function<void()> request);
    bool hasNoSize() const;
    bool reportEnd(double& reportTime);
    // The flag of a scroll event the page may listen to, or null.
    bool* bindingFor(const std::string& name);
    void setScrollViewFrame(const ui::Rect& frame);
    void fireStickyScroll(QNTComponent& member, double distance, bool fixed);
    void applyRefresherAttributes(const base::Value& changed);
    // Fires `name` with an empty detail while the script listens to it.
    void fireRefresherEvent(const char* name);

    bool m_scrollX { false };
    bool m_scrollY { false };
    bool m_scrollWithAnimation { false };
    // "scroll-top" and "scroll-left" waiting for their deferred scroll: a later value of an axis
    // replaces the waiting one, and one scroll takes both.
    std::optional<double> m_waitingScrollTop;
    std::optional<double> m_waitingScrollLeft;
    bool m_waitingScrollPosted { false };
    bool m_bindScroll { false };
    bool m_bindScrollToUpper { false };
    bool m_bindScrollToLower { false };
    bool m_bindScrollToTop { false };
    int m_upperThreshold { 50 };
    int m_lowerThreshold { 50 };
    unsigned m_scrollDirection { 0 };
    double m_scrollToTopReportTime { 0 };
    double m_scrollToBottomReportTime { 0 };
    ui::Point m_lastContentOffset;
    ui::Size m_lastContentSize;
    std::weak_ptr<QNTRefreshComponent> m_refreshHeader;
    std::weak_ptr<QNTRefreshComponent> m_refreshFooter;
    std::shared_ptr<XQRefreshHeader> m_refresher;
    std::function<void()> m_delayTask;
    struct WaitingPoint {
        std::optional<double> x, y;
        bool animated = false;
    };
    // The point request m_delayTask holds, if it holds one.
    std::optional<WaitingPoint> m_waitingPoint;
    std::function<void()> m_endScrollingAnimationBlock;
    std::vector<std::weak_ptr<QNTComponent>> m_stickyComponentList;
};
