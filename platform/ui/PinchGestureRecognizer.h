#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <utility>

namespace ui {

// Two fingers moving apart or together. Begins once their distance has changed by `hysteresis`
// points; the scale is the distance over the distance when both came down (setScale rebases it),
// the velocity the scale's change per second. Lifting a finger ends it.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    explicit PinchGestureRecognizer(std::function<void(PinchGestureRecognizer&)> action = {});
    static std::shared_ptr<PinchGestureRecognizer> create(
        std::function<void(PinchGestureRecognizer&)> action = {})
    {
        return std::make_shared<PinchGestureRecognizer>(std::move(action));
    }

    double scale() const { return m_scale; }
    void setScale(double scale);
    double velocity() const { return m_velocity; }
    static constexpr double hysteresis = 8;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double spread() const;

    double m_startSpread = 0;
    double m_scaleFactor = 1; // what setScale folds in
    double m_scale = 1;
    double m_velocity = 0;
    double m_lastTime = 0;
    double m_lastScale = 1;
};

} // namespace ui
