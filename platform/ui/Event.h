/*
 * Carries one dispatched event as a value. The constructor is private, so events come from the two
 * factories, each of which fills the fields of its own kind and leaves the others at their
 * defaults. Code that receives an event should look at its type first: a motion has an empty touch
 * list, and touches report no motion.
 */
#pragma once

#include "platform/ui/Responder.h"

#include <memory>
#include <vector>

namespace ui {

class View;
class Window;

enum class EventType { Touches, Motion };
enum class MotionPhase { Began, Ended, Cancelled };

// One event the application dispatches: the touches that changed (and those still down), or a
// motion such as a shake.
class Event {
public:
    static Event touches(TouchSet touches, double timestamp)
    {
        Event event(EventType::Touches, timestamp);
        event.m_touches = std::move(touches);
        return event;
    }
    static Event motion(MotionType motion, MotionPhase phase, double timestamp)
    {
        Event event(EventType::Motion, timestamp);
        event.m_motion = motion;
        event.m_motionPhase = phase;
        return event;
    }

    EventType type() const { return m_type; }
    MotionType motionType() const { return m_motion; }
    MotionPhase motionPhase() const { return m_motionPhase; }
    double timestamp() const { return m_timestamp; }

    const TouchSet& allTouches() const { return m_touches; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForWindow(const Window* window) const;

private:
    Event(EventType type, double timestamp)
        : m_type(type)
        , m_timestamp(timestamp)
    {
    }

    EventType m_type;
    MotionType m_motion = MotionType::None;
    // Touch events keep this default too, so the phase means something only for a motion.
    MotionPhase m_motionPhase = MotionPhase::Began;
    double m_timestamp;
    TouchSet m_touches;
};

} // namespace ui
