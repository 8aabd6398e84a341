#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <utility>
#include <vector>

namespace ui {

// Recognises `numberOfTapsRequired` taps of `numberOfTouchesRequired` fingers each. It fails when a
// finger moves more than allowableMovement, when more fingers come down, or when the next tap does
// not begin within maximumTapInterval of the last one's end.
class TapGestureRecognizer : public GestureRecognizer {
public:
    explicit TapGestureRecognizer(std::function<void(TapGestureRecognizer&)> action = {});
    static std::shared_ptr<TapGestureRecognizer> create(
        std::function<void(TapGestureRecognizer&)> action = {})
    {
        return std::make_shared<TapGestureRecognizer>(std::move(action));
    }

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches < 1 ? 1 : touches; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    static constexpr double maximumTapInterval = 0.35;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;
    bool awaitsMoreTouches() const override { return m_taps > 0 && m_taps < m_tapsRequired; }

private:
    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
    double m_allowableMovement = 45;
    int m_taps = 0;
    size_t m_mostTouches = 0;
    Point m_firstTapLocation;
    TouchStarts m_starts;
};

} // namespace ui
