/*
 * Tracks which single object is first responder and passes touch and motion events along a chain.
 * The current holder sits in one weak reference shared by all responders, so it is never kept
 * alive by it and reads as none once destroyed. Each default event handler hands the same
 * arguments to the next responder, and the event is dropped where the chain ends.
 */
#include "platform/ui/Responder.h"

namespace ui {

namespace {

    std::weak_ptr<Responder>& firstResponder()
    {
        static std::weak_ptr<Responder> responder;
        return responder;
    }

} // namespace

Responder::~Responder() = default;

std::shared_ptr<Responder> Responder::currentFirstResponder()
{
    return firstResponder().lock();
}

bool Responder::isFirstResponder() const
{
    auto current = firstResponder().lock();
    return current && current.get() == this;
}

bool Responder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    // Asked before the current holder resigns, so a refusal here leaves that holder in place.
    if (!canBecomeFirstResponder())
        return false;
    auto self = weak_from_this();
    // An object not owned by a shared_ptr has nothing to store weakly, so it cannot take the role.
    if (self.expired())
        return false;
    if (auto current = firstResponder().lock()) {
        // A holder that refuses to resign blocks the change, and the slot stays as it was.
        if (!current->resignFirstResponder())
            return false;
    }
    firstResponder() = self;
    return true;
}

bool Responder::resignFirstResponder()
{
    // Success for a non-holder, without clearing a slot that may belong to another responder.
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    firstResponder().reset();
    return true;
}

void Responder::touchesBegan(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

void Responder::motionBegan(MotionType motion, const Event* event)
{
    if (auto next = nextResponder())
        next->motionBegan(motion, event);
}

void Responder::motionEnded(MotionType motion, const Event* event)
{
    if (auto next = nextResponder())
        next->motionEnded(motion, event);
}

void Responder::motionCancelled(MotionType motion, const Event* event)
{
    if (auto next = nextResponder())
        next->motionCancelled(motion, event);
}

} // namespace ui
