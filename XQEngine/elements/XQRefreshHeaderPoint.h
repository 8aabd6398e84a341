#pragma once

#include "XQEngine/elements/XQRefreshView.h"

// The dot ring of the point-style header: six dots that appear one after another as the progress
// grows, each flying out from the centre to the ring while it grows to full size.
class XQRefreshHeaderPointContentView final : public ui::View {
public:
    static constexpr const char* animationKey = "myAnimation"; // XQProgressIndicatorView's

    explicit XQRefreshHeaderPointContentView(const ui::Rect& frame = {});

    double progress() const { return m_progress; }
    void updateProgress(double progress);
    const ui::Color& pointColor() const { return m_pointColor; }
    void setPointColor(const ui::Color& color);
    double pointSize() const { return m_pointSize; }
    void setPointSize(double size);

    // A turn a second, endlessly; added once.
    void startAnimating();
    void stopAnimating();

    // Dot i (1 to 6) for a view of `size`: centre and radius; none when it is not drawn.
    struct Dot {
        ui::Point center;
        double radius = 0;
    };
    std::optional<Dot> dot(int index, const ui::Size& size) const;

    void draw(cairo_t* cr, const ui::Rect& rect) override;

private:
    double m_progress = 0;
    ui::Color m_pointColor;
    double m_pointSize = 6;
};

// The point-style pull-to-refresh header: the owner protocol of the classic header, without
// texts or arrow; the ring grows while the user pulls and spins while refreshing.
class XQRefreshHeaderPoint final : public ui::View, public ui::ScrollViewDelegate {
public:
    using Block = std::function<void()>;
    static constexpr double defaultRefreshThreshold = 65;
    static constexpr double contentSide = 30;

    static std::shared_ptr<XQRefreshHeaderPoint> initWithScrollView(
        const std::shared_ptr<ui::ScrollView>& scrollView);
    explicit XQRefreshHeaderPoint(const ui::Rect& frame = {});
    ~XQRefreshHeaderPoint() override;

    int64_t state() const { return m_state; }
    // 2 spins the ring at full progress; 0 stops the spin. The value is stored in any case.
    void setState(int64_t state);
    const std::shared_ptr<XQRefreshHeaderPointContentView>& contentView() const { return m_contentView; }
    void setBgColor(std::optional<ui::Color> color) { setBackgroundColor(color); }
    double refreshThreshold() const { return m_refreshThreshold; }
    void setRefreshThreshold(double threshold) { m_refreshThreshold = threshold; }
    const Block& refreshingBlock() const { return m_refreshingBlock; }
    void setRefreshingBlock(Block block) { m_refreshingBlock = std::move(block); }
    const Block& finishRefreshingBlock() const { return m_finishRefreshingBlock; }
    void setFinishRefreshingBlock(Block block) { m_finishRefreshingBlock = std::move(block); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return m_scrollView.lock(); }
    double defaultContentInsetTop() const { return m_defaultContentInsetTop; }
    double thresholdDistance() const { return m_defaultContentInsetTop + m_refreshThreshold; }

    void calculateDefaultContentInsetTop();
    void didDefaultContentInsetChanged(const ui::EdgeInsets& insets);
    void layoutFrame(const ui::Rect& rect);
    void layoutSubviews() override;
    void beginRefreshing();
    void finishRefreshing();

    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    void animateInset(double target, bool refreshing);

    int64_t m_state = 0;
    std::shared_ptr<XQRefreshHeaderPointContentView> m_contentView;
    double m_refreshThreshold = defaultRefreshThreshold;
    Block m_refreshingBlock;
    Block m_finishRefreshingBlock;
    std::weak_ptr<ui::ScrollView> m_scrollView;
    double m_defaultContentInsetTop = 0;
    std::shared_ptr<XQContentInsetAnimation> m_insetAnimation;
};
