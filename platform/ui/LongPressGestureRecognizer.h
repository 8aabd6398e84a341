#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <utility>
#include <vector>

namespace ui {

// Begins once `numberOfTouchesRequired` fingers have stayed down for minimumPressDuration seconds
// of the run loop's clock without moving more than allowableMovement; then every move is a change
// and lifting a finger ends it. Moving too far or lifting early makes it fail.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    explicit LongPressGestureRecognizer(std::function<void(LongPressGestureRecognizer&)> action = {});
    static std::shared_ptr<LongPressGestureRecognizer> create(
        std::function<void(LongPressGestureRecognizer&)> action = {})
    {
        return std::make_shared<LongPressGestureRecognizer>(std::move(action));
    }

    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds < 0 ? 0 : seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches < 1 ? 1 : touches; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double m_minimumPressDuration = 0.5;
    double m_allowableMovement = 10;
    int m_touchesRequired = 1;
    TouchStarts m_starts;
};

} // namespace ui
