#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace base {
class Timer;
}
namespace ui {
class PanGestureRecognizer;
class ScrollView;
} // namespace ui

// The badge of the swipe-style header: a 46-point circle with a progress arc of up to 315
// degrees and an arrowhead at the arc's end (a short chord when showArrow is off).
class XQRefreshHeaderSwipeCenterView final : public ui::View {
public:
    static constexpr double side = 46;
    static constexpr double radius = 23;
    static constexpr double arcRadius = 11.5;
    static constexpr double fullArc = 7 * 3.14159265358979323846 / 4;

    explicit XQRefreshHeaderSwipeCenterView(const ui::Rect& frame = {});

    const ui::Color& progressColor() const { return m_progressColor; }
    // Also sets progressColorAlpha (the colour at alpha 0.5).
    void setProgressColor(const ui::Color& color);
    const ui::Color& progressColorAlpha() const { return m_progressColorAlpha; }
    const ui::Color& bgColor() const { return m_bgColor; }
    void setBgColor(const ui::Color& color);
    double endAngle() const { return m_endAngle; }
    void setEndAngle(double angle);
    bool showArrow() const { return m_showArrow; }
    void setShowArrow(bool show);
    // The colour the arc is drawn in now: the half-transparent one until the arc is full.
    const ui::Color& arcColor() const;

    // The point at `angle` degrees (0 the top, clockwise) and `radius` around `center`.
    static ui::Point calcCircleCoordinateWithCenter(const ui::Point& center, double angle, double radius);

    void draw(cairo_t* cr, const ui::Rect& rect) override;

private:
    ui::Color m_progressColor;
    ui::Color m_progressColorAlpha;
    ui::Color m_bgColor;
    double m_endAngle = 0;
    bool m_showArrow = true;
};

// The swipe-style refresh header: a badge that slides down over the top of the page while the
// user swipes down (the content does not move: bouncing is off), grows its arc, and spins in
// place while the page reloads. It follows a pan recogniser of its own on the container view,
// recognising together with the scroll view's pan. Main thread only.
class XQRefreshHeaderSwipe final : public ui::View, public ui::GestureRecognizerDelegate {
public:
    using Block = std::function<void()>;
    static constexpr double defaultMinRefreshOffset = 83;
    static constexpr double animationDuration = 0.25;
    static constexpr double rotatingInterval = 0.01;

    static std::shared_ptr<XQRefreshHeaderSwipe> initWithContainerView(
        const std::shared_ptr<ui::View>& containerView, const std::shared_ptr<ui::ScrollView>& scrollView);
    explicit XQRefreshHeaderSwipe(const ui::Rect& frame = {});
    ~XQRefreshHeaderSwipe() override;

    const std::shared_ptr<XQRefreshHeaderSwipeCenterView>& centerView() const { return m_centerView; }
    int64_t state() const { return m_state; }
    double minRefreshOffset() const { return m_minRefreshOffset; }
    bool dragDown() const { return m_dragDown; }
    double originContentOffset() const { return m_originContentOffset; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }

    void setBgColor(std::optional<ui::Color> color);
    void setProgressColor(std::optional<ui::Color> color);
    const Block& refreshingBlock() const { return m_refreshingBlock; }
    void setRefreshingBlock(Block block) { m_refreshingBlock = std::move(block); }
    const std::shared_ptr<base::Timer>& rotatingTimer() const { return m_rotatingTimer; }
    std::shared_ptr<ui::ScrollView> scrollView() const { return m_scrollView.lock(); }

    void beginDragging();
    // The swipe's distance since the page reached its top.
    void showDraggingState(double distance);
    // Nothing while refreshing.
    void beginRefreshing();
    void finishRefreshing();
    void handleRotatingTimer();

    // The pan, with its state, translation and vertical velocity (tests drive these directly).
    void handlePanGesture(ui::GestureRecognizerState state, double translationY, double velocityY);
    void panGestureChanged(double translationY, double velocityY);
    void panGestureEnded();

    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return true; }
    bool gestureRecognizerShouldRecognizeSimultaneously(
        ui::GestureRecognizer&, ui::GestureRecognizer&) override
    {
        return true;
    }

private:
    void rotateBadge(double angle);

    std::shared_ptr<XQRefreshHeaderSwipeCenterView> m_centerView;
    int64_t m_state = 0;
    double m_minRefreshOffset = defaultMinRefreshOffset;
    bool m_dragDown = false;
    double m_originContentOffset = 0;
    Block m_refreshingBlock;
    std::shared_ptr<base::Timer> m_rotatingTimer;
    std::weak_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<ui::PanGestureRecognizer> m_pan;
};
