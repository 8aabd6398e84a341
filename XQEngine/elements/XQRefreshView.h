#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace base {
class Timer;
}
namespace ui {
class ActivityIndicatorView;
class Image;
class Label;
} // namespace ui

// Moves the top or the bottom content inset of a scroll view to `target` over `duration`
// seconds (ease in and out, on the main run loop in the common modes, so it runs while the user
// drags), then calls `completion`. The animation holds the scroll view weakly; a later animation
// of the same edge replaces this one (whose completion is then not called).
class XQContentInsetAnimation {
public:
    enum class Edge { Top, Bottom };
    static constexpr double duration = 0.25;

    static std::shared_ptr<XQContentInsetAnimation> start(const std::shared_ptr<ui::ScrollView>& scrollView,
        Edge edge, double target, std::function<void()> completion);
    void cancel();
    ~XQContentInsetAnimation();

private:
    XQContentInsetAnimation() = default;
    void tick();

    std::weak_ptr<ui::ScrollView> m_scrollView;
    Edge m_edge = Edge::Top;
    double m_from = 0;
    double m_to = 0;
    double m_start = 0;
    std::function<void()> m_completion;
    std::shared_ptr<base::Timer> m_timer;
};

// What the classic pull-to-refresh header and the load-more footer share: an arrow, a status
// text, a spinner and a last-updated line, the three states (0 pull, 1 release, 2 refreshing or
// loading) with their texts, and the refreshing and finish blocks. The header measures its pull
// at the top edge of the content, the footer at the bottom; both are fed the scroll view's
// messages by their owner (they are never its delegate themselves). Main thread only.
class XQRefreshView : public ui::View, public ui::ScrollViewDelegate {
public:
    using Block = std::function<void()>;

    ~XQRefreshView() override;

    int64_t state() const { return m_state; }
    // 2 spins and hides the arrow; 1 turns the arrow over in 0.15 s; 0 turns it back, stops the
    // spinner and refreshes the last-updated line. Other values are only stored.
    void setState(int64_t state);

    void setBgColor(std::optional<ui::Color> color);
    void setTextColor(std::optional<ui::Color> color);
    const std::string& textDown() const { return m_textDown; }
    void setTextDown(std::string text);
    const std::string& textUp() const { return m_textUp; }
    void setTextUp(std::string text);
    const std::string& textLoading() const { return m_textLoading; }
    void setTextLoading(std::string text);
    const std::optional<std::string>& textTime() const { return m_textTime; }
    void setTextTime(std::string text);
    bool showTime() const { return m_showTime; }
    void setShowTime(bool show);
    // Null clears the arrow.
    void setArrowImage(std::shared_ptr<ui::Image> image);

    double refreshThreshold() const { return m_refreshThreshold; }
    void setRefreshThreshold(double threshold) { m_refreshThreshold = threshold; }
    double defaultContentInset() const { return m_defaultContentInset; }
    double thresholdDistance() const { return m_defaultContentInset + m_refreshThreshold; }

    const Block& refreshingBlock() const { return m_refreshingBlock; }
    void setRefreshingBlock(Block block) { m_refreshingBlock = std::move(block); }
    const Block& finishRefreshingBlock() const { return m_finishRefreshingBlock; }
    void setFinishRefreshingBlock(Block block) { m_finishRefreshingBlock = std::move(block); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return m_scrollView.lock(); }

    virtual void beginRefreshing() = 0;
    virtual void finishRefreshing();
    // While not refreshing: the resting inset becomes the scroll view's (top or bottom) inset.
    void calculateDefaultContentInset();
    virtual void didDefaultContentInsetChanged(const ui::EdgeInsets& insets) = 0;

    void updateStatusLabel();
    void updateLastUpdatedLabel();
    // Lays the subviews out for a rectangle of the header's or footer's size.
    void layoutFrame(const ui::Rect& rect);
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<ui::Label>& lastUpdatedLabel() const { return m_lastUpdatedLabel; }
    const std::shared_ptr<ui::Layer>& arrowLayer() const { return m_arrowImage; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityView() const { return m_activityView; }

    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

protected:
    XQRefreshView(XQContentInsetAnimation::Edge edge, double threshold, const std::string& arrowPath,
        std::string textDown, std::string textUp);
    // Adds the view to the scroll view (bouncing on) and keeps the scroll view weakly.
    void attach(const std::shared_ptr<ui::ScrollView>& scrollView);
    // Where the contents sit: their lines are placed from this y (the bottom of a header, the
    // threshold line of a footer).
    virtual double layoutBaseline(const ui::Rect& rect) const = 0;
    // The inset of the pull's edge now, and setting it (other insets unchanged).
    double edgeInset(const ui::ScrollView& scrollView) const;
    void setEdgeInset(ui::ScrollView& scrollView, double inset) const;
    // Animates the edge's inset to `target` in 0.25 s; then `then` when the view still exists.
    void animateEdgeInset(double target, void (XQRefreshView::*then)());
    void callRefreshingBlock();
    void callFinishRefreshingBlock();

    std::weak_ptr<ui::ScrollView> m_scrollView;
    double m_defaultContentInset = 0;

private:
    int64_t m_state = 0;
    bool m_showTime = true;
    std::shared_ptr<ui::Label> m_lastUpdatedLabel;
    std::shared_ptr<ui::Label> m_statusLabel;
    std::shared_ptr<ui::Layer> m_arrowImage;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityView;
    std::string m_textDown;
    std::string m_textUp;
    std::string m_textLoading;
    std::optional<std::string> m_textTime;
    double m_refreshThreshold;
    Block m_refreshingBlock;
    Block m_finishRefreshingBlock;
    XQContentInsetAnimation::Edge m_edge;
    std::shared_ptr<XQContentInsetAnimation> m_insetAnimation;
};

// The classic pull-to-refresh header: a view a screen high just above the content. Pulled down
// past the threshold and let go, it holds the content lowered by the threshold, spins and calls
// its refreshing block; finishRefreshing slides the content back and calls the finish block.
class XQRefreshHeader final : public XQRefreshView {
public:
    static constexpr double defaultRefreshThreshold = 65;

    // x 0, y -H, the scroll view's width, H the main screen's height; added to the scroll view.
    static std::shared_ptr<XQRefreshHeader> initWithScrollView(
        const std::shared_ptr<ui::ScrollView>& scrollView);
    explicit XQRefreshHeader(const ui::Rect& frame = {});

    // Nothing while refreshing. Brings the content to the threshold when it is pulled less, then
    // animates the top inset there and calls the refreshing block.
    void beginRefreshing() override;
    void didDefaultContentInsetChanged(const ui::EdgeInsets& insets) override;

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    double layoutBaseline(const ui::Rect& rect) const override { return rect.size.height; }
};

// The load-more footer: the header's mirror image, kept just below the end of the content (or
// of the visible area when the content is shorter), measured at the bottom edge.
class XQRefreshFooter final : public XQRefreshView {
public:
    static constexpr double defaultRefreshThreshold = 50;

    static std::shared_ptr<XQRefreshFooter> initWithScrollView(
        const std::shared_ptr<ui::ScrollView>& scrollView);
    explicit XQRefreshFooter(const ui::Rect& frame = {});

    void beginRefreshing() override;
    // Accepted and ignored.
    void didDefaultContentInsetChanged(const ui::EdgeInsets&) override { }
    // Follows the end of the content (also done before every forwarded message).
    void contentSizeDidChange();

    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    double layoutBaseline(const ui::Rect&) const override { return refreshThreshold(); }
    // The bottom inset while loading: the threshold band below the content end (content shorter
    // than the view ends at the view's bottom edge).
    double loadingInset() const;
    // The end of the content: the larger of the content height and the frame height.
    static double contentEnd(const ui::ScrollView& scrollView);
};
