#pragma once

#include "platform/ui/ScrollView.h"

#include <memory>
#include <vector>

class XQWebView;

// A page's scroll-view delegate that passes every message to the scroll view's own delegate of
// before (the origin, which keeps the page and its scroll model in step) and then to each extra
// delegate, in the order they were added. Answers (scroll to top, the view for zooming) are the
// origin's, except that nothing zooms while the page container (the support handler) names a
// view for zooming of its own (xq_viewForZoomingInScrollView: the keyboard is up and the engine
// moves content for it). Delegates and the handler are held weakly. Main thread.
class XQScrollViewDelegateProxy : public ui::ScrollViewDelegate {
public:
    explicit XQScrollViewDelegateProxy(std::weak_ptr<ui::ScrollViewDelegate> origin);

    void setSupportHandler(std::weak_ptr<XQWebView> handler) { m_supportHandler = std::move(handler); }

    std::shared_ptr<ui::ScrollViewDelegate> originDelegate() const { return m_origin.lock(); }
    // Adds a delegate once; adding it again changes nothing.
    void addDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate);
    void removeDelegate(const ui::ScrollViewDelegate* delegate);

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(
        ui::ScrollView& scrollView, const ui::Point& velocity, ui::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    bool scrollViewShouldScrollToTop(ui::ScrollView& scrollView) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View* view) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;
    void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;
    void scrollViewDidChangeAdjustedContentInset(ui::ScrollView& scrollView) override;

private:
    template <class Message> void forward(const Message& message);

    std::weak_ptr<ui::ScrollViewDelegate> m_origin;
    std::vector<std::weak_ptr<ui::ScrollViewDelegate>> m_delegates;
    std::weak_ptr<XQWebView> m_supportHandler;
};
