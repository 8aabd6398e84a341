#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <climits>
#include <deque>
#include <utility>

namespace ui {

// Begins once the centroid of at least minimumNumberOfTouches fingers has moved `hysteresis`
// points; then every move is a change, and the gesture ends when fewer than the minimum remain.
// The translation counts from where the fingers came down (a finger added or lifted on the way
// does not make it jump); the velocity is that of the last tenth of a second.
class PanGestureRecognizer : public GestureRecognizer {
public:
    explicit PanGestureRecognizer(std::function<void(PanGestureRecognizer&)> action = {});
    static std::shared_ptr<PanGestureRecognizer> create(
        std::function<void(PanGestureRecognizer&)> action = {})
    {
        return std::make_shared<PanGestureRecognizer>(std::move(action));
    }

    int minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(int touches) { m_minimumTouches = touches < 1 ? 1 : touches; }
    int maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(int touches) { m_maximumTouches = touches < 1 ? 1 : touches; }
    static constexpr double hysteresis = 10;

    // In `view`'s coordinates (the window's for null).
    Point translationInView(const View* view) const;
    void setTranslation(const Point& translation, const View* view);
    // Points per second.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

protected:
    // Asked once the fingers have moved far enough, with the translation in window coordinates;
    // false makes the recogniser fail (an edge pan that moves along its edge).
    virtual bool canBeginWithTranslation(const Point&) const { return true; }
    Point startLocationInWindow() const { return m_startCentroid; }

private:
    // Centroid of the tracked touches, leaving out `without`.
    Point centroid(const TouchSet& without = {}) const;
    void addSample(double time, const Point& location);
    // Keeps the translation and the velocity steady when the fingers' centroid jumps.
    void rebase(const Point& newCentroid);
    Point toView(const Point& vector, const View* view) const;
    Point fromView(const Point& vector, const View* view) const;

    int m_minimumTouches = 1;
    int m_maximumTouches = INT_MAX;
    Point m_origin; // where a zero translation would put the centroid
    Point m_startCentroid;
    Point m_lastCentroid;
    std::deque<std::pair<double, Point>> m_samples;
};

} // namespace ui
