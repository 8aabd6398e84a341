#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <utility>

namespace ui {

// Directions a swipe may take (a bit set).
enum SwipeDirection : unsigned {
    SwipeDirectionRight = 1,
    SwipeDirectionLeft = 2,
    SwipeDirectionUp = 4,
    SwipeDirectionDown = 8,
};

// Recognises `numberOfTouchesRequired` fingers moving at least minimumDistance points in one of
// the allowed directions (within about 27 degrees of it) in less than maximumDuration seconds;
// it fails when they move that far another way, take too long, or lift first.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    explicit SwipeGestureRecognizer(std::function<void(SwipeGestureRecognizer&)> action = {});
    static std::shared_ptr<SwipeGestureRecognizer> create(
        std::function<void(SwipeGestureRecognizer&)> action = {})
    {
        return std::make_shared<SwipeGestureRecognizer>(std::move(action));
    }

    // SwipeDirectionRight by default.
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned directions) { m_direction = directions; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches < 1 ? 1 : touches; }
    double minimumDistance() const { return m_minimumDistance; }
    void setMinimumDistance(double points) { m_minimumDistance = points; }
    double maximumDuration() const { return m_maximumDuration; }
    void setMaximumDuration(double seconds) { m_maximumDuration = seconds; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    unsigned m_direction = SwipeDirectionRight;
    int m_touchesRequired = 1;
    double m_minimumDistance = 50;
    double m_maximumDuration = 0.5;
    Point m_start;
    double m_startTime = 0;
};

} // namespace ui
