#pragma once

#include "native/core/QNTContainerComponent.h"
#include "platform/ui/ScrollView.h"

#include <memory>

// "refresh": a pull-to-refresh header (above the content) or load-more footer (below it) whose look
// the page builds inside it. Its host scroll component hands it the scroll view and forwards the
// scroll view's drag calls; it runs normal (0), dragging (1) and refreshing (2), holds the inset
// open while refreshing and reports "pulling" {distance} and "statechange" {state}. The page ends
// a refresh with "state" "normal".
class QNTRefreshComponent : public QNTContainerComponent, public ui::ScrollViewDelegate {
public:
    enum Type { Header = 0, Footer = 1 };
    enum State { Normal = 0, Dragging = 1, Refreshing = 2 };
    static constexpr double insetAnimationDuration = 0.25;

    ~QNTRefreshComponent() override;

    int refreshType() const { return m_refreshType; }
    int refreshState() const { return m_refreshState; }
    int threshold() const { return m_threshold; }
    // The resting inset on the component's edge plus the threshold.
    int thresholdDistance() const;
    const ui::EdgeInsets& defaultContentInset() const { return m_defaultContentInset; }

    void viewDidLoad() override;
    const QNTStyleDictionary& defaultStyle() const override;
    void setAttribute(const base::Value& changed) override;
    void addEvent(const std::string& name) override;
    void removeEvent(const std::string& name) override;
    void viewDidLayoutSubviews() override;

    void setScrollView(const std::shared_ptr<ui::ScrollView>& scrollView);
    // The scroll view's content size watched: a footer follows each change to below the content,
    // found on every display frame, scroll step and layout of its host.
    void followContentSize();
    void handleDisplayLink() override;
    void reset() { setState(Normal); }
    void setState(int state);
    void calculateDefaultContentInset();

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    void updateViewFrame();
    void contentSizeDidChange();
    double footerBase(const ui::ScrollView& scrollView, bool useBounds) const;
    void fireState(const char* state);

    int m_refreshType { Header };
    int m_refreshState { Normal };
    int m_threshold { 0 };
    mutable QNTStyleDictionary m_defaultStyle;
    ui::EdgeInsets m_defaultContentInset;
    bool m_onPulling { false };
    std::weak_ptr<ui::ScrollView> m_scrollView;
    ui::Size m_observedContentSize;
};
