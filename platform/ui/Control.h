#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

// A control's state (a bit set; Normal is none of the others).
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1,
    ControlStateDisabled = 2,
    ControlStateSelected = 4,
};

// What a control reports to its targets (a bit set).
enum ControlEvents : uint32_t {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventPrimaryActionTriggered = 1u << 13,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllTouchEvents = 0x00000FFFu,
    ControlEventAllEditingEvents = 0x000F0000u,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that tracks a finger and reports what it does to targets: touch down, drags in and out,
// touch up inside or outside (inside counts up to 70 points beyond the bounds, as on the
// platform), cancellation, and value changes of subclasses. It refuses single-tap recognisers of
// other views, so that a tap on it reaches the control.
class Control : public View, public GestureBeginPolicy {
public:
    using Action = std::function<void(Control&)>;
    using TargetId = uint64_t;

    explicit Control(const Rect& frame = {});
    ~Control() override;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // The bits of the three flags above.
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontalAlignment; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return m_verticalAlignment; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    // Targets run in the order added, for every event of `events` the control sends.
    TargetId addTarget(Action action, uint32_t events);
    void removeTarget(TargetId id);
    // Removes `events` from every target (a target left with none goes).
    void removeTargetsForControlEvents(uint32_t events);
    uint32_t allControlEvents() const;
    void sendActionsForControlEvents(uint32_t events);

    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }
    static constexpr double touchInsideMargin = 70;

    // Tracking, for subclasses: beginTracking answers whether to follow the touch.
    virtual bool beginTrackingWithTouch(const Touch& touch, const Event* event);
    virtual bool continueTrackingWithTouch(const Touch& touch, const Event* event);
    virtual void endTrackingWithTouch(const Touch* touch, const Event* event);
    virtual void cancelTrackingWithEvent(const Event* event);

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    // Called whenever enabled, selected or highlighted changes.
    virtual void stateDidChange() { }
    // Whether a point (in the control's coordinates) counts as inside for tracking.
    bool isPointInsideForTracking(const Point& point) const;

private:
    struct Target {
        TargetId id;
        uint32_t events;
        Action action;
    };

    std::vector<Target> m_targets;
    TargetId m_nextTargetId = 1;
    std::shared_ptr<Touch> m_trackedTouch;
    ContentHorizontalAlignment m_horizontalAlignment = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment m_verticalAlignment = ContentVerticalAlignment::Center;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
};

} // namespace ui
