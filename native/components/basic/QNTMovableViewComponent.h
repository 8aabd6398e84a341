#pragma once

#include "native/core/QNTComponent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class PanGestureRecognizer;
class PinchGestureRecognizer;
}

// "movable-view": a child of a movable area that follows a one-finger drag along its
// "direction", keeps inside the area (or, with "out-of-bounds", is pulled back with "damping"),
// glides on with "inertia" slowed by "friction" and scales with two fingers when "scale" is on.
// The position and scale live in the view's frame and transform; "x", "y" and "scale-value" set
// them. "change", "scale", "htouchmove" and "vtouchmove" report the motion.
class QNTMovableViewComponent : public QNTComponent {
public:
    enum class Direction { none = 0, all = 1, vertical = 2, horizontal = 3 };

    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context) override;
    void viewDidLoad() override;
    void setAttribute(const base::Value& changed) override;
    // A position or scale given with a restyle ("style", "class", "id" in the same change) waits
    // for the layout the restyle makes, as one given before the first layout does: the laid-out
    // frame would otherwise put the view back where the layout places it.
    void _setAttribute(const base::Value& changed) override;
    ui::Size intrinsicContentSize() const override { return { 10, 10 }; }
    void viewDidLayoutSubviews() override;

    Direction direction() const { return m_direction; }
    bool inertia() const { return m_inertia; }
    bool outOfBounds() const { return m_outOfBounds; }
    double damping() const { return m_damping; }
    double friction() const { return m_friction; }
    bool disabled() const { return m_disabled; }
    bool scale() const { return m_scale; }
    double scaleMin() const { return m_scaleMin; }
    double scaleMax() const { return m_scaleMax; }
    double scaleValue() const { return m_scaleValue; }
    const std::shared_ptr<ui::PanGestureRecognizer>& pan() const { return m_pan; }
    const std::shared_ptr<ui::PinchGestureRecognizer>& pinch() const { return m_pinch; }

    // One pinch step with the factor since the previous step (the view's own pinch or its
    // area's): applied when the resulting scale stays within the limits.
    void pinchBy(double factor);

private:
    void handlePan(ui::PanGestureRecognizer& pan);
    void handlePinch(ui::PinchGestureRecognizer& pinch);
    // The parent view's bounds size.
    ui::Size areaSize() const;
    ui::Rect checkFrame(const ui::Rect& frame) const;
    void setOrigin(const ui::Point& origin);
    double pullBackDuration() const;
    void animateOrigin(const ui::Point& origin, double duration);
    void moveTo(std::optional<std::string> x, std::optional<std::string> y, bool animated);
    void scaleTo(double scale, bool animated);
    // Runs at once once laid out (and not being restyled), else after the next layout pass
    // without animation.
    void runOrQueue(std::function<void(QNTMovableViewComponent&, bool animated)> task);
    bool listens(const char* name) const;
    void fireChange(const ui::Point& origin, const char* source);
    void fireScale();

    Direction m_direction { Direction::none };
    bool m_inertia { false };
    bool m_outOfBounds { false };
    double m_damping { 20 };
    double m_friction { 2 };
    bool m_disabled { false };
    bool m_scale { false };
    double m_scaleMin { 0.5 };
    double m_scaleMax { 10 };
    double m_scaleValue { 1 };
    bool m_animation { true };
    std::shared_ptr<ui::PanGestureRecognizer> m_pan;
    std::shared_ptr<ui::PinchGestureRecognizer> m_pinch;
    Direction m_touchDirection { Direction::horizontal };
    ui::Point m_preLocation;
    std::vector<std::function<void(QNTMovableViewComponent&, bool)>> m_tasks;
    bool m_restyling { false };
    bool m_queuedByRestyle { false };
    // Set while tasks wait for the pass of a restyle, so that a pass that keeps the frame runs
    // them too.
    bool m_tasksWaitForRestyle { false };
};
